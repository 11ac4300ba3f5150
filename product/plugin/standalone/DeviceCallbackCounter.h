#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>

namespace kestrune
{
/**
    Counts the calls an audio device makes to its device manager: added to the manager beside
    the player, it tells whether the device's thread is still going round its loop (a thread
    stuck in a read or a write, or waiting inside a driver, calls nobody).

    The manager hands every callback after the first a buffer of its own and adds it into what
    is heard, so this one fills its buffer with silence: what is heard stays the player's.
*/
class DeviceCallbackCounter final : public juce::AudioIODeviceCallback
{
public:
    /** Calls so far. Any thread. */
    std::uint64_t count() const noexcept { return calls.load (std::memory_order_relaxed); }

    /** Audio thread: silence out, one more call. */
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) noexcept override;

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

private:
    std::atomic<std::uint64_t> calls{ 0 };
};
} // namespace kestrune
