#pragma once

#include "product/plugin/standalone/DeviceCallbackCounter.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>

namespace kestrune
{
/**
    Closes the Standalone's audio device at its end without racing the device's own thread and
    without waiting on a device that does not answer.

    JUCE's ALSA device closes its PCM handles under its audio thread when that thread does not
    stop within 400 ms (stuck in a read or a write: a sound server killed or stopped, an
    interface unplugged), and the thread then runs on in freed memory; closing a handle of a
    stopped JACK server never returns. So the device is closed only while it is seen calling its
    manager (its thread then goes round its loop and stops on request within a period; a thread
    that only wakes inside a driver's wait does not), and the close itself is given a few
    seconds; otherwise the device is left open for the process's end.
*/
namespace StandaloneDeviceClose
{
/** Closes the manager's device; true when it is closed (or none was open), false when it was
    left open: the caller must then end the process without destroying the manager. `callbacks`
    is one of the manager's callbacks. Message thread, with nothing else using the manager
    meanwhile; returns within a few seconds. */
bool closeOrLeave (juce::AudioDeviceManager& manager, const DeviceCallbackCounter& callbacks);

/** Whether an open device still calls back (`calls` moves within two of its periods and a
    scheduling delay, a second at most): its thread then goes round its loop and stops on
    request within a period. Waits that long at most. */
bool isCalling (juce::AudioIODevice& device, const std::function<std::uint64_t()>& calls);
} // namespace StandaloneDeviceClose
} // namespace kestrune
