// Events that Xlib took off JUCE's connection into its queue while the window was idle: JUCE's
// reader runs only when its connection becomes readable, so they wait there until they are
// handed over, every one of them, those behind an event for JUCE's hidden window included.

// Google Test first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/platform/X11Windows.h"
#include "support/DisplayTest.h"
#include "support/MessagePump.h"
#include "support/WindowPixels.h"

#include <chrono>
#include <thread>

namespace juce
{
// JUCE's hidden window: the clipboard's owner.
extern ::Window juce_messageWindowHandle;
} // namespace juce

namespace kestrune::test
{
namespace
{
class ClosableWindow final : public juce::DocumentWindow
{
public:
    ClosableWindow() : juce::DocumentWindow ("Queued events", juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setBounds (100, 100, 200, 120);
    }

    void paint (juce::Graphics& g) override
    {
        juce::DocumentWindow::paint (g);
        ++paints;
    }

    void closeButtonPressed() override { ++closeRequests; }

    int paints = 0;
    int closeRequests = 0;
};

/** How many events wait in Xlib's queue for JUCE's connection; with `read`, after reading what
    the server has sent it without dispatching anything, as Xlib's XFlush does. */
int eventsInXlibsQueue (bool read)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, read ? QueuedAfterReading : QueuedAlready);
}

/** Shows the window and waits until it is idle: shown, painted, the drawing's completion read,
    nothing waiting (what JUCE's own calls leave in the queue meanwhile is handed over, as the
    Standalone's timer does). */
::testing::AssertionResult showIdle (ClosableWindow& window)
{
    window.setVisible (true);
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return ::testing::AssertionFailure() << "no peer";

    const auto handle = (::Window) peer->getNativeHandle();
    const auto idle = pumpMessagesUntil (
        [&]
        {
            X11Windows::readEventsLeftQueued();
            return isViewable (*peer) && window.paints > 0 &&
                   juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow (handle) == 0 &&
                   eventsInXlibsQueue (false) == 0;
        });
    return idle ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "never idle";
}

/** Reads what the server has sent JUCE's connection into Xlib's queue, without dispatching
    anything, until at least `wanted` events wait there (at most 10 s); the count. */
int readIntoXlibsQueue (int wanted)
{
    // The events travel through the X server; 30 s is a safety net only.
    int queued = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while ((queued = eventsInXlibsQueue (true)) < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return queued;
}

/** The three events the queue test sends JUCE, as found in Xlib's queue. */
struct ThreeEvents
{
    ::Window window = 0;
    bool notice = false, paste = false, close = false;

    bool all() const { return notice && paste && close; }
};

/** Notes which of the three an event in the queue is; keeps every event where it is. */
int noteEvent (::Display*, XEvent* event, XPointer found)
{
    auto& three = *reinterpret_cast<ThreeEvents*> (found);
    three.notice |= event->type == ClientMessage && event->xany.window == juce::juce_messageWindowHandle;
    three.paste |= event->type == SelectionRequest && event->xany.window == juce::juce_messageWindowHandle;
    three.close |= event->type == ClientMessage && event->xany.window == three.window;
    return 0;
}

/** Reads what the server has sent JUCE's connection into Xlib's queue, without dispatching
    anything, until the three events wait there (at most 10 s; other events may come first). */
bool readIntoXlibsQueue (ThreeEvents& three)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    // The events travel through the X server; 30 s is a safety net only.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        three = { three.window };
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            XEvent none{};
            // Reads what has arrived, then passes each queued event to noteEvent, removing none.
            XCheckIfEvent (display, &none, noteEvent, reinterpret_cast<XPointer> (&three));
        }
        if (three.all())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

/** An event for JUCE's hidden window that JUCE's handlers ignore, as the window manager's
    notices to it are. */
void sendToTheHiddenWindow (::Display* display)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = juce::juce_messageWindowHandle;
    event.xclient.message_type = XInternAtom (display, "KESTRUNE_TEST_NOTICE", False);
    event.xclient.format = 32;
    XSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &event);
    XFlush (display);
}

/** The text a paste from another program gets (as `xclip -o -selection clipboard` asks for
    it), once the answer is there (at most 10 s); "<none>" without one. Never runs JUCE's loop. */
juce::String awaitPaste (::Display* display, ::Window requestor, Atom property)
{
    for (int wait = 0; wait < 10000; ++wait)
    {
        XEvent reply{};
        if (XCheckTypedWindowEvent (display, requestor, SelectionNotify, &reply))
        {
            if (reply.xselection.property == 0)
                return "<refused>";

            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty (display, requestor, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                                &after, &data);
            const auto text =
                data != nullptr ? juce::String::fromUTF8 ((const char*) data, (int) count) : juce::String();
            if (data != nullptr)
                XFree (data);
            return text;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return "<none>";
}
} // namespace

using QueuedXEventsDisplayTest = DisplayTest;

TEST_F (QueuedXEventsDisplayTest, EventsBehindOneForTheHiddenWindowReachJuceAClipboardRequestIncluded)
{
    ClosableWindow window;
    ASSERT_TRUE (showIdle (window));
    juce::SystemClipboard::copyTextToClipboard ("queued paste");

    OwnXConnection other;
    ASSERT_NE (other.display, nullptr);
    const auto clipboard = XInternAtom (other.display, "CLIPBOARD", False);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return XGetSelectionOwner (other.display, clipboard) != 0; }))
        << "JUCE never took the clipboard";
    const auto requestor = XCreateSimpleWindow (other.display, DefaultRootWindow (other.display), 0, 0, 1, 1, 0, 0, 0);
    const auto property = XInternAtom (other.display, "KESTRUNE_TEST_PASTE", False);

    // In this order: the hidden window's event in front, a paste and a close request behind it.
    sendToTheHiddenWindow (other.display);
    XConvertSelection (other.display, clipboard, XInternAtom (other.display, "UTF8_STRING", False), property, requestor,
                       CurrentTime);
    XFlush (other.display);
    askToClose (other.display, (::Window) window.getPeer()->getNativeHandle());

    // All three read off the connection outside JUCE's reader: nothing more arrives to wake it.
    ThreeEvents three{ (::Window) window.getPeer()->getNativeHandle() };
    ASSERT_TRUE (readIntoXlibsQueue (three))
        << "notice " << three.notice << ", paste " << three.paste << ", close " << three.close;

    EXPECT_GE (X11Windows::readEventsLeftQueued(), 3);
    EXPECT_EQ (window.closeRequests, 1);
    EXPECT_EQ (awaitPaste (other.display, requestor, property), "queued paste");
    EXPECT_EQ (eventsInXlibsQueue (false), 0);

    XDestroyWindow (other.display, requestor);
}

TEST_F (QueuedXEventsDisplayTest, ACloseRequestLeftInXlibsQueueReachesAnIdleWindow)
{
    ClosableWindow window;
    ASSERT_TRUE (showIdle (window));
    const auto handle = (::Window) window.getPeer()->getNativeHandle();
    EXPECT_EQ (X11Windows::readEventsLeftQueued(), 0);

    OwnXConnection windowManager;
    ASSERT_NE (windowManager.display, nullptr);
    askToClose (windowManager.display, handle);

    // Read off the connection outside JUCE's reader: the connection is no longer readable.
    ASSERT_GE (readIntoXlibsQueue (1), 1);

    EXPECT_GE (X11Windows::readEventsLeftQueued(), 1);
    EXPECT_EQ (window.closeRequests, 1);
    EXPECT_EQ (eventsInXlibsQueue (false), 0);
}
} // namespace kestrune::test
