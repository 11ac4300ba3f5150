#pragma once

#include "product/plugin/standalone/BoundedAudioDevice.h"

#include <chrono>
#include <cstdint>
#include <deque>

namespace kestrune
{
/**
    Tells from what a device hands over, and what its thread did, whether it still plays. A
    device that plays hands over audio no faster than its server's clock, whatever CPU the
    machine leaves it; a machine that stalls only makes it late, and what it then catches up
    never takes it beyond the time that passed. So a device is dropped only when it plainly runs
    away: it handed over more audio in all than the time since it was first seen (audio faster
    than real time, which no stall can fake), or its thread spun, in the CPU time it really ran,
    without handing over a fraction of that time in audio (a loop with no server behind it). A thread
    starved by the machine runs little, so it is judged by its own CPU time, never by the wall
    clock. One that calls nobody while it sleeps (waiting on its server) is silent; one that is
    starved or in the kernel's i/o is only late. Fed at regular times; pure, so tests feed it
    times of their own.
*/
class StandaloneDeviceWatch
{
public:
    enum class Verdict
    {
        playing,
        failing, // runs away: ahead of real time, or spinning without audio
        silent   // calls nobody while its thread waits, for seconds
    };

    using Clock = std::chrono::steady_clock;

    /** What the system tells of the device's thread (its CPU time so far, whether it sleeps). */
    struct ThreadSeen
    {
        bool known = false;         // false: no thread seen yet, or it has ended
        std::uint64_t cpuNanos = 0; // the CPU time it ran so far
        bool sleeping = true;       // waits (on its server), neither runnable nor in i/o
    };

    /** Seconds without a call, while its thread sleeps, before a device is silent. Each look
        adds at most `silentStepAtMost`, so a stall of the machine (or of this thread) between
        two looks does not count whole. */
    static constexpr auto silentAfter = std::chrono::seconds (4);
    static constexpr auto silentStepAtMost = std::chrono::milliseconds (500);
    /** How far a device may hand over audio ahead of the time since it was first seen: far
        beyond any buffer. */
    static constexpr double aheadMarginSeconds = 2.0;
    /** The clock of a sound card may run faster than the system's by this share (cards keep
        within a tenth of it): never taken for running away. */
    static constexpr double clockDrift = 0.001;
    /** What the devices owe is no credit for a device that fails on most calls: one that hands
        over more than this many times its rate over the last `xrunningSpan`, with an xrun (ALSA's
        recovery) on half its calls or more, runs away. A device that plays xruns only when it is
        late, and a server catching up what a stall missed drives it without xruns; JUCE's ALSA
        thread recovering in a loop (its server killed) xruns on every call at any speed. */
    static constexpr double xrunningRateFactor = 1.5;
    static constexpr double xrunsPerCallFailing = 0.5;
    static constexpr auto xrunningSpan = std::chrono::seconds (2);
    /** The CPU time the thread must have run outside its calls before it is judged spinning: in
        its own time, so a starved thread takes as long as the machine makes it. */
    static constexpr double spinningCpuSeconds = 0.5;
    /** Seconds of audio per second its thread ran outside its calls below which it spins: a
        device with a server behind it waits far longer than it runs, and even recovering from
        an xrun on each call it hands over more than it runs. */
    static constexpr double spinningAudioPerCpuSecond = 0.25;
    /** How far back a spin is looked for: a thread that ran less than the above in this time
        costs next to nothing. */
    static constexpr auto spinLookBack = std::chrono::seconds (60);
    /** A device that hands over at least this share of the wall time plays at its rate, whatever
        its thread costs. */
    static constexpr double atItsRate = 0.9;

    /** A device opened or changed: its counts are seen afresh. What the devices before it left
        owing (the time none played) is kept: a server that continues after a stop may drive the
        next device through the periods it missed; what one ran ahead is not. */
    void reset();

    /** Why the last verdict was failing, for the log and the title. */
    const char* whyFailing() const noexcept { return failingBecause; }

    /** Takes the device's progress and its thread at `now` (its sample rate > 0) and says what
        it does. A progress of another run, or another thread, is a device opened or changed, as
        after reset(). */
    Verdict look (BoundedAudioDevice::Progress progress, ThreadSeen thread, double sampleRate, Clock::time_point now);

private:
    struct Sample
    {
        Clock::time_point time;
        std::uint64_t samples = 0, calls = 0, xruns = 0;
        std::uint64_t cpuOutsideCalls = 0; // 0 while its thread is not known
        bool threadKnown = false;
    };

    std::deque<Sample> history;
    BoundedAudioDevice::Progress last;
    bool seenAny = false;
    Clock::duration silentFor{};

    // Wall time passed, less the audio handed over, since the first look at any device: what
    // the devices owe (a stall, a stop, a device late); below zero, they ran ahead.
    bool ledgerStarted = false;
    Clock::time_point ledgerSince{}, lastLook{};
    double owedSeconds = 0.0;
    const char* failingBecause = "";
};
} // namespace kestrune
