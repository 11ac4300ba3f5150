#include "support/XErrors.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
// The connection's own range of resource ids (Xlib's public internals).
#include <X11/Xlibint.h>

#include <cstdio>

namespace kestrune::test
{
namespace
{
bool trapping = false;
std::string caught;

std::string describe (Display* display, const XErrorEvent& event)
{
    char error[128] = {};
    char request[128] = {};
    char code[16] = {};
    XGetErrorText (display, event.error_code, error, sizeof (error));
    std::snprintf (code, sizeof (code), "%d", (int) event.request_code);
    XGetErrorDatabaseText (display, "XRequest", code, "an unknown request", request, sizeof (request));

    char text[400] = {};
    std::snprintf (text, sizeof (text), "X error %s for %s (request %s, resource 0x%lx)", error, request, code,
                   event.resourceid);
    return text;
}

/** A walk up the tree from a window of another program (the window manager's frame) that it
    destroyed in between: JUCE walks up from the focus window whenever it asks whether one of its
    windows has the focus. No request of ours can keep another program's window alive. */
bool isWalkFromAGoneWindowOfAnotherProgram (Display* display, const XErrorEvent& event)
{
    return event.error_code == BadWindow && event.request_code == X_QueryTree &&
           (event.resourceid & ~display->resource_mask) != display->resource_base;
}

int handleXError (Display* display, XErrorEvent* event)
{
    const auto text = describe (display, *event);

    if (trapping)
        caught = text;
    else if (!isWalkFromAGoneWindowOfAnotherProgram (display, *event))
        ADD_FAILURE() << text;

    return 0;
}
} // namespace

void reportXErrorsAsTestFailures()
{
    XSetErrorHandler (handleXError);
}

ScopedXErrorTrap::ScopedXErrorTrap()
{
    // Also where the test main installed nothing (a binary run by hand without its main's set-up).
    XSetErrorHandler (handleXError);
    trapping = true;
    caught.clear();
}

ScopedXErrorTrap::~ScopedXErrorTrap()
{
    trapping = false;
}

bool ScopedXErrorTrap::failed (Display* display)
{
    XSync (display, False);
    return !caught.empty();
}

const std::string& ScopedXErrorTrap::lastError() const
{
    return caught;
}
} // namespace kestrune::test
