#pragma once

#include "product/plugin/standalone/BoundedAudioDevice.h"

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
    /** A device whose calls come with an xrun (ALSA's recovery) on half of them or more while it
        hands over more than this many times its rate, for the failing span, fails: one that plays
        xruns only when late, and can never get a second ahead of its clock. JUCE's ALSA thread
        recovering in a loop on a core other programs keep busy does so at any speed the machine
        gives it, where it stays under the factors and the CPU share above. */
    static constexpr double xrunsPerCallFailing = 0.5;
    static constexpr double xrunningRateFactor = 1.5;
    /** A look that finds no more than this many times the wall time handed over finds the
        device at its rate; a burst beyond the time none played at its rate by more than the
        margin (far beyond a buffer) is no catching up. */
    static constexpr double catchUpTolerance = 1.5;
    static constexpr double catchUpMarginSeconds = 1.0;

    /** Starts afresh: a device opened or changed. What the devices before it were seen doing
        (since when none played at its rate) is kept: a server that continues after a stop may
        drive the next device through the periods it missed. */
    void reset();

    /** Why the last verdict was failing, for the log. */
    const char* whyFailing() const noexcept { return failingBecause; }

    /** Takes the device's progress at `now` (its sample rate > 0) and says what it does. A
        progress of another run than the last is a device opened or changed, as after reset(). */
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

    // A server that was stopped and continues may drive its streams through every period it
    // missed as fast as it can (PipeWire's timer-driven sinks do): a burst of at most the audio
    // of the time no device played at its rate, not a device that fails. Only audio beyond that
    // counts against the rate; a device that runs away while it played at its rate just before
    // has next to nothing to spend.
    Clock::time_point playedAtRate{}; // the last look at which a device called at its rate
    Clock::time_point burstSince{};   // the first look of the burst under way, if any
    double burstAudioSeconds = 0.0;   // what the burst handed over beyond the wall time
    bool seenEver = false;
    const char* failingBecause = "";
};
} // namespace kestrune
