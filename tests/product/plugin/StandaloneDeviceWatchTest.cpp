#include "product/plugin/standalone/StandaloneDeviceWatch.h"
#include "product/plugin/standalone/StandaloneThreadStat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace kestrune
{
namespace
{
using Verdict = StandaloneDeviceWatch::Verdict;

constexpr double rate = 48000.0;
constexpr int period = 480;

/** A stretch of a device's life, fed to the watch every 250 ms of the test's own clock. */
struct Phase
{
    double seconds;
    double audioPerSecond;     // seconds of audio handed over per second of wall time
    double threadCpuShare;     // the share of a core its thread ran outside its calls
    bool sleeping = true;      // its thread seen waiting (on its server) rather than runnable
    bool watched = true;       // false: the whole machine stalls, the watch too (no look)
    double xrunsPerCall = 0.0; // ALSA's recoveries its calls came with
};

struct WatchCase
{
    const char* name;
    std::vector<Phase> phases;
    Verdict verdict; // the worst verdict seen, failing above silent above playing
};

void PrintTo (const WatchCase& watchCase, std::ostream* stream)
{
    *stream << watchCase.name;
}

int rank (Verdict verdict)
{
    return verdict == Verdict::failing ? 2 : verdict == Verdict::silent ? 1 : 0;
}

class StandaloneDeviceWatchTest : public ::testing::TestWithParam<WatchCase>
{
};

TEST_P (StandaloneDeviceWatchTest, DropsOnlyADeviceThatRunsAway)
{
    StandaloneDeviceWatch watch;
    auto now = StandaloneDeviceWatch::Clock::time_point{} + std::chrono::hours (1);
    BoundedAudioDevice::Progress progress{ 0, 0, 0, 1, 1234 };
    std::uint64_t threadCpu = 0;
    double audioOwed = 0.0;
    auto worst = Verdict::playing;
    const auto tick = std::chrono::milliseconds (250);

    for (const auto& phase : GetParam().phases)
    {
        const auto ticks = (int) (phase.seconds * 4.0 + 0.5);

        if (!phase.watched)
        {
            // Nothing runs: neither the device's thread nor the watch.
            now += std::chrono::milliseconds ((int) (phase.seconds * 1000.0));
            continue;
        }

        for (int i = 0; i < ticks; ++i)
        {
            now += tick;
            audioOwed += phase.audioPerSecond * 0.25 * rate;
            const auto samples = (std::uint64_t) audioOwed;
            audioOwed -= (double) samples;
            progress.samples += samples;
            const auto calls = (samples + period - 1) / period;
            progress.calls += calls;
            progress.xruns += (std::uint64_t) (phase.xrunsPerCall * (double) calls);
            // Its calls themselves cost a little: the watch must not count them as the driver's.
            progress.cpuNanosInsideCalls += samples * 100;
            threadCpu += samples * 100 + (std::uint64_t) (phase.threadCpuShare * 250.0e6);

            const StandaloneDeviceWatch::ThreadSeen thread{ true, threadCpu, phase.sleeping };
            const auto verdict = watch.look (progress, thread, rate, now);

            if (rank (verdict) > rank (worst))
                worst = verdict;
        }
    }

    EXPECT_EQ (worst, GetParam().verdict) << watch.whyFailing();
}

INSTANTIATE_TEST_SUITE_P (
    Devices, StandaloneDeviceWatchTest,
    ::testing::Values (
        WatchCase{ "AtItsRate", { { 60, 1.0, 0.01 } }, Verdict::playing },
        // The machine leaves its thread next to nothing: it runs little, and delivers.
        WatchCase{ "StarvedButAtItsRate", { { 120, 1.0, 0.0005, false } }, Verdict::playing },
        // Recovering from xruns on every call costs it most of a core; it hands over at its
        // rate all the same.
        WatchCase{ "AtItsRateWhateverItsThreadCosts", { { 30, 1.0, 0.95, false } }, Verdict::playing },
        WatchCase{ "LateOnALoadedMachine", { { 60, 0.25, 0.002, false } }, Verdict::playing },
        // A loop inside the driver with no server behind it, on a core it shares.
        WatchCase{ "SpinningWithoutAudio", { { 5, 1.0, 0.01 }, { 10, 0.0, 0.3, false } }, Verdict::failing },
        WatchCase{ "SpinningOnAStarvedCore", { { 5, 1.0, 0.01 }, { 60, 0.0, 0.02, false } }, Verdict::failing },
        WatchCase{ "HandingOverLessThanItRuns", { { 30, 0.02, 0.25, false } }, Verdict::failing },
        // Recovering from an xrun on each call on a core it shares, late: it runs much of the time
        // and still hands over more audio than that.
        WatchCase{ "RecoveringOnEachCallWhenStarved", { { 60, 0.6, 0.45, false } }, Verdict::playing },
        // Faster than real time, measured against all the time that passed.
        WatchCase{ "AheadOfRealTime", { { 10, 1.5, 0.02 } }, Verdict::failing },
        WatchCase{ "RunningAway", { { 1, 100.0, 0.05 } }, Verdict::failing },
        WatchCase{ "ABurstAfterPlayingAtItsRate", { { 5, 1.0, 0.01 }, { 1, 20.0, 0.3, false } }, Verdict::failing },
        WatchCase{ "ABurstWithinTheMargin",
                   { { 5, 1.0, 0.01 }, { 0.25, 8.0, 0.3, false }, { 5, 1.0, 0.01 } },
                   Verdict::playing },
        // The whole machine stalls two minutes, then the server catches up what it missed.
        WatchCase{ "ALongStallThenCatchUp",
                   { { 5, 1.0, 0.01 }, { 120, 0.0, 0.0, false, false }, { 10, 13.0, 0.3, false }, { 20, 1.0, 0.01 } },
                   Verdict::playing },
        // The device's thread starved or in the kernel's i/o for a minute while the watch runs:
        // not silent, and what it then catches up is no runaway.
        WatchCase{ "StarvedAMinuteThenCatchUp",
                   { { 5, 1.0, 0.01 }, { 60, 0.0, 0.0, false }, { 10, 7.0, 0.3, false }, { 20, 1.0, 0.01 } },
                   Verdict::playing },
        // Late on a loaded machine, an xrun with each call: it plays, late.
        WatchCase{ "LateWithAnXrunOnEachCall", { { 60, 0.75, 0.01, false, true, 1.0 } }, Verdict::playing },
        WatchCase{ "CatchingUpAfterAStallAndAnXrun",
                   { { 5, 1.0, 0.01 }, { 60, 0.0, 0.0, false, false }, { 10, 7.0, 0.3, false, true, 0.01 } },
                   Verdict::playing },
        // Its server stopped a minute (it waits, silent), then killed: JUCE's thread recovers in a
        // loop, failing on every call, a few times faster than its rate on a core it shares. What
        // the stop left owing is no credit for that.
        WatchCase{ "RecoveringInALoopAfterAStop",
                   { { 5, 1.0, 0.01 }, { 60, 0.0, 0.0 }, { 5, 2.0, 0.4, false, true, 2.0 } },
                   Verdict::failing },
        WatchCase{ "PausedAMoment", { { 5, 1.0, 0.01 }, { 3, 0.0, 0.0 } }, Verdict::playing },
        WatchCase{ "WaitingOnItsServer", { { 5, 1.0, 0.01 }, { 5, 0.0, 0.0 } }, Verdict::silent }),
    [] (const auto& info) { return std::string (info.param.name); });

// A server stopped for a while and continued may drive a new device through every period it
// missed as fast as it can: a burst of the stop's audio is a catch-up, and the device plays; the
// same burst from a device that played at its rate a moment before runs away.
TEST (StandaloneDeviceWatchCatchUpTest, ABurstOfTheAudioAStopMissedIsNoFailure)
{
    for (const bool afterAStop : { true, false })
    {
        StandaloneDeviceWatch watch;
        auto now = StandaloneDeviceWatch::Clock::time_point{} + std::chrono::hours (1);
        BoundedAudioDevice::Progress progress{ 0, 0, 0, 1, 1234 };
        const auto tick = [&] (double seconds, double audioSeconds)
        {
            now += std::chrono::milliseconds ((int) (seconds * 1000.0));
            progress.samples += (std::uint64_t) (audioSeconds * rate);
            progress.calls += audioSeconds > 0.0 ? (std::uint64_t) (audioSeconds * rate / period) : 0;
            return watch.look (progress, {}, rate, now);
        };

        for (int i = 0; i < 8; ++i)
            tick (0.25, 0.25);

        if (afterAStop)
        {
            for (int i = 0; i < 80; ++i)
                tick (0.25, 0.0);

            // The device that waited is given up and another opened, as the Standalone does.
            watch.reset();
            progress = { 0, 0, 0, 2, 5678 };
            tick (0.25, 0.0);
        }

        auto verdict = Verdict::playing;

        // 20 s of audio within 1 s, then at its rate.
        for (int i = 0; i < 4; ++i)
            if (const auto v = tick (0.25, 5.0); v != Verdict::playing)
                verdict = v;

        for (int i = 0; i < 12; ++i)
            if (const auto v = tick (0.25, 0.25); v != Verdict::playing)
                verdict = v;

        EXPECT_EQ (verdict, afterAStop ? Verdict::playing : Verdict::failing)
            << (afterAStop ? "after a stop" : "while it played");
    }
}

// A device that ran away is dropped, and the one opened next plays at its rate: what the first
// ran ahead went with it (before, the next was dropped at its first look).
TEST (StandaloneDeviceWatchRunTest, ADeviceOpenedAfterARunawayPlays)
{
    StandaloneDeviceWatch watch;
    auto now = StandaloneDeviceWatch::Clock::time_point{} + std::chrono::hours (1);
    BoundedAudioDevice::Progress progress{ 0, 0, 0, 1, 1234 };
    const auto tick = [&] (double audioSeconds)
    {
        now += std::chrono::milliseconds (250);
        progress.samples += (std::uint64_t) (audioSeconds * rate);
        progress.calls += (std::uint64_t) (audioSeconds * rate / period);
        return watch.look (progress, { true, 0, true }, rate, now);
    };

    for (int i = 0; i < 8; ++i)
        tick (0.25);

    EXPECT_EQ (tick (10.0), Verdict::failing);

    // Dropped, and another opened at once, as the Standalone does.
    progress = { 0, 0, 0, 2, 5678 };
    auto verdict = Verdict::playing;

    for (int i = 0; i < 40; ++i)
        if (const auto v = tick (0.25); v != Verdict::playing)
            verdict = v;

    EXPECT_EQ (verdict, Verdict::playing);
}

// The Standalone's device may take up an open that returned late, or JUCE may make the next
// device where the last was destroyed, or open it again on a new thread: the counts start again
// from nothing (before: read against the old counts, they wrapped round to a vast burst and a
// device that played was dropped as a runaway).
TEST (StandaloneDeviceWatchRunTest, CountsThatStartAgainAreADeviceOpenedAfresh)
{
    for (const bool newRun : { true, false })
    {
        StandaloneDeviceWatch watch;
        auto now = StandaloneDeviceWatch::Clock::time_point{} + std::chrono::hours (1);
        BoundedAudioDevice::Progress progress{ 0, 0, 0, 1, 1234 };
        std::uint64_t threadCpu = 0;
        auto verdict = Verdict::playing;

        for (int tick = 0; tick < 40; ++tick)
        {
            if (tick == 20)
            {
                progress = { 0, 0, 0, newRun ? 2u : 1u, newRun ? 1234 : 4321 };
                threadCpu = 0;
            }

            if (const auto v = watch.look (progress, { true, threadCpu, true }, rate, now); v != Verdict::playing)
                verdict = v;

            progress.samples += 12000;
            progress.calls += 25;
            threadCpu += 1000000;
            now += std::chrono::milliseconds (250);
        }

        EXPECT_EQ (verdict, Verdict::playing) << (newRun ? "a new run" : "a new thread");
    }
}

struct StatCase
{
    const char* name;
    const char* text;
    bool known, sleeping;
    std::uint64_t cpuNanos;
};

void PrintTo (const StatCase& statCase, std::ostream* stream)
{
    *stream << statCase.name;
}

class StandaloneThreadStatParseTest : public ::testing::TestWithParam<StatCase>
{
};

// Fields as proc(5) numbers them: 3 the state, 14 and 15 user and system time in ticks (100 a
// second here).
TEST_P (StandaloneThreadStatParseTest, ReadsStateAndCpuTime)
{
    const auto seen = StandaloneThreadStat::parse (GetParam().text, 100);
    EXPECT_EQ (seen.known, GetParam().known);

    if (GetParam().known)
    {
        EXPECT_EQ (seen.sleeping, GetParam().sleeping);
        EXPECT_EQ (seen.cpuNanos, GetParam().cpuNanos);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Files, StandaloneThreadStatParseTest,
    ::testing::Values (StatCase{ "Sleeping", "812 (JUCE ALSA) S 1 812 812 0 -1 4194368 10 0 0 0 150 25 0 0 20 0 9 0",
                                 true, true, 1750000000u },
                       StatCase{ "Runnable", "812 (JUCE ALSA) R 1 812 812 0 -1 4194368 10 0 0 0 3 4 0 0 20 0 9 0", true,
                                 false, 70000000u },
                       StatCase{ "InIo", "812 (JUCE ALSA) D 1 812 812 0 -1 4194368 10 0 0 0 0 1 0 0 20 0 9 0", true,
                                 false, 10000000u },
                       StatCase{ "ANameWithParentheses", "9 (a) R (b) S 1 9 9 0 -1 0 0 0 0 0 7 0 0 0 20 0 1 0", true,
                                 true, 70000000u },
                       StatCase{ "CutShort", "812 (JUCE ALSA) S 1 812 812 0 -1", false, false, 0 },
                       StatCase{ "NoName", "812 JUCE ALSA S 1", false, false, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The real file of a thread of this process: the CPU time it ran, and whether it waits.
TEST (StandaloneThreadStatTest, SeesAThreadOfThisProcessRunAndSleep)
{
    std::atomic<int> id{ 0 };
    std::atomic<bool> spin{ true }, done{ false };
    std::thread thread (
        [&]
        {
            id = (int) ::gettid();
            timespec cpu{};

            // At least a tenth of a second of CPU time, however long the machine makes that.
            do
                ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu);
            while (spin && cpu.tv_sec == 0 && cpu.tv_nsec < 100000000);

            spin = false;

            while (!done)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        });

    while (spin)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Asleep between its looks: seen so within a few tries, whatever the load.
    auto seen = StandaloneThreadStat::read (id);

    for (int i = 0; i < 200 && !seen.sleeping; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        seen = StandaloneThreadStat::read (id);
    }

    EXPECT_TRUE (seen.known);
    EXPECT_TRUE (seen.sleeping);
    // Ticks of 10 ms at most.
    EXPECT_GE (seen.cpuNanos, 80000000u);
    done = true;
    thread.join();
    EXPECT_FALSE (StandaloneThreadStat::read (id).known) << "an ended thread";
    EXPECT_FALSE (StandaloneThreadStat::read (0).known);
}
} // namespace
} // namespace kestrune
