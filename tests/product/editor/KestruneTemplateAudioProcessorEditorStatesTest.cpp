/*
 * Checks how the product editor dims controls whose setting has no audible effect at the moment,
 * and saves pictures of those states for a person to look at. Each test changes parameters or
 * scripts what the processor reports, runs some frames, and then compares the alpha of the
 * controls and captions, because the editor brings its look up to date in its frame update. The
 * fixture holds the list of controls and the comparison, so a test names just the controls it
 * expects dimmed. The snapshot test walks one editor per scale through the states in sequence, and
 * each state builds on what the one before left set.
 */
#include "ScriptedProductEditor.h"

#include "support/PaintBench.h"

#include <gtest/gtest.h>

namespace kestrune::test
{
namespace
{
/** JUCE keeps an alpha as an opacity of 255 steps: 0.3 is 77. */
constexpr float dimmed = 77.0f / 255.0f;
} // namespace

// Adds the dimming checks to the scripted editor fixture. A test calls frames() between a change
// and expectDimmed(), which reads the alphas as they stand and runs no frame itself.
class StatesTest : public ScriptedEditorTest
{
protected:
    /** The product's own controls, the captions aside. */
    std::vector<juce::Component*> controls() const
    {
        // The position in this list is the number that describe() prints in a failure, so a new
        // control is best added at the end. A control left out of the list is not checked by
        // expectDimmed(), even if a test names it as dimmed.
        auto& e = *editor;
        return { &e.lowBandLabel,       &e.midBandLabel,  &e.highBandLabel,   &e.hpFreqKnob,      &e.lowGainKnob,
                 &e.lowFreqKnob,        &e.midGainKnob,   &e.midFreqKnob,     &e.highGainKnob,    &e.highFreqKnob,
                 &e.outDriveSlider,     &e.outGainSlider, &e.eqModelCombo,    &e.outStageCombo,   &e.modeCombo,
                 &e.qualityCombo,       &e.trimButton,    &e.lowBellButton,   &e.highBellButton,  &e.lowShelfButton,
                 &e.highShelfButton,    &e.eqSatButton,   &e.modelNextButton, &e.modelPrevButton, &e.outStagePrevButton,
                 &e.outStageNextButton, &e.bypassButton,  &e.autoGainButton,  &e.lowOnButton,     &e.midOnButton,
                 &e.highOnButton,       &e.lowShelfLed,   &e.lowBellLed,      &e.highShelfLed,    &e.highBellLed,
                 &e.overloadLed,        &e.autoGainLed };
    }

    /** Expects exactly the given controls dimmed, and every caption at its control's alpha. */
    void expectDimmed (std::vector<juce::Component*> expected, const char* what)
    {
        for (auto* c : controls())
        {
            // Pointers are compared, so the order of the expected list is free. Controls outside
            // it must be at full alpha, which makes an extra dimmed control fail just as a missing
            // one does.
            const bool shouldBeDimmed = std::find (expected.begin(), expected.end(), c) != expected.end();
            EXPECT_FLOAT_EQ (c->getAlpha(), shouldBeDimmed ? dimmed : 1.0f) << what << ": control " << describe (c);
        }

        // The caption must match its control exactly, with no reference to the expected list: if
        // the control itself has the wrong alpha, the loop above reports it and this one stays
        // quiet.
        for (auto* caption : editor->controlLabels)
            EXPECT_EQ (caption->getAlpha(), caption->control->getAlpha()) << what << ": " << caption->getText();
    }

    std::string describe (juce::Component* c) const
    {
        // Not every control has a name, so the position in controls() identifies it: the trim
        // button, for example, is printed as 16.
        const auto all = controls();
        return std::to_string (std::find (all.begin(), all.end(), c) - all.begin());
    }

    /** Defaults, but with the high pass on and a saturating output stage: nothing dimmed. */
    void setUpLively()
    {
        // Both values remove a reason for dimming that the defaults have: the high pass leaves its
        // minimum, and stage 2 is not linear, so the drive has something to act on.
        setFromEditor (ParamIndex::hpFreq, 80.0);
        setFromEditor (ParamIndex::outSatModel, 2.0);
        frames (1);
    }
};

TEST_F (StatesTest, NothingIsDimmedWhileEverySettingIsHeard)
{
    setUpLively();
    expectDimmed ({}, "lively");
}

TEST_F (StatesTest, DefaultsDimTheHighPassAtItsMinimumAndTheDriveOfALinearStage)
{
    frames (1);
    auto& e = *editor;
    expectDimmed ({ &e.hpFreqKnob, &e.outDriveSlider }, "defaults");

    // EQ Sat on gives the drive work again, in the next frame.
    setFromEditor (ParamIndex::eqSat, 1.0);
    frames (1);
    expectDimmed ({ &e.hpFreqKnob }, "EQ Sat on");

    // Just above the minimum the high pass is heard.
    processor->setParameterFromEditor (ParamIndex::hpFreq, 0.001f);
    // This call takes the normalised value from 0 to 1, so 0.001 is a thousandth of the knob's
    // travel above the minimum. One frame then has to bring the knob back to full alpha.
    frames (1);
    expectDimmed ({}, "high pass just on");
}

TEST_F (StatesTest, AllBandsOffDimTheModelAndEqSatButNotTheHighPass)
{
    // Starting lively keeps the high pass and the drive out of the expected list, so what dims
    // here comes from the bands alone.
    setUpLively();
    setFromEditor (ParamIndex::lowBandBypass, 1.0);
    setFromEditor (ParamIndex::midBandBypass, 1.0);
    setFromEditor (ParamIndex::highBandBypass, 1.0);
    frames (1);

    auto& e = *editor;
    expectDimmed ({ &e.lowGainKnob,  &e.lowFreqKnob,   &e.lowBellButton,  &e.lowShelfButton,  &e.lowShelfLed,
                    &e.lowBellLed,   &e.lowBandLabel,  &e.midGainKnob,    &e.midFreqKnob,     &e.midBandLabel,
                    &e.highGainKnob, &e.highFreqKnob,  &e.highBellButton, &e.highShelfButton, &e.highShelfLed,
                    &e.highBellLed,  &e.highBandLabel, &e.eqModelCombo,   &e.modelNextButton, &e.modelPrevButton,
                    &e.eqSatButton },
                  "all bands off");

    // One band back on: the model matters again.
    setFromEditor (ParamIndex::midBandBypass, 0.0);
    // The low and high groups stay dimmed, while the model selector, its two arrow buttons and EQ
    // Sat come back, since a single active band is enough for them.
    frames (1);
    expectDimmed ({ &e.lowGainKnob, &e.lowFreqKnob, &e.lowBellButton, &e.lowShelfButton, &e.lowShelfLed, &e.lowBellLed,
                    &e.lowBandLabel, &e.highGainKnob, &e.highFreqKnob, &e.highBellButton, &e.highShelfButton,
                    &e.highShelfLed, &e.highBellLed, &e.highBandLabel },
                  "mid band on");
}

TEST_F (StatesTest, BypassDimsAllButItselfTheTrimButtonAndTheModeAndQualitySelectors)
{
    setUpLively();
    auto& e = *editor;
    // 33 of the 37 controls are listed. The four left out are the bypass and trim buttons and the
    // mode and quality selectors, which stay at full alpha.
    const std::vector<juce::Component*> bypassed{
        &e.autoGainButton,  &e.outGainSlider,      &e.lowOnButton,       &e.midOnButton,    &e.highOnButton,
        &e.overloadLed,     &e.autoGainLed,        &e.lowGainKnob,       &e.lowFreqKnob,    &e.lowBellButton,
        &e.lowShelfButton,  &e.lowShelfLed,        &e.lowBellLed,        &e.lowBandLabel,   &e.midGainKnob,
        &e.midFreqKnob,     &e.midBandLabel,       &e.highGainKnob,      &e.highFreqKnob,   &e.highBellButton,
        &e.highShelfButton, &e.highShelfLed,       &e.highBellLed,       &e.highBandLabel,  &e.eqModelCombo,
        &e.modelNextButton, &e.modelPrevButton,    &e.eqSatButton,       &e.outDriveSlider, &e.hpFreqKnob,
        &e.outStageCombo,   &e.outStageNextButton, &e.outStagePrevButton
    };

    setFromEditor (ParamIndex::bypass, 1.0);
    frames (1);
    expectDimmed (bypassed, "bypass button");
    // Dimmed controls stay usable.
    EXPECT_TRUE (e.lowGainKnob.isEnabled());

    // The parameter goes back to 0 first, so the dimming that follows can come from the host's
    // bypass alone. Both ways of bypassing must dim the same set.
    setFromEditor (ParamIndex::bypass, 0.0);
    processor->script (DataItem::hostBypassItem, true);
    frames (2);
    expectDimmed (bypassed, "host bypass");
}

TEST_F (StatesTest, EcoDimsEqSatDriveAndTheOutputStage)
{
    setUpLively();
    // Quality 1 is Eco and 2 is Live. The saturating stage from setUpLively() matters here: with a
    // linear one the drive would be dimmed already and would say nothing about Eco.
    setFromEditor (ParamIndex::quality, 1.0);
    frames (1);
    auto& e = *editor;
    expectDimmed ({ &e.eqSatButton, &e.outDriveSlider, &e.outStageCombo, &e.outStageNextButton, &e.outStagePrevButton },
                  "Eco");

    setFromEditor (ParamIndex::quality, 2.0);
    frames (1);
    expectDimmed ({}, "Live");
}

TEST_F (StatesTest, AMonoLayoutDimsTheModeSelectorWithOrWithoutTheBypass)
{
    setUpLively();
    processor->script (DataItem::monoLayoutItem, true);
    frames (2);
    auto& e = *editor;
    expectDimmed ({ &e.modeCombo }, "mono");

    setFromEditor (ParamIndex::bypass, 1.0);
    // Bypass alone leaves the mode selector lit, so the mono layout must still dim it. Two reasons
    // must not multiply either: the alpha stays at 77/255, about 0.3, and does not fall to about
    // 0.09.
    frames (1);
    EXPECT_FLOAT_EQ (e.modeCombo.getAlpha(), dimmed);
}

TEST_F (StatesTest, CaptionsFollowTheirControlsVisibility)
{
    frames (1);
    // Just the drive is hidden, so exactly its own caption has to vanish and the other captions
    // must stay visible.
    editor->outDriveSlider.setVisible (false);
    frames (1);

    for (auto* caption : editor->controlLabels)
        EXPECT_EQ (caption->isVisible(), caption->control != &editor->outDriveSlider) << caption->getText();
}

//==============================================================================
// Pictures for a person to look at: build/tests/snapshots/product_editor_states/

TEST_F (StatesTest, Snapshots)
{
    for (const char* scale : { "1.00", "1.25", "1.50" })
    {
        // The previous scale's pass leaves the output peak at 0.5, so the scripted values are put
        // back before the next editor opens.
        processor->script (DataItem::monoLayoutItem, false);
        processor->script (DataItem::outputPeakItem, 0.0);
        reopen (scale);
        const float s = editor->getUIScale();
        const auto save = [&] (const char* name)
        {
            for (auto* caption : editor->controlLabels)
                EXPECT_EQ (caption->getAlpha(), caption->control->getAlpha()) << name << ": " << caption->getText();

            const auto image = PaintBench::snapshot (*editor);
            EXPECT_TRUE (PaintBench::saveSnapshot (image, "product_editor_states", name, s).existsAsFile());
            return image;
        };

        // The curtain is gone after the third frame.
        setUpLively();
        frames (4);
        save ("lively");

        setFromEditor (ParamIndex::bypass, 1.0);
        frames (1);
        save ("bypassed");
        // No frame is run for this reset on its own; the frame after the band changes takes in
        // both.
        setFromEditor (ParamIndex::bypass, 0.0);

        for (int index : { ParamIndex::lowBandBypass, ParamIndex::midBandBypass, ParamIndex::highBandBypass })
            setFromEditor (index, 1.0);
        frames (1);
        save ("all_bands_off");

        for (int index : { ParamIndex::lowBandBypass, ParamIndex::midBandBypass, ParamIndex::highBandBypass })
            setFromEditor (index, 0.0);
        setFromEditor (ParamIndex::quality, 1.0);
        processor->script (DataItem::monoLayoutItem, true);
        frames (2);
        save ("eco_mono");
        setFromEditor (ParamIndex::quality, 0.0);
        processor->script (DataItem::monoLayoutItem, false);

        // The trim button in the output gain's place, as the hover shows it, with an overload.
        processor->script (DataItem::outputPeakItem, 2.0);
        frames (1);
        // Stands in for the mouse hover, which a test without a window does not get. The slider
        // leaves the editor first, as both share the same place.
        editor->removeChildComponent (&editor->outGainSlider);
        editor->addAndMakeVisible (editor->trimButton);
        save ("trim_overload");
        processor->script (DataItem::outputPeakItem, 0.5);
        frames (1);
        // The swap is repeated after the frame, so the picture shows the trim button whether or
        // not the frame put the slider back.
        editor->removeChildComponent (&editor->outGainSlider);
        editor->addAndMakeVisible (editor->trimButton);
        save ("trim");

        // Both selectors glowing at 0, 0.5 and 1, reached through the frames: EQ Sat and a
        // saturating stage on, their activity a giving the level 0.25 + 0.75 a.
        setFromEditor (ParamIndex::eqSat, 1.0);
        // An activity of -1 marks the case with saturation off. It needs its own case because even
        // activity 0 with saturation on gives 0.25. One third gives 0.25 + 0.75 / 3 = 0.5, and 1
        // gives 1.
        const std::pair<const char*, double> glows[] = { { "glow_0", -1.0 },
                                                         { "glow_0.5", 1.0 / 3.0 },
                                                         { "glow_1", 1.0 } };

        for (auto [name, activity] : glows)
        {
            setFromEditor (ParamIndex::eqSat, activity < 0.0 ? 0.0 : 1.0);
            setFromEditor (ParamIndex::outSatModel, activity < 0.0 ? 0.0 : 2.0);
            processor->script (DataItem::eqSatLevelItem, juce::jmax (0.0, activity));
            processor->script (DataItem::outputStageLevelItem, juce::jmax (0.0, activity));
            // The glow approaches its level over several frames; 60 are enough to bring it within
            // the 0.001 allowed below.
            frames (60);
            EXPECT_NEAR (editor->eqModelGlow, activity < 0.0 ? 0.0 : 0.25 + 0.75 * activity, 1e-3) << name;
            save (name);
        }

        setFromEditor (ParamIndex::eqSat, 0.0);
        setFromEditor (ParamIndex::outSatModel, 2.0);

        processor->script (DataItem::expressionErrorItem, "parse error: unexpected end of the expression");
        frames (2);
        ASSERT_NE (editor->getInfoBanner(), nullptr);
        save ("expression_error");

        // A notice that takes two lines, naming the longest preset name of the widest letter.
        const auto name = juce::String::repeatedString ("W", 32);
        editor->showInfoBanner (juce::Colours::orange,
                                ParamManager::FileResult::changedElsewhere().describe ({}, name, "saved"), {}, 0,
                                false);
        save ("preset_changed_elsewhere");
    }
}
} // namespace kestrune::test
