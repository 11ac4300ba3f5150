#pragma once

#include "product/plugin/BoundedAudioDevice.h"

#include <chrono>
#include <deque>

namespace kestrune
{
/**
    Tells from the calls a device makes whether it still plays. A device whose sound server
    died or restarted either calls nobody (its thread stuck in i/o or ended) or fails again and
    again without waiting (JUCE's ALSA thread recovering in a loop, a core busy and the server's
    plug-in growing its memory): its thread then stays busy between the calls (PipeWire's
    plug-in preparing its stream again and again), or calls far more often than its rate (a
    driver that fails at once). The CPU time between calls, not the wall time, so a loaded
    machine does not make a device look failing, nor a failing one look fine. Fed a device's
    progress at regular times; pure, so tests feed it times of their own.
*/
class StandaloneDeviceWatch
{
public:
    enum class Verdict
    {
        playing,
        failing, // busy between calls, or far faster than its rate, for seconds (or half a
                 // second, beyond any buffer)
        silent   // calls nobody, for seconds
    };

    using Clock = std::chrono::steady_clock;

    /** Seconds without a call before a device is silent: far beyond a period, and beyond a
        loaded machine's pause. */
    static constexpr auto silentAfter = std::chrono::seconds (4);
    /** How long, and how many times faster than its rate, a failing device goes. */
    static constexpr auto failingFor = std::chrono::seconds (2);
    static constexpr double failingRateFactor = 8.0;
    /** A device handing over this many times its rate fails at once (half a second): one that
        plays cannot go beyond its buffer ahead of its clock, and each second of such a loop
        costs tens of megabytes in PipeWire's plug-in. */
    static constexpr auto runawayFor = std::chrono::milliseconds (500);
    static constexpr double runawayRateFactor = 32.0;
    /** The CPU time a failing device's thread takes between calls, per second of audio it hands
        over; a device that waits for its periods takes next to nothing there. Per second of
        audio, not of wall time: a loaded machine slows a failing thread as much as its audio. */
    static constexpr double failingCpuPerAudioSecond = 0.5;

    /** Starts afresh: a device opened or changed. */
    void reset();

    /** Takes the device's progress at `now` (its sample rate > 0) and says what it does. */
    Verdict look (BoundedAudioDevice::Progress progress, double sampleRate, Clock::time_point now);

private:
    struct Sample
    {
        Clock::time_point time;
        BoundedAudioDevice::Progress progress;
    };

    std::deque<Sample> history;
    Clock::time_point lastCallSeen{};
    bool seenAny = false;
};
} // namespace kestrune
