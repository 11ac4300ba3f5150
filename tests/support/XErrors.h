#pragma once

#include <string>

typedef struct _XDisplay Display;

namespace kestrune::test
{
/** Xlib ends the process on an X error unless a handler of the program's says otherwise, and
    JUCE installs one only in a standalone application, never in a test or a plug-in. The GUI
    test main installs this one while a display is there: an X error fails the running test
    with the request and the error, and the test goes on to report it. */
void reportXErrorsAsTestFailures();

/** While alive, X errors are kept here instead of failing the test: for requests on windows of
    ours that may stop being viewable (unmapped, reparented, destroyed by the window manager or
    a closing menu) between a check and the request, which the caller then tries again. One at
    a time, on the thread that makes the requests (the message thread). */
class ScopedXErrorTrap
{
public:
    ScopedXErrorTrap();
    ~ScopedXErrorTrap();

    ScopedXErrorTrap (const ScopedXErrorTrap&) = delete;
    ScopedXErrorTrap& operator= (const ScopedXErrorTrap&) = delete;

    /** Waits until the server has answered every request sent on display, then tells whether
        any of them failed since the trap was set. */
    bool failed (Display* display);

    /** The last error caught, as Xlib words it; empty when none. */
    const std::string& lastError() const;
};
} // namespace kestrune::test
