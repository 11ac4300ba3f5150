// The plug-in's editor in a host whose X error handler ends the process on any error of a
// connection it does not own (as GDK 2's in Ardour does, or Xlib's default), under a window
// manager (openbox): the host destroys the editor's window under it with a focus request and a
// focus change on their way, then picks a program and closes the editor, again and again; the
// host lives. The host's own errors still reach its handler.

// JUCE's X11 layer (the host's own connection) is declared only with this set.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "BundleHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// Registered before the test main's JUCE environment: set up before it, torn down after it.
[[maybe_unused]] testing::Environment* const toleratePluginThreadRestarts =
    testing::AddGlobalTestEnvironment (new ToleratePluginThreadRestarts());

/** The host's own raw connection, beside its JUCE's. */
::Display* hostConnection = nullptr;
::Display* hostJuceConnection = nullptr;
std::atomic<int> hostConnectionErrors{ 0 };
std::atomic<int> lastHostConnectionError{ 0 };
/** Standard error as the process started: the fixture captures the one the plug-in prints on. */
const int startingStandardError = dup (2);

/** The host's handler: its own connections' errors are its business; any other ends it. */
int endTheHostOnAForeignError (::Display* display, XErrorEvent* event)
{
    if (display == hostConnection)
    {
        lastHostConnectionError = event->error_code;
        ++hostConnectionErrors;
        return 0;
    }

    // The host's JUCE asks after the editor's window, which the test destroyed under it.
    if (display == hostJuceConnection)
        return 0;

    char text[160] = {};
    const auto length = std::snprintf (
        text, sizeof (text), "The host received an X error of a connection not its own: error %d, request %d\n",
        (int) event->error_code, (int) event->request_code);
    [[maybe_unused]] const auto written = write (startingStandardError, text, (size_t) length);
    std::_Exit (70);
}

/** The id range of the client that made window. */
unsigned long clientOf (::Display* display, ::Window window)
{
    return window & ~display->resource_mask;
}

void collectDescendants (::Display* display, ::Window window, std::vector<::Window>& into)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        into.push_back (children[i]);
        collectDescendants (display, children[i], into);
    }

    if (children != nullptr)
        XFree (children);
}

class XErrorHostTest : public BundleEditorTest
{
protected:
    void SetUp() override
    {
        BundleEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;

        hostJuceConnection = juce::XWindowSystem::getInstance()->getDisplay();
        ASSERT_NE (hostJuceConnection, nullptr);
        hostConnection = XOpenDisplay (nullptr);
        ASSERT_NE (hostConnection, nullptr);
        hostConnectionErrors = 0;
        replaced = XSetErrorHandler (endTheHostOnAForeignError);

        atom = [] (const char* name) { return XInternAtom (hostConnection, name, False); };
        requestor = XCreateSimpleWindow (hostConnection, DefaultRootWindow (hostConnection), 0, 0, 1, 1, 0, 0, 0);
        XSync (hostConnection, False);
    }

    void TearDown() override
    {
        if (hostConnection != nullptr)
        {
            XDestroyWindow (hostConnection, requestor);
            XSync (hostConnection, False);
            XSetErrorHandler (replaced);
            XCloseDisplay (hostConnection);
            hostConnection = nullptr;
        }

        BundleEditorTest::TearDown();
    }

    /** The windows the plug-in's connection made inside the host's window of editor. */
    std::vector<::Window> pluginWindowsIn (juce::Component& editor) const
    {
        std::vector<::Window> all, theirs;
        if (auto* peer = editor.getPeer())
            collectDescendants (hostConnection, (::Window) peer->getNativeHandle(), all);

        for (auto window : all)
        {
            const auto client = clientOf (hostConnection, window);
            if (client != clientOf (hostConnection, hostJuceConnection->resource_base) &&
                client != clientOf (hostConnection, hostConnection->resource_base))
                theirs.push_back (window);
        }
        return theirs;
    }

    /** The plug-in's hidden window (an input-only child of the root), which answers clipboard
        requests: made by the same client as pluginWindow. */
    ::Window messageWindowOf (::Window pluginWindow) const
    {
        std::vector<::Window> top;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (hostConnection, DefaultRootWindow (hostConnection), &root, &parent, &children, &count);
        for (unsigned int i = 0; i < count; ++i)
            top.push_back (children[i]);
        if (children != nullptr)
            XFree (children);

        for (auto window : top)
        {
            XWindowAttributes attributes{};
            if (clientOf (hostConnection, window) == clientOf (hostConnection, pluginWindow) &&
                XGetWindowAttributes (hostConnection, window, &attributes) != 0 && attributes.c_class == InputOnly)
                return window;
        }
        return 0;
    }

    void sendClientMessage (::Window window, Atom type, long first, long second)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        XSendEvent (hostConnection, window, False, NoEventMask, &event);
    }

    /** Asks the plug-in's connection for its clipboard's targets and waits (running the host's
        loop, which reads the plug-in's connection) for the answer: every event sent to that
        connection before has been handled then. */
    bool pluginHandledEverythingSentSoFar (::Window messageWindow)
    {
        XEvent request{};
        request.xselectionrequest.type = SelectionRequest;
        request.xselectionrequest.owner = messageWindow;
        request.xselectionrequest.requestor = requestor;
        request.xselectionrequest.selection = atom ("CLIPBOARD");
        request.xselectionrequest.target = atom ("TARGETS");
        request.xselectionrequest.property = atom ("KESTRUNE_TEST_ACK");
        request.xselectionrequest.time = CurrentTime;
        XSendEvent (hostConnection, messageWindow, False, NoEventMask, &request);
        XSync (hostConnection, False);

        bool answered = false;
        return runMessageLoopUntil (
            [&]
            {
                XEvent answer;
                answered = answered || XCheckTypedWindowEvent (hostConnection, requestor, SelectionNotify, &answer);
                return answered;
            });
    }

    /** One cycle as a user makes it in a host: the editor opens, a program is picked, the editor
        closes. In between, as a window manager or host may, its window is destroyed under it
        right after a focus request and a focus change for it were sent. */
    void cycle (juce::AudioPluginInstance& instance, int program)
    {
        auto editor = openEditor (instance);
        ASSERT_NE (editor, nullptr);

        std::vector<::Window> windows;
        ASSERT_TRUE (runMessageLoopUntil (
            [&]
            {
                windows = pluginWindowsIn (*editor);
                return editor->getWidth() == 715 && !windows.empty();
            }));

        const auto messageWindow = messageWindowOf (windows.front());
        ASSERT_NE (messageWindow, 0u);

        for (auto window : windows)
        {
            sendClientMessage (window, atom ("WM_PROTOCOLS"), (long) atom ("WM_TAKE_FOCUS"), CurrentTime);
            sendClientMessage (window, atom ("_XEMBED"), CurrentTime, 5 /* XEMBED_FOCUS_OUT */);
        }
        // The outermost of the plug-in's windows takes the others with it.
        XDestroyWindow (hostConnection, windows.front());
        XSync (hostConnection, False);
        ASSERT_TRUE (pluginHandledEverythingSentSoFar (messageWindow));

        instance.setCurrentProgram (program);
        closeEditor (instance, editor);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    std::function<Atom (const char*)> atom;
    ::Window requestor = 0;
    XErrorHandler replaced = nullptr;
};
} // namespace

TEST_P (XErrorHostTest, LivesThroughCyclesWithTheEditorsWindowDestroyedUnderIt)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto programs = instance->getNumPrograms() > 0 ? instance->getNumPrograms() : 1;

    // Each cycle makes several errors on the plug-in's connection; openbox frames and unframes
    // the host's window around each.
    for (int i = 0; i < 200; ++i)
    {
        SCOPED_TRACE (i);
        cycle (*instance, i % programs);
        if (HasFatalFailure())
            return;
    }

    EXPECT_EQ (hostConnectionErrors.load(), 0);
}

TEST_P (XErrorHostTest, TheHostsOwnErrorsReachItsHandlerWhileTheEditorIsOpenAndAfter)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    auto makeAnError = []
    {
        const auto gone = XCreateSimpleWindow (hostConnection, DefaultRootWindow (hostConnection), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow (hostConnection, gone);
        XMapWindow (hostConnection, gone);
        XSync (hostConnection, False);
    };

    auto editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->getWidth() == 715; }));
    // The plug-in's handler is in place, before the host's.
    const auto current = XSetErrorHandler (endTheHostOnAForeignError);
    XSetErrorHandler (current);
    EXPECT_NE (current, endTheHostOnAForeignError);

    makeAnError();
    EXPECT_EQ (hostConnectionErrors.load(), 1);
    EXPECT_EQ (lastHostConnectionError.load(), BadWindow);

    closeEditor (*instance, editor);
    instance.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    makeAnError();
    EXPECT_EQ (hostConnectionErrors.load(), 2);
    // The plug-in's handler undid itself as its connection closed.
    EXPECT_EQ (XSetErrorHandler (endTheHostOnAForeignError), endTheHostOnAForeignError);
}

INSTANTIATE_TEST_SUITE_P (Bundles, XErrorHostTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace kestrune
