/*
 * Lets tests drive the product editor frame by frame with data they choose. ScriptedProcessor
 * answers a data request from its script where one is set and otherwise passes it to the real
 * processor, and it counts peak resets and flushes on the way. ScriptedEditorTest owns the
 * processor and an editor built on it, so the processor must outlive the editor. shownNormalised
 * reads back what the controls display, for comparison with parameter values.
 */
#include "ScriptedProductEditor.h"

namespace kestrune::test
{
ScriptedProcessor::ScriptedProcessor()
{
    // The processor is its own listener, so it also sees the notifications that an editor's
    // actions cause.
    addListener (this);
}

ScriptedProcessor::~ScriptedProcessor()
{
    removeListener (this);
}

juce::var ScriptedProcessor::getDataValue (int index)
{
    if (index < 0 || index >= (int) scripted.size() || !scripted[(size_t) index].has_value())
        return KestruneTemplateAudioProcessor::getDataValue (index);

    // Copied before the reset below, which would otherwise destroy the value being returned.
    const auto value = *scripted[(size_t) index];

    // An expression error is handed out once; the next request goes to the real processor.
    if (index == expressionErrorItem)
        scripted[(size_t) index].reset();

    return value;
}

void ScriptedProcessor::setControlValue (int index, const juce::var& value)
{
    if (index == 0)
    {
        ++peakResets;

        // A scripted peak drops to zero on a reset, as a held peak would. Without a script nothing
        // is set, so the real value stays in view.
        if (scripted[outputPeakItem].has_value())
            scripted[outputPeakItem] = 0.0;
    }

    KestruneTemplateAudioProcessor::setControlValue (index, value);
}

void ScriptedProcessor::flushEditorChangesToHost()
{
    ++flushes;
    KestruneTemplateAudioProcessor::flushEditorChangesToHost();
}

// Gives the normalised value that the controls show for a parameter. -1 lies outside the
// normalised range and so matches no real value.
double shownNormalised (KestruneTemplateAudioProcessorEditor& e, const Parameter& p, int index)
{
    using namespace ParamIndex;
    // Item ids start at 1 and parameter values at 0, so id 1 stands for value 0.
    const auto combo = [&p] (juce::ComboBox& c) { return (double) p.valueToNormalised (c.getSelectedId() - 1); };
    const auto button = [] (juce::Button& b) { return b.getToggleState() ? 1.0 : 0.0; };

    switch (index)
    {
        case lowBandGain:
            return e.lowGainKnob.getValue();
        case lowBandFreq:
            return e.lowFreqKnob.getValue();
        case lowBandShape:
            // Two buttons show one shape, and exactly one of them may be on. If they agree the
            // display contradicts itself and gives -1; otherwise Bell on means 1.
            return e.lowShelfButton.getToggleState() == e.lowBellButton.getToggleState() ? -1.0
                                                                                         : button (e.lowBellButton);
        case midBandGain:
            return e.midGainKnob.getValue();
        case midBandFreq:
            return e.midFreqKnob.getValue();
        case highBandGain:
            return e.highGainKnob.getValue();
        case highBandFreq:
            return e.highFreqKnob.getValue();
        case highBandShape:
            return e.highShelfButton.getToggleState() == e.highBellButton.getToggleState() ? -1.0
                                                                                           : button (e.highBellButton);
        case eqModel:
            return combo (e.eqModelCombo);
        case eqSat:
            return button (e.eqSatButton);
        case hpFreq:
            return e.hpFreqKnob.getValue();
        case outSatModel:
            return combo (e.outStageCombo);
        case outSatDrive:
            return e.outDriveSlider.getValue();
        case outGain:
            return e.outGainSlider.getValue();
        case bypass:
            return button (e.bypassButton);
        case mode:
            return combo (e.modeCombo);
        case lowBandBypass:
            // The toggle state is taken as the bypass value without inverting it, whatever the
            // button's name suggests.
            return button (e.lowOnButton);
        case midBandBypass:
            return button (e.midOnButton);
        case highBandBypass:
            return button (e.highOnButton);
        case autoGain:
            return button (e.autoGainButton);
        case quality:
            return combo (e.qualityCombo);
        default:
            return -1.0;
    }
}

//==============================================================================
void ScriptedEditorTest::SetUp()
{
    processor = std::make_unique<ScriptedProcessor>();
    editor = std::make_unique<Editor> (*processor);
}

void ScriptedEditorTest::TearDown()
{
    // The editor refers to the processor, so it has to go first.
    editor.reset();
    processor.reset();
}

void ScriptedEditorTest::setFromHost (int index, float normalised)
{
    // Takes a normalised value and sets it on the host's parameter, bypassing the editor's path.
    processor->getHostParameter (index)->setValue (normalised);
}

void ScriptedEditorTest::setFromEditor (int index, double value)
{
    // Takes a plain value, unlike setFromHost, and converts it before sending it along the
    // editor's path.
    processor->setParameterFromEditor (index, param (index).valueToNormalised (value));
}

void ScriptedEditorTest::frames (int count)
{
    // Runs the frame updates directly, so no timer or message loop is needed and the count is
    // exact.
    for (int i = 0; i < count; ++i)
        editor->frameUpdate();
}

void ScriptedEditorTest::reopen (const char* scale)
{
    // The old editor is closed before the scale is stored, so only the new one opens with the
    // changed setting.
    editor.reset();
    processor->stateController.setSharedSetting ("ui_scale", "scale", scale);
    editor = std::make_unique<Editor> (*processor);
}

void ScriptedEditorTest::click (juce::Button& button)
{
    // A toggling button has changed state by the time its listener hears of a click. The flip is
    // silent, so the handler runs just once, through the direct call below.
    if (button.getClickingTogglesState())
        button.setToggleState (!button.getToggleState(), juce::dontSendNotification);

    editor->buttonClicked (&button);
}
} // namespace kestrune::test
