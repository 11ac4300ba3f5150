// The product editor's frame update, control handling and control states.

#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

void KestruneTemplateAudioProcessorEditor::frameUpdate()
{
    KestruneEditor::frameUpdate();
}

void KestruneTemplateAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    KestruneEditor::buttonClicked (button);
}

void KestruneTemplateAudioProcessorEditor::comboBoxChanged (juce::ComboBox* comboBox)
{
    KestruneEditor::comboBoxChanged (comboBox);
}

void KestruneTemplateAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    KestruneEditor::actionListenerCallback (message);
}

void KestruneTemplateAudioProcessorEditor::updateControlStates() {}

void KestruneTemplateAudioProcessorEditor::showOutGainSlider()
{
    removeChildComponent (&trimButton);
    outGainSlider.setVisible (true);
    addChildComponent (outGainSlider, -1);
    trimCountdown = 3;
    trimBlocked = false;
}
