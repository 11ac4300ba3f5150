#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** A WAV file written whole: samples go to a temporary file beside the target, which takes the
    target's place only on commit; destroyed without a commit, it leaves nothing behind. */
class WavFileOutput
{
public:
    /** Opens the temporary file; the error says why it cannot be written. bitsPerSample 32
        writes IEEE float samples. */
    juce::Result open (const juce::File& target, double sampleRate, int numChannels, int bitsPerSample);

    /** Appends numSamples of buffer from start; the error names the file. */
    juce::Result write (const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    /** Closes the file and moves it over the target. */
    juce::Result commit();

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
