#pragma once

namespace juce
{
class AudioProcessorEditor;
}
namespace kestrune
{
class KestruneAudioProcessor;

/** The product's editor for processor, owned by the caller (the host wrapper). The processor's
    createEditor calls it; it keeps the processor's code free of any editor header. */
juce::AudioProcessorEditor* createProductEditor (KestruneAudioProcessor& processor);
} // namespace kestrune
