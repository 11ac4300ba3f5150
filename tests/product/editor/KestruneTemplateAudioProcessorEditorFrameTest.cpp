/*
 * Checks what a frame of the editor takes from the processor and shows on its knobs, selectors,
 * LEDs, glows and banner. The tests change parameters as the host or the editor would, or script
 * the data items that the processor serves, then advance with a set number of frames and compare
 * exact states. A data item is asked for in one frame and read in a later one, so an item
 * requested for the first time shows a frame later than a parameter change. The frame counts are
 * therefore part of what is tested, and one frame more or less changes the expected levels.
 */
#include "ScriptedProductEditor.h"
#include "product/ProductParameterIndex.h"
#include "support/Latch.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace kestrune::test
{
namespace
{
// Compared for equality with the colours the editor sets, so a new shade there has to be changed
// here too.
const juce::Colour turquoise (0xff40e0d0);
const juce::Colour red (0xffff0000);

/** Stands in for a control's cached image to count the repaints asked of it. */
struct RepaintCounter final : juce::CachedComponentImage
{
    int repaints = 0;

    void paint (juce::Graphics&) override {}
    // Returning true tells the component that the repaint may go on as usual; the comma only fits
    // the count into the same line.
    bool invalidateAll() override { return ++repaints, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++repaints, true; }
    void releaseResources() override {}
};

// The component takes ownership of the counter, so the reference is valid only while the component
// lives and keeps this cached image. Nobody else may delete it.
RepaintCounter& countRepaints (juce::Component& c)
{
    auto* counter = new RepaintCounter();
    c.setCachedComponentImage (counter);
    // Setting a cached image makes the component repaint itself, and that repaint must not be
    // counted.
    counter->repaints = 0;
    return *counter;
}

} // namespace

using FrameTest = ScriptedEditorTest;

// Moving each parameter to the far end makes sure that it really changes: a position of 0.3 goes
// to 1 and one of 0.7 to 0. A control the frame missed would then be far outside the tolerance.
TEST_F (FrameTest, HostAutomationOfEveryParameterShowsOnItsControlInTheNextFrame)
{
    frames (4);
    const auto undoBefore = processor->stateController.canUndo();

    // Every parameter to the other end of its range.
    for (int i = 0; i < ParamIndex::count; ++i)
        setFromHost (i, param (i).getNormalised() < 0.5f ? 1.0f : 0.0f);

    // Drops whatever was noted during the host's own writes, so that only what the frame sends
    // back is seen below.
    processor->hostHeard.clear();
    frames (1);

    for (int i = 0; i < ParamIndex::count; ++i)
        EXPECT_NEAR (shownNormalised (*editor, param (i), i), param (i).getNormalised(), 1e-6) << param (i).getId();

    // Nothing went back: no host notice, no undo step, no flush.
    EXPECT_TRUE (processor->hostHeard.isEmpty());
    EXPECT_EQ (processor->stateController.canUndo(), undoBefore);
    EXPECT_EQ (processor->flushes, 0);
}

TEST_F (FrameTest, TrimTextAndColourFollowThePeak)
{
    struct Case
    {
        double peak;
        const char* text;
        juce::Colour colour;
    };

    // The text is the gain that would bring the peak to full scale, -20 log10 (peak), limited to
    // 18 dB either way: 0.5 gives +6.0, 0.001 would give +60 and shows +18.0, 100 would give -40
    // and shows -18.0. Below 0.001 there is no audio. Red starts above 1, so 1.0 itself is still
    // turquoise.
    for (const auto& c : { Case{ 0.0009, "no audio", turquoise }, Case{ 0.001, "+18.0 dB", turquoise },
                           Case{ 0.5, "+6.0 dB", turquoise }, Case{ 1.0, "0.0 dB", turquoise },
                           Case{ 2.0, "-6.0 dB", red }, Case{ 100.0, "-18.0 dB", red } })
    {
        processor->script (DataItem::outputPeakItem, c.peak);
        frames (1);
        EXPECT_EQ (editor->outputPeak, c.peak);
        EXPECT_EQ (editor->trimButton.getButtonText(), c.text) << c.peak;
        EXPECT_EQ (editor->trimButton.findColour (juce::TextButton::textColourOnId), c.colour) << c.peak;
    }
}

TEST_F (FrameTest, OverloadLedLitAboveFullScaleThenFades)
{
    processor->script (DataItem::outputPeakItem, 2.0);
    frames (3);
    EXPECT_EQ (editor->overloadLed.level, 1.0f);

    // Full scale itself does not light the LED, so the fade starts with the very next frame.
    processor->script (DataItem::outputPeakItem, 1.0);

    // Each frame halves the level. After seven halvings it is 1/128 = 0.0078125, and the next step
    // goes to 0 instead of 1/256. Powers of two are exact in a float, so the levels can be
    // compared for equality.
    for (float expected : { 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f, 0.0f })
    {
        frames (1);
        EXPECT_EQ (editor->overloadLed.level, expected);
        EXPECT_EQ (editor->overloadLevel, expected);
    }
}

TEST_F (FrameTest, ShapeAndAutoGainLedsFollowTheirParameters)
{
    setFromEditor (ParamIndex::lowBandShape, 1.0); // Bell
    setFromEditor (ParamIndex::autoGain, 1.0);
    frames (1);
    // An LED goes to full in the frame that turns it on, and only falls gradually.
    EXPECT_EQ (editor->lowBellLed.level, 1.0f);
    EXPECT_EQ (editor->lowShelfLed.level, 0.5f); // lit at construction, fading now
    EXPECT_EQ (editor->highShelfLed.level, 1.0f);
    EXPECT_EQ (editor->highBellLed.level, 0.0f);
    EXPECT_EQ (editor->autoGainLed.level, 1.0f);
}

TEST_F (FrameTest, GlowsRiseWithTheStagesActivityAndFallWhenOff)
{
    processor->script (DataItem::eqSatLevelItem, 1.0);
    processor->script (DataItem::outputStageLevelItem, 1.0);
    frames (2);
    // Neither stage is on: nothing requested, no glow.
    EXPECT_EQ (editor->eqModelCombo.glowLevel, 0.0f);
    // The levels are scripted, yet a stage that is off neither asks for its level nor uses it.
    EXPECT_FALSE (processor->isDataItemRequested (DataItem::eqSatLevelItem));
    EXPECT_FALSE (processor->isDataItemRequested (DataItem::outputStageLevelItem));

    setFromEditor (ParamIndex::eqSat, 1.0);
    setFromEditor (ParamIndex::outSatModel, 2.0);
    // This frame sees the stages switched on and only now asks for their levels, so the glow moves
    // with no activity known yet.
    frames (1);
    EXPECT_TRUE (processor->isDataItemRequested (DataItem::eqSatLevelItem));
    EXPECT_TRUE (processor->isDataItemRequested (DataItem::outputStageLevelItem));

    frames (1);
    // The first frame moved an eighth of the way to 0.25 (no activity yet), the second an eighth
    // of the way from there to 0.25 + 0.75 x 1.
    const float first = 0.25f * 0.125f;
    // In numbers: 0.25 / 8 = 0.03125 after the first frame, then 0.03125 + 0.96875 / 8 =
    // 0.15234375 after the second.
    EXPECT_FLOAT_EQ (editor->eqModelGlow, first + (1.0f - first) * 0.125f);
    EXPECT_FLOAT_EQ (editor->outStageCombo.glowLevel, editor->outStageGlow);

    setFromEditor (ParamIndex::eqSat, 0.0);
    const float before = editor->eqModelGlow;
    frames (1);
    // Off, the glow heads for 0 at the same rate of an eighth a frame, from 0.15234375 to about
    // 0.1333, although the scripted level is still 1.
    EXPECT_FLOAT_EQ (editor->eqModelGlow, before * 0.875f);
}

TEST_F (FrameTest, AGlowOrAnLedMovingByLessThanShowsIsNotPaintedAgain)
{
    // The glow closes in on the full stage's 1 by an eighth a frame: after 60 frames it is
    // drawn as it will stay, while its level still moves for many frames.
    processor->script (DataItem::eqSatLevelItem, 1.0);
    setFromEditor (ParamIndex::eqSat, 1.0);
    frames (60);
    // The rest of the test depends on this: the distance to 1 is now about 0.875 to the power of
    // 60, or 0.0003, too little to change the alpha that is drawn.
    ASSERT_EQ (GlowingComboBox::drawnAlpha (editor->eqModelCombo.glowLevel), GlowingComboBox::drawnAlpha (1.0f));

    // Attached only now, because the repaints while the glow was rising are wanted ones.
    const auto& glowRepaints = countRepaints (editor->eqModelCombo);
    const float glowBefore = editor->eqModelCombo.glowLevel;
    frames (20);
    // Shows that the level was still moving, so that no repaints means they were held back and not
    // that nothing happened.
    EXPECT_NE (editor->eqModelCombo.glowLevel, glowBefore);
    EXPECT_EQ (glowRepaints.repaints, 0);

    // The overload LED fades by halves; its last step, below what is drawn, paints nothing.
    processor->script (DataItem::outputPeakItem, 2.0);
    frames (2);
    processor->script (DataItem::outputPeakItem, 0.5);
    // The LED is already fully lit here, so the counter sees the fade alone.
    const auto& ledRepaints = countRepaints (editor->overloadLed);
    int levelChanges = 0;

    // Ten frames are two more than the fade takes, which also shows that a dark LED stays quiet.
    for (int i = 0; i < 10; ++i)
    {
        const float level = editor->overloadLed.level;
        frames (1);
        levelChanges += editor->overloadLed.level != level ? 1 : 0;
    }

    EXPECT_EQ (editor->overloadLed.level, 0.0f);
    // Seven halvings from 1 to 1/128 and the last step to 0 make eight changes; that last one is
    // not painted, which leaves seven repaints.
    EXPECT_EQ (levelChanges, 8);
    EXPECT_EQ (ledRepaints.repaints, 7);
}

TEST_F (FrameTest, ExpressionErrorShowsARedBannerThatStaysAndHoldsTheNextError)
{
    frames (4);
    processor->script (DataItem::expressionErrorItem, "parse error: first");
    frames (1);

    auto* banner = editor->getInfoBanner();
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getColour(), red);
    EXPECT_EQ (banner->getText(), "parse error: first");
    EXPECT_EQ (banner->getAction(), "Data_GUI_ExpressionError");
    // The banner is not marked to go when the processor is prepared, so the error would outlast a
    // restart of playback.
    EXPECT_FALSE (editor->isBannerRemovedOnPrepare());
    // Not asked for while a banner shows.
    EXPECT_FALSE (processor->isDataItemRequested (DataItem::expressionErrorItem));

    // Its action does nothing, and it does not close by itself.
    editor->actionListenerCallback (banner->getAction());
    processor->script (DataItem::expressionErrorItem, "parse error: second");
    // The second error stays with the processor during these frames, because nothing asks for the
    // item while a banner is up.
    frames (30);
    // The same pointer means that the banner was neither closed nor replaced.
    ASSERT_EQ (editor->getInfoBanner(), banner);
    EXPECT_EQ (banner->getText(), "parse error: first");

    // Closed, the next frame asks again and the one after shows the waiting error.
    editor->changeListenerCallback (banner);
    ASSERT_EQ (editor->getInfoBanner(), nullptr);
    frames (1);
    EXPECT_TRUE (processor->isDataItemRequested (DataItem::expressionErrorItem));
    frames (1);
    ASSERT_NE (editor->getInfoBanner(), nullptr);
    EXPECT_EQ (editor->getInfoBanner()->getText(), "parse error: second");
}

TEST_F (FrameTest, AMalformedModelExpressionOfTheStateShowsItsParseError)
{
    frames (4);
    juce::XmlElement state ("state");
    // Two parentheses are left open, so the expression cannot be parsed.
    state.setAttribute ("CUSTOM_MODEL_American_EXPRESSION", "filter(band, peak(1,2");
    processor->stateController.loadStateFromXml (state, false);
    frames (2);

    ASSERT_NE (editor->getInfoBanner(), nullptr);
    // Only the start of the text is fixed here; the parser may word the rest as it likes.
    EXPECT_TRUE (editor->getInfoBanner()->getText().startsWith ("parse error: ")) << editor->getInfoBanner()->getText();
}

TEST_F (FrameTest, ModelNamesFollowTheStateWhenTheModelChanges)
{
    juce::XmlElement state ("state");
    state.setAttribute ("eqModelParam", "British");
    state.setAttribute ("CUSTOM_MODEL_British_NAME", "Console");
    state.setAttribute ("CUSTOM_MODEL_British_EXPRESSION", "filter(band, lowshelf(gain, 0.7, freq))");
    processor->stateController.loadStateFromXml (state, false);
    frames (1);
    // Items are indexed from 0 and their ids count from 1, so British is item 1 with id 2. The
    // asterisk is added to the state's name.
    EXPECT_EQ (editor->eqModelCombo.getItemText (1), "Console*");
    EXPECT_EQ (editor->eqModelCombo.getSelectedId(), 2);
    EXPECT_EQ (editor->eqModelCombo.getText(), "Console*");

    juce::XmlElement plain ("state");
    plain.setAttribute ("eqModelParam", "German");
    processor->stateController.loadStateFromXml (plain, true);
    frames (1);
    // British is no longer the selected model, yet its item must lose the custom name: the whole
    // list has to follow the state, not only the text on show.
    EXPECT_EQ (editor->eqModelCombo.getItemText (1), "British");
    EXPECT_EQ (editor->eqModelCombo.getText(), "German");
}

TEST_F (FrameTest, ACustomModelsRangesAndSnapListsReachTheBandKnobsInTheNextFrame)
{
    frames (2);
    juce::XmlElement state ("state");
    state.setAttribute ("eqModelParam", "American");
    state.setAttribute ("CUSTOM_MODEL_American_LOW_FREQ_MIN", "20");
    state.setAttribute ("CUSTOM_MODEL_American_LOW_FREQ_MAX", "200");
    state.setAttribute ("CUSTOM_MODEL_American_LOW_FREQ_DEFAULT", "150");
    state.setAttribute ("CUSTOM_MODEL_American_LOW_FREQ_SNAPMAP", "30,50,100");
    state.setAttribute ("CUSTOM_MODEL_American_HIGH_GAIN_MIN", "-24");
    state.setAttribute ("CUSTOM_MODEL_American_HIGH_GAIN_MAX", "12");
    state.setAttribute ("CUSTOM_MODEL_American_HIGH_GAIN_DEFAULT", "-6");
    processor->stateController.loadStateFromXml (state, false);
    // Puts the new ranges in place before the frame runs. The two assertions after it confirm
    // this, so a failure further down lies with the editor and not with the model.
    processor->applyPendingChangesIfFree();
    ASSERT_EQ (param (ParamIndex::lowBandFreq).getMax(), 200.0);
    ASSERT_EQ (param (ParamIndex::highBandGain).getMin(), -24.0);
    frames (1);

    for (const auto& [knob, index] :
         { std::pair<BetterSlider*, int>{ &editor->lowFreqKnob, ParamIndex::lowBandFreq },
           std::pair<BetterSlider*, int>{ &editor->highGainKnob, ParamIndex::highBandGain } })
    {
        const auto& p = param (index);
        SCOPED_TRACE (p.getId());
        // A double click goes to the default of the model's range, 150 for the frequency and -6
        // for the gain here. The knob works in normalised positions, so the expected value is
        // converted with the new range.
        EXPECT_NEAR (knob->getDoubleClickReturnValue(), p.valueToNormalised (p.getRangeDefault()), 1e-6);
        EXPECT_FLOAT_EQ ((float) knob->wheelStep, p.getStepInterval (true));
        EXPECT_NEAR (knob->getValue(), p.getNormalised(), 1e-6);
    }

    const auto& freq = param (ParamIndex::lowBandFreq);
    // 55 is 5 away from the snap point 50 and much further from 30 and 100. Knob positions are
    // normalised, so both sides are converted with the new range.
    EXPECT_NEAR (editor->lowFreqKnob.getNearestSnapPosition (freq.valueToNormalised (55.0)),
                 freq.valueToNormalised (50.0), 1e-6);
}

// The host's change of model meets a block in progress, so it is left for the audio thread's
// housekeeping; the host stops playing before that comes. The next frame applies it (the model
// swaps the bands' ranges, which moves their positions) and shows the knobs where the new ranges
// put them in that same frame, not one frame later.
TEST_F (FrameTest, AModelChangeLeftForTheAudioThreadShowsOnTheBandKnobsInTheFrameThatAppliesIt)
{
    // American has a low band frequency range of its own, British a mid band gain range.
    juce::XmlElement state ("state");

    // German gets no range of its own, so a switch to or from it swaps a custom range for a
    // built-in one.
    for (const auto& [key, value] : { std::pair<const char*, const char*>{ "eqModelParam", "German" },
                                      { "CUSTOM_MODEL_American_LOW_FREQ_MIN", "20" },
                                      { "CUSTOM_MODEL_American_LOW_FREQ_MAX", "200" },
                                      { "CUSTOM_MODEL_British_MID_GAIN_MIN", "-24" },
                                      { "CUSTOM_MODEL_British_MID_GAIN_MAX", "12" } })
        state.setAttribute (key, value);

    processor->stateController.loadStateFromXml (state, false);
    processor->applyPendingChangesIfFree();
    setFromHost (ParamIndex::lowBandFreq, 0.3f);
    setFromHost (ParamIndex::midBandGain, 0.7f);
    frames (2);

    const auto& model = param (ParamIndex::eqModel);

    // The state starts on German, so each round really changes the model: into custom ranges, from
    // one custom model to another, back to the built-in ranges and in again.
    for (const char* name : { "American", "British", "German", "American" })
    {
        SCOPED_TRACE (name);
        const int value = model.getTexts().indexOf (name);
        // A name that is not in the list gives -1, which would be written as a bogus step.
        ASSERT_GE (value, 0);

        Latch blockStarted, blockMayEnd;
        std::thread audio (
            [&]
            {
                // Held until the second latch opens, this lock makes the host's write meet a block
                // in progress on each run, not just by luck of timing.
                const juce::ScopedLock cl (processor->getCallbackLock());
                blockStarted.open();
                blockMayEnd.waitOrAbort ("the host's write of the model");
            });

        // Without this wait the host could write before the lock is taken; the change might then
        // be applied at once and the case under test would not occur.
        blockStarted.waitOrAbort ("the block to take the callback lock");
        setFromHost (ParamIndex::eqModel, model.valueToNormalised (value));
        blockMayEnd.open();
        // The join makes sure that the lock is free again before the frame needs it. No assertion
        // may return between starting the thread and this line, as destroying a thread that can
        // still be joined ends the program.
        audio.join();
        // Confirms that the change is still pending, as otherwise the frame below would have
        // nothing to apply.
        ASSERT_TRUE (model.isDirty (ChangeBit::changedForProcessing)) << "left for the audio thread";

        frames (1);
        ASSERT_FALSE (model.isDirty (ChangeBit::changedForProcessing)) << "applied by the frame";

        // All the band gains and frequencies are checked, not only those with custom ranges, since
        // a change of model may swap the range of any of them.
        for (const int index :
             { ParamIndex::eqModel, ParamIndex::lowBandFreq, ParamIndex::lowBandGain, ParamIndex::midBandFreq,
               ParamIndex::midBandGain, ParamIndex::highBandFreq, ParamIndex::highBandGain })
            EXPECT_NEAR (shownNormalised (*editor, param (index), index), param (index).getNormalised(), 1e-6)
                << param (index).getId();
    }
}

TEST_F (FrameTest, DataItemsAreRequestedForTheNextFrame)
{
    // The marks checked below are the ones this frame leaves behind for the next.
    frames (1);

    for (int item : { DataItem::monoLayoutItem, DataItem::hostBypassItem, DataItem::outputPeakItem,
                      DataItem::expressionErrorItem })
        EXPECT_TRUE (processor->isDataItemRequested (item)) << item;

    // Both items have been asked for by now, so a single frame is enough to bring them to the
    // editor.
    processor->script (DataItem::monoLayoutItem, true);
    processor->script (DataItem::hostBypassItem, true);
    frames (1);
    EXPECT_TRUE (editor->monoLayout);
    EXPECT_TRUE (editor->hostBypassed);
    // The base's frame cleared every mark it served.
    EXPECT_FALSE (processor->isDataItemChanged (DataItem::monoLayoutItem));
}
} // namespace kestrune::test
