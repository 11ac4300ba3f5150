#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace kestrune
{
/**
    JUCE's ALSA device type, compiled here from JUCE's own source so that the thread of each device
    it makes can be reached: JUCE's close and destruction of an ALSA device stop its thread with
    `stopThread (6000)`, which kills a thread that waits in a sound library (a stopped or
    restarted server) and aborts the process. A thread told to exit (`signalThreadShouldExit`,
    which never waits) leaves JUCE's loop at its next look, between two library calls, and a
    device whose thread has ended closes without stopping anything.
*/
namespace AlsaDevices
{
/** JUCE's ALSA type of PCMs, under JUCE's name "ALSA" (which saved set-ups name). */
std::unique_ptr<juce::AudioIODeviceType> makeType();

/** The audio thread of a device that type made; null for any other device. Any thread. */
juce::Thread* threadOf (juce::AudioIODevice& device);
} // namespace AlsaDevices
} // namespace kestrune
