#include "EditorTestSupport.h"

#include "framework/editor/FrameStamp.h"

#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrune::test
{
TEST (FrameClockTest, CountsTheFirstFiftyFramesOnly)
{
    FrameClock clock;

    for (int frame = 1; frame <= 50; ++frame)
    {
        EXPECT_TRUE (clock.countFrame()) << frame;
        EXPECT_EQ (clock.getFrameCount(), frame);
    }

    EXPECT_FALSE (clock.countFrame());
    EXPECT_EQ (clock.getFrameCount(), 50);
}

TEST_F (EditorTest, AFrameRateFromTheSettingsPageIsLimitedAndRestartsTheClock)
{
    auto& clock = openEditor().getFrameClock();

    const struct
    {
        int rate, kept, intervalMs;
    } cases[] = { { 500, 100, 10 }, { 1, 5, 200 }, { 60, 60, 16 } };

    for (const auto& c : cases)
    {
        clock.setFramesPerSecond (*editor, c.rate);
        EXPECT_EQ (clock.getFramesPerSecond(), c.kept) << c.rate;
        EXPECT_EQ (clock.getIntervalMs(), c.intervalMs) << c.rate;
        EXPECT_TRUE (clock.isRunning()) << c.rate;
    }

    clock.stop();
    EXPECT_FALSE (clock.isRunning());
}

TEST_F (EditorTest, WhileTheMessageThreadIsHeldAClockQueuesNoFramesAcrossARestart)
{
    auto& p = makeProcessor();
    p.stateController.setSharedSetting ("refreshRate", "fps", "5");
    auto& e = openEditor();
    int frames = 0;
    e.onFrame = [&] { ++frames; };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return frames >= 2; }));

    // The host holds its loop for many frame intervals, and the settings page restarts the clock
    // meanwhile: the clock posts one frame, and none after it, until that one is handled.
    std::this_thread::sleep_for (std::chrono::milliseconds (1200));
    e.getFrameClock().setFramesPerSecond (e, 5);
    std::this_thread::sleep_for (std::chrono::milliseconds (600));

    // The loop comes back: everything waiting runs now. The first frame stops the clock, so
    // what runs after it was queued before.
    const int before = frames;
    e.onFrame = [&]
    {
        if (++frames == before + 1)
            e.getFrameClock().stop();
    };

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }

    EXPECT_EQ (frames - before, 1);

    // Frames come again once the clock runs.
    e.getFrameClock().restart (e);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return frames >= before + 3; }));
}

TEST_F (EditorTest, AnEditorsPaintsInItsWindowCountAgainstTheMessageThreadsShare)
{
    auto& e = openEditor (200, 100);
    e.getFrameClock().stop();

    // As in a host's window: the editor inside the wrapper's component.
    juce::Component window;
    window.setSize (e.getWidth() + 20, e.getHeight() + 20);
    window.addAndMakeVisible (e);
    e.setTopLeftPosition (10, 10);

    const auto busyBefore = FrameStamp::process().getBusyMicros();
    const auto start = FrameStamp::nowMicros();
    juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    {
        juce::Graphics g (image);
        window.paintEntireComponent (g, true);
    }

    // The editor was painted (its black) through the meter, which moved the busy moment on.
    EXPECT_EQ (image.getPixelAt (15, 15 + e.getToolbarHeight()).getARGB(), 0xff000000u);
    EXPECT_GT (FrameStamp::process().getBusyMicros(), std::max (busyBefore, start));

    window.removeChildComponent (&e);
}
} // namespace kestrune::test
