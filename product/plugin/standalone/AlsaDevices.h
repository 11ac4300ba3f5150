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

/** Breaks the thread of a device that type made, given up and told to exit, out of a wait in
    ALSA's library: a blocking read or write of a stream its server no longer drives (PipeWire's
    plug-in after a change of the graph's quantum) waits without end. Its PCMs are put in abort
    mode, in which ALSA gives up a wait that a signal interrupts, and the thread `threadId` (its
    kernel id; 0 when not known) is sent one, whose handler does nothing; JUCE's loop then sees
    it should exit. Called again until the thread ended: a signal that came between two waits
    breaks none. A device on ALSA's jack plug-in is left waiting: once out, it would be closed,
    and libjack crashes closing a client whose server died. Message thread. */
void breakWaits (juce::AudioIODevice& device, int threadId);
} // namespace AlsaDevices
} // namespace kestrune
