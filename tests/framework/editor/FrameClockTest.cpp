#include "EditorTestSupport.h"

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
} // namespace kestrune::test
