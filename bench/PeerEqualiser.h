#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace kestrune
{
/**
    The idle benchmark's reference: a small equaliser as many plug-ins are, with no thread and
    no timer of its own. Three fixed biquads per channel (a low shelf at 100 Hz, a bell at 1 kHz,
    a high shelf at 8 kHz), stereo or mono, no parameters, no editor.

        PeerEqualiser peer;
        peer.setRateAndBufferSizeDetails (48000.0, 512);
        peer.prepareToPlay (48000.0, 512);
        peer.processBlock (buffer, midi); // audio thread
*/
class PeerEqualiser : public juce::AudioProcessor
{
public:
    PeerEqualiser();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    /** Audio thread: allocates nothing. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    const juce::String getName() const override { return "Peer EQ"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    static constexpr int bandCount = 3;
    static constexpr int maxChannels = 2;
    std::array<std::array<juce::IIRFilter, bandCount>, maxChannels> filters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeerEqualiser)
};
} // namespace kestrune
