#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kestrune
{
class KestruneAudioProcessor;

/**
    The play head the processor shows its product: the host's play head, with transport control
    where the host offers it (REAPER, through its extension API). One per processor; the host's
    play head behind it is swapped atomically, since JUCE's own player sets it on every block.
*/
class KestruneAudioPlayHead : public juce::AudioPlayHead
{
public:
    explicit KestruneAudioPlayHead (const KestruneAudioProcessor& owner) noexcept : owner (owner) {}

    void setHostPlayHead (juce::AudioPlayHead* newHostPlayHead) noexcept { host = newHostPlayHead; }

    /** The host's answer; none without a host play head. */
    juce::Optional<PositionInfo> getPosition() const override;
    bool canControlTransport() override;
    void transportPlay (bool shouldStartPlaying) override;
    void transportRecord (bool shouldStartRecording) override;
    void transportRewind() override;
    /** Moves the host's edit cursor to seconds. */
    virtual void transportSetPosition (double seconds);

private:
    const KestruneAudioProcessor& owner;
    std::atomic<juce::AudioPlayHead*> host{ nullptr };
};
} // namespace kestrune
