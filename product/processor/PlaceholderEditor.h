#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The window the processor opens until the product's own editor exists: the product name on a
    plain background. */
class PlaceholderEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 420;
    static constexpr int defaultHeight = 160;

    explicit PlaceholderEditor (juce::AudioProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderEditor)
};
