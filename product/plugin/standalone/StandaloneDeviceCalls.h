#pragma once

#include <chrono>
#include <functional>

namespace kestrune
{
/**
    Runs the Standalone's calls into its audio device (a scan, a device made, opened, closed or
    destroyed) on a thread of their own, "Audio device", and waits for each at most a bound: a
    sound server that hangs (stopped, or a FIFO nobody reads) makes such a call wait without end,
    and the thread that waits for it serves the window and the quit.

    A call that does not return in time is left to its thread, which ends when the call returns
    (or with the process), and nothing is ever killed under it. While it runs, every further call
    is refused at once: the device does not answer, and one thread at most is left waiting on it.
    Once it returns (the server answered late), what its caller left to do then (a device made or
    opened meanwhile, retired) is done on the message thread (`finishLateReturns`). Message
    thread.
*/
namespace StandaloneDeviceCalls
{
/** The bound of every call: well above a healthy device's open (the first period's callback),
    low enough that a quit asked for meanwhile still ends within a few seconds. */
inline constexpr std::chrono::milliseconds defaultBound{ 2500 };

/** Runs `call` on its own thread; true when it returned within `bound`, false when it was
    refused or left running. What `call` uses must outlive it when it is left: the caller then
    never frees it, and `afterLateReturn` (when given) runs once the call returned after all. */
bool run (std::function<void()> call, std::chrono::milliseconds bound = defaultBound,
          std::function<void()> afterLateReturn = nullptr);

/** Whether the last call was left running (neither returned in time nor refused). */
bool wasLastCallLeft();

/** Runs what the calls left running that have returned since left to do, and says whether any
    such call returned since the last look. Message thread. */
bool finishLateReturns();

/** Whether a call left running has not returned yet. Any thread. */
bool isAnyLeft();

/** Whether the last call did not return in time (or was refused). */
bool didLastCallFail();

/** Notes that a device was left to the process's end (its thread perhaps stuck in i/o). */
void noteDeviceLeft();

/** Whether a call or a device was left, or a device retired is not destroyed yet (or a call that
    returned late is not finished yet):
    what JUCE frees at the end (its ALSA type's global configuration, the device manager) may
    then still be in use. Any thread. */
bool isAnythingLeft();
} // namespace StandaloneDeviceCalls
} // namespace kestrune
