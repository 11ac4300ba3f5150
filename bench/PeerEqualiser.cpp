/*
 * Filters each channel in place through three biquads in series, with coefficients that
 * prepareToPlay works out from the sample rate and processBlock only applies, so a new rate needs
 * a new prepare.
 */
#include "PeerEqualiser.h"

namespace kestrune
{
PeerEqualiser::PeerEqualiser()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

void PeerEqualiser::prepareToPlay (double sampleRate, int)
{
    const std::array<juce::IIRCoefficients, bandCount> bands{
        juce::IIRCoefficients::makeLowShelf (sampleRate, 100.0, 0.707, juce::Decibels::decibelsToGain (4.0)),
        juce::IIRCoefficients::makePeakFilter (sampleRate, 1000.0, 0.707, juce::Decibels::decibelsToGain (-3.0)),
        juce::IIRCoefficients::makeHighShelf (sampleRate, 8000.0, 0.707, juce::Decibels::decibelsToGain (3.0))
    };

    for (auto& channel : filters)
        for (int b = 0; b < bandCount; ++b)
        {
            channel[(size_t) b].setCoefficients (bands[(size_t) b]);
            // Clears the filter's history, so that a repeated prepare does not ring on with
            // earlier audio.
            channel[(size_t) b].reset();
        }
}

void PeerEqualiser::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // With silent input the recursive filters decay towards denormal numbers, which can be slow to
    // compute and would distort the measured cost.
    const juce::ScopedNoDenormals noDenormals;
    // Channels beyond the second have no filters and pass through unchanged.
    const int channels = juce::jmin (buffer.getNumChannels(), maxChannels);

    for (int c = 0; c < channels; ++c)
        for (auto& filter : filters[(size_t) c])
            filter.processSamples (buffer.getWritePointer (c), buffer.getNumSamples());
}

bool PeerEqualiser::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet(), out = layouts.getMainOutputChannelSet();
    // Nothing here mixes channels, so mono to stereo is refused.
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}
} // namespace kestrune
