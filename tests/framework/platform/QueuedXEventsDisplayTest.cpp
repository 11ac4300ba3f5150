// A close request that Xlib took off JUCE's connection into its queue while the window was
// idle: JUCE's reader runs only when its connection becomes readable, so the request waits
// there until it is handed over.

// Google Test first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/platform/X11Windows.h"
#include "support/DisplayTest.h"
#include "support/MessagePump.h"
#include "support/WindowPixels.h"

#include <chrono>
#include <thread>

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
} // namespace

using QueuedXEventsDisplayTest = DisplayTest;

TEST_F (QueuedXEventsDisplayTest, ACloseRequestLeftInXlibsQueueReachesAnIdleWindow)
{
    ClosableWindow window;
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // Idle: shown, painted, the drawing's completion read, nothing waiting (what JUCE's own
    // calls leave in the queue meanwhile is handed over, as the Standalone's timer does).
    const auto handle = (::Window) peer->getNativeHandle();
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            X11Windows::readEventsLeftQueued();
            return isViewable (*peer) && window.paints > 0 &&
                   juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow (handle) == 0 &&
                   eventsInXlibsQueue (false) == 0;
        }));
    EXPECT_EQ (X11Windows::readEventsLeftQueued(), 0);

    OwnXConnection windowManager;
    ASSERT_NE (windowManager.display, nullptr);
    askToClose (windowManager.display, handle);

    // Read off the connection outside JUCE's reader: the connection is no longer readable. The
    // request travels through the X server; 30 s is a safety net only.
    bool queued = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (!(queued = eventsInXlibsQueue (true) > 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (queued) << "the close request never reached the window's connection";

    EXPECT_GE (X11Windows::readEventsLeftQueued(), 1);
    EXPECT_EQ (window.closeRequests, 1);
    EXPECT_EQ (eventsInXlibsQueue (false), 0);
}
} // namespace kestrune::test
