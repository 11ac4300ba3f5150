#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace kestrune::test
{
/** A stand-in audio device's fixed answers: two outputs at 48 kHz, one buffer size, no inputs
    and no latency. Tests give it its open, start and thread. */
class StandInAudioDevice : public juce::AudioIODevice
{
public:
    explicit StandInAudioDevice (int bufferSizeToUse)
        : juce::AudioIODevice ("Stand-in", "Stand-in"), bufferSize (bufferSizeToUse)
    {
    }

    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

protected:
    static constexpr double sampleRate = 48000.0;
    const int bufferSize;
};
} // namespace kestrune::test
