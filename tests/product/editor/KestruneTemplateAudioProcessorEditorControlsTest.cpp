/*
 * Acts on the editor's buttons, LEDs and selectors and checks what reaches the parameters, the
 * host and the undo history. A test usually puts a parameter or a scripted peak in place, runs a
 * frame so that the editor picks it up, works the control and reads the parameter back. The
 * processor counts flushes and peak resets and lists the parameters the host heard of. These
 * records add up through a test, so they are cleared or noted just before the action they measure,
 * unless the test relies on the count of a fresh fixture.
 */
#include "ScriptedProductEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune::test
{
namespace
{
/** Holds the given modifier keys as the current ones for its lifetime. */
class ScopedModifiers
{
public:
    // The member is initialised before the body runs, so it holds the old keys by the time the
    // global is overwritten.
    explicit ScopedModifiers (int flags) : before (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
    }
    // The current modifiers are static and outlive the test: without this, later clicks in the
    // same process would still count as Alt clicks.
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = before; }

private:
    juce::ModifierKeys before;
};
} // namespace

using ControlsTest = ScriptedEditorTest;

TEST_F (ControlsTest, ArrowsWrapAndOnlyTheModelArrowsFlushToTheHost)
{
    using namespace ParamIndex;
    auto& e = *editor;

    struct Case
    {
        juce::Button* arrow;
        int index;
        // Plain step numbers, not normalised positions: "to" is compared with the parameter's
        // integer value.
        double from, to;
        int flushes;
    };
    // The rows that start on the first or last step test the wrap, for example the model's 3 to 0
    // and the output stage's 0 to 4. The others show that a step in the middle moves by one.
    const Case cases[] = {
        { &e.modelNextButton, eqModel, 3, 0, 1 }, // Soviet to American
        { &e.modelPrevButton, eqModel, 0, 3, 1 }, // and back
        { &e.modelNextButton, eqModel, 1, 2, 1 },        { &e.modelPrevButton, eqModel, 2, 1, 1 },
        { &e.outStagePrevButton, outSatModel, 0, 4, 0 }, // Linear to Funky
        { &e.outStageNextButton, outSatModel, 4, 0, 0 }, // and back
        { &e.outStageNextButton, outSatModel, 2, 3, 0 }, { &e.outStagePrevButton, outSatModel, 2, 1, 0 },
    };

    for (const auto& c : cases)
    {
        setFromEditor (c.index, c.from);
        frames (1);
        // Cleared after the start value and its frame, so that anything the set-up causes is not
        // taken for an effect of the click.
        processor->flushes = 0;
        processor->hostHeard.clear();

        click (*c.arrow);

        EXPECT_EQ (param (c.index).getIntValue(), (int) c.to) << param (c.index).getId() << " from " << c.from;
        EXPECT_EQ (processor->flushes, c.flushes) << param (c.index).getId() << " from " << c.from;
        EXPECT_TRUE (processor->hostHeard.contains (c.index));
    }
}

TEST_F (ControlsTest, ButtonsSetTheirParameters)
{
    using namespace ParamIndex;
    frames (1);

    const std::pair<juce::Button*, int> cases[] = {
        { &editor->lowBellButton, lowBandShape }, { &editor->highBellButton, highBandShape },
        { &editor->eqSatButton, eqSat },          { &editor->bypassButton, bypass },
        { &editor->autoGainButton, autoGain },    { &editor->lowOnButton, lowBandBypass },
        { &editor->midOnButton, midBandBypass },  { &editor->highOnButton, highBandBypass },
    };

    for (auto [button, index] : cases)
    {
        // The button shows the parameter (the "Default" preset has auto gain on).
        const bool before = param (index).getBoolValue();
        // Must hold before the click: a button out of step with its parameter would send the wrong
        // state and make the checks below meaningless.
        ASSERT_EQ (button->getToggleState(), before) << param (index).getId();
        click (*button);
        EXPECT_EQ (param (index).getBoolValue(), !before) << param (index).getId();
        // The second click must undo the first. A button that could only switch one way would pass
        // the first check and fail here, and each parameter is left as it was found.
        click (*button);
        EXPECT_EQ (param (index).getBoolValue(), before) << param (index).getId();
    }

    // Shelf buttons send the negation: on means Shelf, that is 0.
    editor->lowShelfButton.setToggleState (false, juce::dontSendNotification);
    // Set to off without a notification, the button turns on with this click and sends 0; the next
    // click turns it off and sends 1, which is Bell.
    click (editor->lowShelfButton);
    EXPECT_FALSE (param (lowBandShape).getBoolValue());
    click (editor->lowShelfButton);
    EXPECT_TRUE (param (lowBandShape).getBoolValue());
    // This one starts from on, whatever the parameter holds, so a single click turns it off and
    // must send 1.
    editor->highShelfButton.setToggleState (true, juce::dontSendNotification);
    click (editor->highShelfButton);
    EXPECT_TRUE (param (highBandShape).getBoolValue());
}

TEST_F (ControlsTest, EitherShapeLedOfABandTogglesItsShape)
{
    // Both LEDs of a band share one parameter, so the second starts from what the first left: the
    // shelf LED flips the shape and the bell LED flips it back. Neither LED stands for a fixed
    // shape when clicked.
    for (auto [led, index] : { std::pair{ &editor->lowShelfLed, (int) ParamIndex::lowBandShape },
                               std::pair{ &editor->lowBellLed, (int) ParamIndex::lowBandShape },
                               std::pair{ &editor->highShelfLed, (int) ParamIndex::highBandShape },
                               std::pair{ &editor->highBellLed, (int) ParamIndex::highBandShape } })
    {
        const bool before = param (index).getBoolValue();
        click (*led);
        EXPECT_NE (param (index).getBoolValue(), before);
    }
}

TEST_F (ControlsTest, OverloadLedClickResetsThePeak)
{
    // A peak of 2 is above full scale, so the frame lights the LED to 1.
    processor->script (DataItem::outputPeakItem, 2.0);
    frames (1);
    const int resetsBefore = processor->peakResets;
    click (editor->overloadLed);
    EXPECT_EQ (processor->peakResets, resetsBefore + 1);

    // The next frame reads the cleared peak.
    frames (1);
    EXPECT_EQ (editor->trimButton.getButtonText(), "no audio");
    // One fading step from 1 gives 0.5: the click clears the peak, and the LED still fades at its
    // own pace.
    EXPECT_EQ (editor->overloadLed.level, 0.5f);
}

TEST_F (ControlsTest, AltClickOnBypassResetsTheGroupAsOneUndoStepWithoutTellingTheHost)
{
    using namespace ParamIndex;
    const int group[] = { lowBandGain, midBandGain, highBandGain, hpFreq, outSatModel, outGain };
    // Matched to the group by position, in plain values such as dB or Hz. Keep both lists in the
    // same order and at six entries, as the loops below count to 6.
    const double changedValues[] = { 6, -3, 9, 120, 3, -4 };

    // Set as the host automates: no undo step the reset could join.
    for (int i = 0; i < 6; ++i)
        setFromHost (group[i], param (group[i]).valueToNormalised (changedValues[i]));

    setFromHost (lowBandFreq, param (lowBandFreq).valueToNormalised (200.0)); // not in the group
    frames (1);
    // With an empty history here, any undo step found later can only come from the reset.
    ASSERT_FALSE (processor->stateController.canUndo());
    processor->hostHeard.clear();
    processor->flushes = 0;

    {
        // The block ends the Alt key before the plain click at the end of the test, which must
        // toggle the bypass instead of resetting the group.
        const ScopedModifiers alt (juce::ModifierKeys::altModifier);
        click (editor->bypassButton);
    }

    for (int index : group)
        EXPECT_EQ (param (index).getValue(), param (index).getDefault()) << param (index).getId();

    // A reset that reached beyond its group would have moved this away from 200.
    EXPECT_NEAR (param (lowBandFreq).getValue(), 200.0, 1e-3);
    // The bypass stays off, and so does its button.
    EXPECT_FALSE (param (bypass).getBoolValue());
    EXPECT_FALSE (editor->bypassButton.getToggleState());
    EXPECT_TRUE (processor->hostHeard.isEmpty());
    EXPECT_EQ (processor->flushes, 0);

    // One undo step brings the whole group back.
    ASSERT_TRUE (processor->stateController.undo());
    // Proves that the reset was one step: six separate steps would leave five to undo.
    EXPECT_FALSE (processor->stateController.canUndo());

    // The values went in as normalised positions, so they come back with a small rounding error.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (param (group[i]).getValue(), changedValues[i], 1e-3) << param (group[i]).getId();

    // A plain click toggles the bypass.
    click (editor->bypassButton);
    EXPECT_TRUE (param (bypass).getBoolValue());
}

TEST_F (ControlsTest, TrimClickSetsTheGainThatBringsThePeakToFullScaleThenResetsThePeak)
{
    struct Case
    {
        // Peak is a linear level with 1 as full scale; the gains and the tolerance are in dB.
        double peak, gainBefore, gainAfter, tolerance;
    };

    // 20 log10 (2) - 0.05; -10 - 20 log10 (4) - 0.05 = -22.09 is limited to -18.
    for (const auto& c : { Case{ 0.5, 0.0, 20.0 * std::log10 (2.0) - 0.05, 0.01 }, Case{ 4.0, -10.0, -18.0, 0.01 } })
    {
        setFromEditor (ParamIndex::outGain, c.gainBefore);
        processor->script (DataItem::outputPeakItem, c.peak);
        frames (1);
        // Noted after the gain was set and the frame has run, so that only resets from the click
        // on are counted.
        const int resetsBefore = processor->peakResets;

        click (editor->trimButton);

        // The gain's 0.01 dB steps round the value.
        EXPECT_NEAR (param (ParamIndex::outGain).getValue(), c.gainAfter, c.tolerance) << c.peak;
        // The processor clears the peak for the gain change as well; the next frame reads 0.
        EXPECT_GT (processor->peakResets, resetsBefore);
        // The click also swaps the controls: the gain slider is back in the editor and the trim
        // button has no parent.
        EXPECT_EQ (editor->outGainSlider.getParentComponent(), editor.get());
        EXPECT_EQ (editor->trimButton.getParentComponent(), nullptr);
        EXPECT_TRUE (editor->trimBlocked);
        EXPECT_EQ (editor->trimCountdown, 3);
        frames (1);
        EXPECT_EQ (editor->outputPeak, 0.0);
    }

    // The last case must land on the limit itself; the 0.01 tolerance in the loop would also
    // accept -17.99.
    EXPECT_NEAR (param (ParamIndex::outGain).getValue(), -18.0, 1e-9);
}

TEST_F (ControlsTest, TrimClickWithoutAudioOnlyPutsTheSliderBack)
{
    // Exactly 0.001 still counts as no audio for the click. Taken as a signal it would ask for
    // about +60 dB, limited to +18.
    processor->script (DataItem::outputPeakItem, 0.001);
    frames (1);
    const auto gainBefore = param (ParamIndex::outGain).getValue();
    const int resetsBefore = processor->peakResets;

    click (editor->trimButton);

    EXPECT_EQ (param (ParamIndex::outGain).getValue(), gainBefore);
    EXPECT_EQ (processor->peakResets, resetsBefore);
    EXPECT_EQ (editor->outGainSlider.getParentComponent(), editor.get());
}

TEST_F (ControlsTest, SelectorsSetTheirParametersAndOnlyTheModelFlushes)
{
    struct Case
    {
        juce::ComboBox* combo;
        int index;
        // Item ids count from 1 and parameter steps from 0, so id 3 selects step 2.
        int id;
        int flushes;
    };
    const Case cases[] = {
        { &editor->eqModelCombo, ParamIndex::eqModel, 3, 1 },
        { &editor->outStageCombo, ParamIndex::outSatModel, 5, 0 },
        { &editor->modeCombo, ParamIndex::mode, 1, 0 },
        { &editor->qualityCombo, ParamIndex::quality, 2, 0 },
    };

    for (const auto& c : cases)
    {
        processor->flushes = 0;
        c.combo->setSelectedId (c.id, juce::dontSendNotification);
        // The selection is made silently and the callback called by hand, so the change is handled
        // once and at once, with no message loop to wait for.
        editor->comboBoxChanged (c.combo);
        EXPECT_EQ (param (c.index).getIntValue(), c.id - 1) << param (c.index).getId();
        EXPECT_EQ (processor->flushes, c.flushes) << param (c.index).getId();
    }

    // A selector with nothing selected sends nothing: each keeps its last item, which is not
    // what an unguarded selector would send (the first).
    for (const auto& c : cases)
    {
        const int last = c.combo->getItemId (c.combo->getNumItems() - 1);
        // If the last item were also the first, the check below could not tell a guarded selector
        // from an unguarded one.
        ASSERT_GT (last, 1);
        c.combo->setSelectedId (last, juce::dontSendNotification);
        editor->comboBoxChanged (c.combo);
        // Selecting the last model may have flushed just now, so the count starts again here.
        processor->flushes = 0;

        // Id 0 is the combo box's way of having nothing selected; less 1 it would give step -1,
        // which is no valid step.
        c.combo->setSelectedId (0, juce::dontSendNotification);
        editor->comboBoxChanged (c.combo);
        EXPECT_EQ (param (c.index).getIntValue(), last - 1) << param (c.index).getId();
        EXPECT_EQ (processor->flushes, 0) << param (c.index).getId();
    }
}

TEST_F (ControlsTest, PresetSelectorSelectsThePreset)
{
    editor->presetComboBox.setSelectedId (3, juce::dontSendNotification);
    editor->comboBoxChanged (&editor->presetComboBox);
    // Presets are indexed from 0 and the items' ids from 1, so id 3 is preset 2.
    EXPECT_EQ (processor->stateController.getActivePresetIndex(), 2);
    EXPECT_EQ (processor->flushes, 1);
}
} // namespace kestrune::test
