#include "ScriptedProductEditor.h"

namespace kestrune::test
{
ScriptedProcessor::ScriptedProcessor()
{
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

    const auto value = *scripted[(size_t) index];

    if (index == expressionErrorItem)
        scripted[(size_t) index].reset();

    return value;
}

void ScriptedProcessor::setControlValue (int index, const juce::var& value)
{
    if (index == 0)
    {
        ++peakResets;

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

//==============================================================================
void ScriptedEditorTest::SetUp()
{
    processor = std::make_unique<ScriptedProcessor>();
    editor = std::make_unique<Editor> (*processor);
}

void ScriptedEditorTest::TearDown()
{
    editor.reset();
    processor.reset();
}

void ScriptedEditorTest::setFromHost (int index, float normalised)
{
    processor->getHostParameter (index)->setValue (normalised);
}

void ScriptedEditorTest::setFromEditor (int index, double value)
{
    processor->setParameterFromEditor (index, param (index).valueToNormalised (value));
}

void ScriptedEditorTest::frames (int count)
{
    for (int i = 0; i < count; ++i)
        editor->frameUpdate();
}

void ScriptedEditorTest::click (juce::Button& button)
{
    if (button.getClickingTogglesState())
        button.setToggleState (!button.getToggleState(), juce::dontSendNotification);

    editor->buttonClicked (&button);
}
} // namespace kestrune::test
