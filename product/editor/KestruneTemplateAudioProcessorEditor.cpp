#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

#include "product/editor/ProductEditorFactory.h"

KestruneTemplateAudioProcessorEditor::KestruneTemplateAudioProcessorEditor (KestruneAudioProcessor& p)
    : KestruneEditor (p)
{
    contentWidth = 400;
    contentHeight = 300;
    setUIScale (uiScale);
    frameUpdate();
}

KestruneTemplateAudioProcessorEditor::~KestruneTemplateAudioProcessorEditor() = default;

juce::AudioProcessorEditor* createProductEditor (KestruneAudioProcessor& processor)
{
    return new KestruneTemplateAudioProcessorEditor (processor);
}
