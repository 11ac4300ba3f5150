/*
 * Silences the output buffers on each device callback, then bumps an atomic count that another
 * thread can poll.
 */
#include "product/plugin/standalone/DeviceCallbackCounter.h"

#include <algorithm>

namespace kestrune
{
void DeviceCallbackCounter::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                              int numOutputChannels, int numSamples,
                                                              const juce::AudioIODeviceCallbackContext&) noexcept
{
    // Null channels are skipped; a negative numSamples becomes 0, so the fill's end never precedes
    // its start.
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (auto* samples = outputChannelData[channel])
            std::fill (samples, samples + std::max (numSamples, 0), 0.0f);

    // Relaxed suffices: the count publishes no other data.
    calls.fetch_add (1, std::memory_order_relaxed);
}
} // namespace kestrune
