/*
 * Feeds a hover tracker one tick at a time, without a real timer or mouse, and checks when it asks
 * for a tip, hides it or forgets its fit. Hover keeps one input whose focus, button and counters
 * persist between ticks, passes it to the tracker with the regions, and lets a fake tip record the
 * calls. Time is therefore counted in ticks: after a short hidden spell a tip shows at once, after
 * a longer one on the seventh tick in the region. The order of ticks matters, as the tracker
 * carries state from one to the next.
 */
#include "framework/overlays/HelpHoverTracker.h"

#include <gtest/gtest.h>

namespace kestrune
{
namespace
{
/** Stands in for the overlay: a tip that shows when asked, unless its region has no text. */
struct FakeTip final : HelpHoverTracker::Tip
{
    bool isTipVisible() const override { return visible; }
    void hideTip() override { visible = false; }
    void showRegionHelp() override
    {
        // Counts requests, including those that leave the tip hidden because hasText is false.
        ++shows;
        visible = hasText;
    }
    void forgetFit() override { ++fitsForgotten; }

    bool visible = false, hasText = true;
    int shows = 0, fitsForgotten = 0;
};

/** Two regions with a 10 px gap, and the mouse moved by steps as the timer would see it. */
struct Hover
{
    // The rectangles cover x from 0 to 49 and from 60 to 109, so the gap point at x = 55 lies in
    // neither.
    const std::vector<HelpRegion> regions{ { { 0, 0, 50, 20 }, "first", 0 }, { { 60, 0, 50, 20 }, "second", 0 } };
    static constexpr juce::Point<int> inFirst{ 10, 10 }, alsoInFirst{ 20, 10 }, inSecond{ 70, 10 }, gap{ 55, 10 },
        outside{ 300, 300 };

    HelpHoverTracker tracker;
    FakeTip tip;
    HelpHoverTracker::Tick input{ true, 0, 0, {}, false };

    void at (juce::Point<int> mouse)
    {
        input.mouse = mouse;
        tracker.tick (input, regions, tip);
    }

    /** Ticks with the mouse at `mouse` until the tip shows; the number of ticks, or -1 after 20. */
    int ticksUntilShown (juce::Point<int> mouse)
    {
        // The tick comes before the check, so the result includes the tick that shows the tip and
        // is at least 1 on success.
        for (int n = 1; n <= 20; ++n)
        {
            at (mouse);
            if (tip.visible)
                return n;
        }
        return -1;
    }

    // Also uses up the tracker's first tick, so the immediate show for a mouse already in place no
    // longer applies afterwards.
    void hiddenFor (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            at (outside);
    }
};
} // namespace

TEST (HelpHoverTrackerTest, HitTestTakesTheFirstRegionAddedAndExcludesRightAndBottomEdges)
{
    // The first rectangle lies inside the second, so (29, 29) is in both and gives index 0, while
    // (30, 20) is on the first one's right edge, 10 + 20, and falls through to index 1.
    const std::vector<HelpRegion> regions{ { { 10, 10, 20, 20 }, "outGainTrim", 3 },
                                           { { 0, 0, 40, 40 }, "outGain", 3 } };
    const struct
    {
        juce::Point<int> at;
        int expected;
    } cases[] = { { { 10, 10 }, 0 }, { { 29, 29 }, 0 }, { { 30, 20 }, 1 }, { { 20, 30 }, 1 },
                  { { 39, 39 }, 1 }, { { 40, 0 }, -1 }, { { -1, 5 }, -1 } };

    for (const auto& c : cases)
        EXPECT_EQ (HelpHoverTracker::hitTest (regions, c.at), c.expected) << c.at.toString();
}

TEST (HelpHoverTrackerTest, MouseAlreadyOverARegionAtTheFirstTickShowsAtOnce)
{
    Hover h;
    EXPECT_EQ (h.ticksUntilShown (Hover::inFirst), 1);
    EXPECT_EQ (h.tracker.shownRegion, 0);
}

TEST (HelpHoverTrackerTest, EnteringAfterALongHiddenSpellShowsOnTheSixthTickAfterArrival)
{
    Hover h;
    h.hiddenFor (3);
    // The tick that sees the mouse arrive, then six more.
    EXPECT_EQ (h.ticksUntilShown (Hover::inFirst), 7);
}

TEST (HelpHoverTrackerTest, MovingWithinTheRegionDoesNotRestartTheWait)
{
    Hover h;
    h.hiddenFor (3);
    h.at (Hover::inFirst);
    h.at (Hover::alsoInFirst);
    h.at (Hover::inFirst);
    EXPECT_FALSE (h.tip.visible);
    // The three ticks above count towards the wait: 3 + 4 makes the same 7 as after a plain
    // arrival.
    EXPECT_EQ (h.ticksUntilShown (Hover::alsoInFirst), 4);
}

TEST (HelpHoverTrackerTest, CrossingAShortGapShowsAtOnceALongGapWaits)
{
    // Two hidden ticks still count as a short gap and three as a long one, so those two rows pin
    // the limit.
    const struct
    {
        int gapTicks;
        int ticksToShow;
    } cases[] = { { 1, 1 }, { 2, 1 }, { 3, 7 }, { 5, 7 } };

    for (const auto& c : cases)
    {
        Hover h;
        ASSERT_EQ (h.ticksUntilShown (Hover::inFirst), 1);
        for (int i = 0; i < c.gapTicks; ++i)
            h.at (Hover::gap);
        EXPECT_EQ (h.ticksUntilShown (Hover::inSecond), c.ticksToShow) << c.gapTicks << " ticks in the gap";
    }
}

TEST (HelpHoverTrackerTest, MovingStraightIntoAnotherRegionSwitchesTheTipInTheSameTick)
{
    Hover h;
    ASSERT_EQ (h.ticksUntilShown (Hover::inFirst), 1);
    h.at (Hover::inSecond);
    EXPECT_TRUE (h.tip.visible);
    EXPECT_EQ (h.tracker.shownRegion, 1);
    EXPECT_EQ (h.tip.shows, 2);
}

TEST (HelpHoverTrackerTest, AClickOrWheelHidesTheTipForAsLongAsTheMouseStaysInTheRegion)
{
    for (const bool wheel : { false, true })
    {
        Hover h;
        ASSERT_EQ (h.ticksUntilShown (Hover::inFirst), 1);

        (wheel ? h.input.wheelCounter : h.input.clickCounter) += 1;
        // The mouse has not moved, so the counter's difference from the previous tick is the only
        // sign of the click or wheel.
        h.at (Hover::inFirst);
        EXPECT_FALSE (h.tip.visible);

        for (int i = 0; i < 10; ++i)
            h.at (i % 2 == 0 ? Hover::alsoInFirst : Hover::inFirst);
        EXPECT_FALSE (h.tip.visible) << (wheel ? "wheel" : "click");
        EXPECT_EQ (h.tip.shows, 1);
    }
}

TEST (HelpHoverTrackerTest, EnteringWithAButtonHeldShowsNothingUntilTheMouseMovesAgain)
{
    Hover h;
    h.hiddenFor (3);
    h.input.buttonDown = true;
    h.at (Hover::inFirst);
    EXPECT_EQ (h.tracker.hoveredRegion, -1);

    h.input.buttonDown = false;
    // Ten ticks are more than the seven a normal wait takes, so a wait that ran despite the still
    // mouse would show the tip here.
    for (int i = 0; i < 10; ++i)
        h.at (Hover::inFirst);
    EXPECT_FALSE (h.tip.visible);
    EXPECT_EQ (h.tip.shows, 0);

    // The region under the mouse counts from the next movement on, with the full wait.
    EXPECT_EQ (h.ticksUntilShown (Hover::alsoInFirst), 7);
}

TEST (HelpHoverTrackerTest, LosingTheFocusHidesTheTipAtTheNextTick)
{
    Hover h;
    ASSERT_EQ (h.ticksUntilShown (Hover::inFirst), 1);
    h.input.focused = false;
    h.at (Hover::inFirst);
    EXPECT_FALSE (h.tip.visible);
    EXPECT_EQ (h.tracker.hoveredRegion, -1);
    EXPECT_EQ (h.tracker.shownRegion, -1);
}

TEST (HelpHoverTrackerTest, LeavingEveryRegionHidesTheTipAndForgetsTheFit)
{
    Hover h;
    ASSERT_EQ (h.ticksUntilShown (Hover::inFirst), 1);
    h.at (Hover::outside);
    EXPECT_FALSE (h.tip.visible);
    EXPECT_EQ (h.tip.fitsForgotten, 1);
}

TEST (HelpHoverTrackerTest, ARegionWithoutTextCountsAsRequestedAndIsNotAskedAgain)
{
    Hover h;
    h.tip.hasText = false;
    h.at (Hover::inFirst);
    // The first request left the tip hidden, so a tracker that asked again whenever no tip is
    // visible would push shows past 1 in these ten ticks.
    for (int i = 0; i < 10; ++i)
        h.at (i % 2 == 0 ? Hover::alsoInFirst : Hover::inFirst);
    EXPECT_EQ (h.tip.shows, 1);
    EXPECT_EQ (h.tracker.shownRegion, 0);
}

TEST (HelpHoverTrackerTest, ALayoutChangeForgetsTheRegionsTheTipStaysUntilTheMouseLeaves)
{
    Hover h;
    ASSERT_EQ (h.ticksUntilShown (Hover::inFirst), 1);
    h.tracker.forgetRegions();
    h.at (Hover::alsoInFirst);
    EXPECT_TRUE (h.tip.visible);
    h.at (Hover::outside);
    EXPECT_FALSE (h.tip.visible);
}
} // namespace kestrune
