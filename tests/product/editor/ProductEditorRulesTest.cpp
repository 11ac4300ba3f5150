/*
 * Checks the editor's rule functions with plain values, without opening an editor: a peak, gain,
 * mouse position or set of flags goes in, and text, a level, an action or a set of dimmed groups
 * comes out. Several tests walk a table of cases and label a failure with the row's input. The
 * LED, glow and hover rules depend on earlier frames. Their tests feed each result or the same
 * TrimHover back into the next call, so the order of those calls is part of what is checked.
 */
#include "product/editor/ProductEditorRules.h"

#include "product/processor/ProductParameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
using namespace ProductEditorRules;

namespace
{
// The gain range handed to the trim functions. The results of exactly 18 dB in either direction
// below come from this limit, not from the peak.
constexpr double minGain = -18.0, maxGain = 18.0;
const juce::Colour turquoise (0xff40e0d0);
const juce::Colour red (0xffff0000);
} // namespace

//==============================================================================
TEST (ProductEditorRulesTest, TrimTextByPeak)
{
    struct Case
    {
        double peak;
        const char* text;
        juce::Colour colour;
    };
    // The text is the peak's level negated, the gain change that would bring it to full scale: 0.5
    // is -6.02 dB and reads "+6.0 dB", while 100 is +40 dB, limited to 18 and read as "-18.0 dB".
    // Full scale itself carries no sign and stays turquoise; red starts above it. Infinity is
    // limited like any loud peak, but NaN counts as no audio.
    const Case cases[] = {
        { 0.0, "no audio", turquoise },
        { 0.0009, "no audio", turquoise },
        // -60 dB, limited to the gain's -18 dB and shown negated.
        { 0.001, "+18.0 dB", turquoise },
        { 0.5, "+6.0 dB", turquoise },
        { 0.9, "+0.9 dB", turquoise },
        { 1.0, "0.0 dB", turquoise },
        { 2.0, "-6.0 dB", red },
        { 100.0, "-18.0 dB", red },
        { std::numeric_limits<double>::infinity(), "-18.0 dB", red },
        { std::nan (""), "no audio", turquoise },
    };

    for (const auto& c : cases)
    {
        const auto t = trimTextForPeak (c.peak, minGain, maxGain);
        // The loop shares one line for all rows, so the peak in the message is what tells which
        // row failed.
        EXPECT_EQ (t.text, c.text) << "peak " << c.peak;
        EXPECT_EQ (t.colour, c.colour) << "peak " << c.peak;
    }
}

TEST (ProductEditorRulesTest, TrimClickGain)
{
    // 20 log10 (2) - 0.05 = 5.9706 dB.
    EXPECT_NEAR (*trimmedGainDb (0.5, 0.0, minGain, maxGain), 20.0 * std::log10 (2.0) - 0.05, 1e-9);
    // Checks the same call against a literal, so a mistake in the formula above cannot hide in
    // both the code and the expectation.
    EXPECT_NEAR (*trimmedGainDb (0.5, 0.0, minGain, maxGain), 5.97, 0.001);
    // -10 - 12.04 - 0.05 = -22.09, limited to -18.
    EXPECT_EQ (*trimmedGainDb (4.0, -10.0, minGain, maxGain), -18.0);
    // +12.04 dB on top of +10 is limited to the maximum.
    EXPECT_EQ (*trimmedGainDb (0.25, 10.0, minGain, maxGain), 18.0);
    // At full scale the logarithm is zero, which leaves just the 0.05 dB margin: 3 - 0.05 = 2.95.
    EXPECT_NEAR (*trimmedGainDb (1.0, 3.0, minGain, maxGain), 2.95, 1e-9);

    // The two thresholds differ at exactly 0.001: the button text still shows a value for this
    // peak, but a click yields no gain.
    EXPECT_FALSE (trimmedGainDb (0.001, 0.0, minGain, maxGain).has_value());
    EXPECT_FALSE (trimmedGainDb (0.0, 0.0, minGain, maxGain).has_value());
    EXPECT_FALSE (trimmedGainDb (std::nan (""), 0.0, minGain, maxGain).has_value());
}

//==============================================================================
TEST (ProductEditorRulesTest, OverloadLedLitAboveFullScaleThenFades)
{
    // The comparison is strict, so a signal peaking at exactly full scale does not light the LED.
    EXPECT_TRUE (isOverloaded (1.01));
    EXPECT_FALSE (isOverloaded (1.0));
    // 1 + 1e-9 is exactly 1 as a float.
    EXPECT_FALSE (isOverloaded (1.0 + 1e-9));

    // An overload sets the level straight to 1 whatever it was before; the check from 0.25 further
    // down covers an LED that is already fading.
    float level = nextLedLevel (isOverloaded (2.0), 0.0f);
    EXPECT_EQ (level, 1.0f);

    // The level halves per frame, and the cut-off looks at the level before halving. 0.015625 is
    // above 0.01, so it still becomes 0.0078125; that is below 0.01, so the next frame gives 0.
    // Powers of two are exact as floats, which allows the exact comparison.
    const float expected[] = { 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f, 0.0f, 0.0f };

    for (float e : expected)
    {
        level = nextLedLevel (isOverloaded (0.9), level);
        EXPECT_EQ (level, e);
    }

    EXPECT_EQ (nextLedLevel (true, 0.25f), 1.0f);
    // 0.01 itself goes out.
    EXPECT_EQ (nextLedLevel (false, 0.01f), 0.0f);
}

TEST (ProductEditorRulesTest, GlowMovesAnEighthTowardsItsTarget)
{
    // Target 0.25 + 0.75 x activity while the stage runs.
    EXPECT_FLOAT_EQ (nextGlowLevel (true, 0.0, 0.0f), 0.25f / 8.0f);
    // Full activity makes the target 1, and one frame covers an eighth of the gap: (1 - 0) / 8.
    EXPECT_FLOAT_EQ (nextGlowLevel (true, 1.0, 0.0f), 1.0f / 8.0f);
    // On its target the glow stays put instead of overshooting.
    EXPECT_FLOAT_EQ (nextGlowLevel (true, 1.0, 1.0f), 1.0f);
    // A stopped stage has target 0 whatever its activity: 0.8 - 0.8 / 8 = 0.7.
    EXPECT_FLOAT_EQ (nextGlowLevel (false, 1.0, 0.8f), 0.7f);

    float glow = 0.0f;

    // Activity 0.5 gives the target 0.25 + 0.75 x 0.5 = 0.625. The gap shrinks to 7/8 of itself
    // per frame, so after 200 frames what is left of it is far below the tolerance.
    for (int frame = 0; frame < 200; ++frame)
        glow = nextGlowLevel (true, 0.5, glow);

    EXPECT_NEAR (glow, 0.625f, 1e-5f);
}

//==============================================================================
namespace
{
/** Runs frames of (forced, hover) and returns the actions. */
std::vector<TrimAction> runHover (TrimHover& s, std::initializer_list<std::pair<bool, bool>> frames)
{
    // The hover state is taken by reference and keeps its countdown and block afterwards, so a
    // later call on the same state continues where this one stopped.
    std::vector<TrimAction> actions;

    for (auto [forced, hover] : frames)
        actions.push_back (stepTrimHover (s, forced, hover));

    return actions;
}

// Short names that keep the tables of expected actions readable.
constexpr auto slider = TrimAction::showSlider;
constexpr auto keep = TrimAction::keep;
constexpr auto trim = TrimAction::showTrimButton;
} // namespace

TEST (ProductEditorRulesTest, TrimButtonShowsOnTheFourthHoverFrame)
{
    TrimHover s;
    // Three hover frames only count down and the fourth shows the button, which then stays up
    // while the mouse does. One frame away brings the slider back, and the frame after that is
    // already the first of a new count.
    const std::vector<TrimAction> expected{ keep, keep, keep, trim, trim, slider, keep };
    EXPECT_EQ (runHover (s, { { false, true },
                              { false, true },
                              { false, true },
                              { false, true },
                              { false, true },
                              { false, false },
                              { false, true } }),
               expected);
    // The frame away restarted the count and the last hover frame took one step from it, so two
    // more waiting frames remain before the button would show.
    EXPECT_EQ (s.countdown, 2);
}

TEST (ProductEditorRulesTest, TrimButtonNeverShowsWhileForcedOrBlocked)
{
    // Bypass, help mode or a knob drag: every frame shows the slider and starts counting again.
    TrimHover forced;

    // Ten frames are well past the four that would bring the button up if the forced flag were
    // ignored.
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ (stepTrimHover (forced, true, true), slider);

    // The countdown is held at its full value, so hovering has to start from the beginning once
    // the forcing ends.
    EXPECT_EQ (forced.countdown, trimHoverFrames);

    // A trim click blocks until the mouse has left.
    TrimHover s;
    // Brings the button up first, so that the block is applied in the state a click on it would
    // find.
    runHover (s, { { false, true }, { false, true }, { false, true }, { false, true } });
    blockTrimHover (s);

    // While blocked, hovering neither counts nor switches anything: the action is to keep what is
    // there, not to show the slider.
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ (stepTrimHover (s, false, true), keep);

    // A single frame away lifts the block and shows the slider. After that the full wait applies
    // again, three frames of keep before the button.
    const std::vector<TrimAction> afterLeaving{ slider, keep, keep, keep, trim };
    EXPECT_EQ (runHover (s, { { false, false }, { false, true }, { false, true }, { false, true }, { false, true } }),
               afterLeaving);
}

TEST (ProductEditorRulesTest, TrimHoverArea)
{
    // The LED covers x 100 to 109 and y 50 to 59; the button covers x 130 to 169 and y 40 to 99.
    // The gap between them lets the cases tell the LED alone from the union of both.
    const juce::Rectangle<int> led (100, 50, 10, 10);
    const juce::Rectangle<int> button (130, 40, 40, 60);

    struct Case
    {
        juce::Point<int> mouse;
        bool buttonShowing;
        bool hover;
    };
    // The button's area counts only while the button shows, so (150, 60) flips with the flag.
    // Without the union, moving from the LED to the button across the gap would end the hover. x =
    // 171 is past the button's right edge and misses either way.
    const Case cases[] = {
        { { 103, 50 }, false, true },                                 // the LED moved 3 px right starts at 103
        { { 102, 50 }, false, false },                                // left of it
        { { 112, 59 }, false, true },                                 // last pixel of the moved LED
        { { 113, 55 }, false, false }, { { 120, 55 }, false, false }, // between LED and button
        { { 120, 55 }, true, true },                                  // inside the union while the button shows
        { { 150, 60 }, false, false }, { { 150, 60 }, true, true },   { { 171, 60 }, true, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isTrimHover (led, c.mouse, c.buttonShowing, button), c.hover)
            << c.mouse.toString() << " showing " << c.buttonShowing;
}

//==============================================================================
TEST (ProductEditorRulesTest, ArrowsWrap)
{
    // Models: ids 1..4 (American..Soviet); stages: ids 1..5 (Linear..Funky).
    EXPECT_EQ (nextChoice (4, 4), 0);
    // Ids start at 1 but the result is an index from 0: id 1 is index 0, and the step before it
    // wraps to index 3 of 4.
    EXPECT_EQ (previousChoice (1, 4), 3);
    EXPECT_EQ (nextChoice (1, 4), 1);
    EXPECT_EQ (previousChoice (4, 4), 2);
    EXPECT_EQ (previousChoice (1, 5), 4);
    EXPECT_EQ (nextChoice (5, 5), 0);
    // Nothing selected: next gives the first, previous the last.
    EXPECT_EQ (nextChoice (0, 5), 0);
    // Id 0 must not be treated as index -1 here, as stepping back from that would miss the last
    // entry.
    EXPECT_EQ (previousChoice (0, 5), 4);
}

TEST (ProductEditorRulesTest, ResetGroupIsTheGainsHighPassAndOutputStage)
{
    const auto manager = createParamManager();
    const auto values = resetGroupDefaults (*manager);

    // The order counts, because the values below are picked by position: 0 is the low band gain, 3
    // the high pass, 4 the output stage model and 5 the output gain.
    const int expectedIndices[] = { ParamIndex::lowBandGain, ParamIndex::midBandGain, ParamIndex::highBandGain,
                                    ParamIndex::hpFreq,      ParamIndex::outSatModel, ParamIndex::outGain };
    // Stops the test on a wrong size, since the loop and the checks after it index up to 5.
    ASSERT_EQ (values.size(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (values[i].index, expectedIndices[i]);

    // 0 dB in -18..18, the high pass off at its minimum, "Linear".
    EXPECT_FLOAT_EQ (values[0].normalised, 0.5f);
    EXPECT_FLOAT_EQ (values[3].normalised, 0.0f);
    EXPECT_FLOAT_EQ (values[4].normalised, 0.0f);
    EXPECT_FLOAT_EQ (values[5].normalised, 0.5f);
}

//==============================================================================
TEST (ProductEditorRulesTest, DimmingTable)
{
    using G = DimmedGroups;
    // Value-initialised, so no group is dimmed; every row's expectation starts from it.
    const auto none = G{};
    // Defaults as a fresh instance has them, with the high pass on.
    ControlStateInputs base;
    // Id 1 is the Linear stage, which dims the drive while EQ Sat is off. Any other stage keeps
    // the base case free of dimming, so a row shows just the effect of its own change.
    base.outStageSelectedId = 2;
    // Above the minimum, because a value of 0 would dim the high pass group in every row.
    base.highPassValue = 0.3;

    struct Case
    {
        const char* what;
        std::function<void (ControlStateInputs&)> set;
        std::vector<DimGroup> dimmed;
    };
    // Bypass leaves the mode and quality groups undimmed; they follow the mono layout and the
    // remote peer instead.
    const std::vector<DimGroup> bypassRows{ outputGroup, lowBandGroup, midBandGroup,  highBandGroup, modelGroup,
                                            eqSatGroup,  driveGroup,   highPassGroup, outStageGroup };
    // Effects add up rather than replace each other: bypass with a mono layout dims the nine
    // bypass groups and the mode group. Turning off single bands dims only those bands, but with
    // all three off the model and EQ Sat groups have nothing to act on and dim too.
    const Case cases[] = {
        { "nothing", [] (ControlStateInputs&) {}, {} },
        { "bypass button", [] (ControlStateInputs& s) { s.bypassOn = true; }, bypassRows },
        { "host bypass", [] (ControlStateInputs& s) { s.hostBypassed = true; }, bypassRows },
        { "low band off", [] (ControlStateInputs& s) { s.lowBandOff = true; }, { lowBandGroup } },
        { "mid band off", [] (ControlStateInputs& s) { s.midBandOff = true; }, { midBandGroup } },
        { "high band off", [] (ControlStateInputs& s) { s.highBandOff = true; }, { highBandGroup } },
        { "all bands off",
          [] (ControlStateInputs& s) { s.lowBandOff = s.midBandOff = s.highBandOff = true; },
          { lowBandGroup, midBandGroup, highBandGroup, modelGroup, eqSatGroup } },
        { "Eco", [] (ControlStateInputs& s) { s.quality = 1; }, { eqSatGroup, driveGroup, outStageGroup } },
        { "Live", [] (ControlStateInputs& s) { s.quality = 2; }, {} },
        { "Linear stage, EQ Sat off", [] (ControlStateInputs& s) { s.outStageSelectedId = 1; }, { driveGroup } },
        { "Linear stage, EQ Sat on",
          [] (ControlStateInputs& s)
          {
              s.outStageSelectedId = 1;
              // EQ Sat keeps the drive in use even with the Linear stage, so nothing is dimmed.
              s.eqSatOn = true;
          },
          {} },
        { "high pass at its minimum", [] (ControlStateInputs& s) { s.highPassValue = 0.0; }, { highPassGroup } },
        { "high pass just above", [] (ControlStateInputs& s) { s.highPassValue = 1e-6; }, {} },
        { "mono layout", [] (ControlStateInputs& s) { s.monoLayout = true; }, { modeGroup } },
        { "mono layout and bypass",
          [] (ControlStateInputs& s)
          {
              s.monoLayout = true;
              s.bypassOn = true;
          },
          { outputGroup, lowBandGroup, midBandGroup, highBandGroup, modelGroup, eqSatGroup, driveGroup, highPassGroup,
            modeGroup, outStageGroup } },
        { "remote peer", [] (ControlStateInputs& s) { s.remotePeer = true; }, { qualityGroup } },
    };

    for (const auto& c : cases)
    {
        // A fresh copy per row keeps one row's change from leaking into the next.
        auto in = base;
        c.set (in);
        auto expected = none;

        for (auto g : c.dimmed)
            expected[(size_t) g] = true;

        // Comparing the whole set also catches a group that is dimmed without being listed.
        EXPECT_EQ (dimmedGroups (in), expected) << c.what;
    }
}
} // namespace kestrune
