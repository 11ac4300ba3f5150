/*
 * Paints the processor's name in white, centred on a dark fill, and asks the processor for that
 * name again on each repaint.
 */
#include "product/processor/PlaceholderEditor.h"

PlaceholderEditor::PlaceholderEditor (juce::AudioProcessor& processor) : juce::AudioProcessorEditor (processor)
{
    setName (processor.getName());
    setSize (defaultWidth, defaultHeight);
}

void PlaceholderEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202326));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (24.0f));
    g.drawText (processor.getName(), getLocalBounds(), juce::Justification::centred, true);
}
