#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <memory>

namespace kestrune
{
/**
    The audio devices the Standalone no longer uses (dropped, replaced, or opened too late), held
    until their threads have ended and then destroyed, one at a time, on a thread of their own
    ("Device close"): a device is never closed or destroyed while its thread may run, since JUCE's
    close of an ALSA device kills a thread that waits in a sound library, and a device left
    running plays into nothing, holds its stream and, once its server restarted, recovers in a
    loop without waiting. So each thread is told to exit as its device comes here, without
    waiting: it ends at its next look between two library calls, and one that waits in a
    library has that wait broken (`setWaitBreaker`), since a stream its server no longer drives
    may wait without end. A destruction that waits
    on a server holds the next ones back. Message thread, but for the counts.
*/
namespace StandaloneRetiredDevices
{
/** Takes `device`, and the callback its thread calls (which must outlive that thread), and tells
    `thread` (the device's own; null when it has none; `threadId` its kernel id, 0 when not known)
    to exit. */
void retire (std::unique_ptr<juce::AudioIODevice> device, std::unique_ptr<juce::AudioIODeviceCallback> callback,
             juce::Thread* thread, int threadId = 0);

/** Breaks the thread of a device held out of a wait in its sound library that may never end by
    itself (a stream its server no longer drives), so that it sees it should exit. */
using WaitBreaker = void (*) (juce::AudioIODevice& device, int threadId);

/** Set by the type whose devices come here; called for each device held whose thread still runs,
    at each `reap`, until it ended. */
void setWaitBreaker (WaitBreaker breaker);

/** Starts destroying the next device whose thread has ended, when no destruction runs, and breaks
    the waits of those whose thread still runs. Called at regular times. */
void reap();

/** How many devices were retired so far: a mark for `isAnyWaitingSince`. */
std::uint64_t retiredSoFar();

/** Whether a device retired since `mark` still has its thread running: a device that may wait on
    its server, while which the retry opens nothing (StandaloneDeviceRetry). */
bool isAnyWaitingSince (std::uint64_t mark);

/** Whether a device held still has its thread running, or a destruction runs. */
bool isAnyWaiting();

/** Whether as many devices as a new one may wait beside still have their threads running (the
    one that played and one chosen while its server hangs): a device opened now on that server
    might wait too, one more with every choice. One that has waited a minute (on a server that
    ended under it, it may never wake) no longer counts. */
bool isAnyOpenWaiting();

/** Devices held or being destroyed. Any thread. */
int count();

/** Whether a device is held or being destroyed: it may still use what JUCE frees at the end (its
    ALSA type's global configuration). Any thread. */
bool isAnyLeft();
} // namespace StandaloneRetiredDevices
} // namespace kestrune
