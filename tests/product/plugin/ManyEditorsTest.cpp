// Many instances in one host process with their editors open, the host automating every
// parameter of every instance from its audio thread: the host's own loop keeps its turn. A host
// hands its loop to the plug-in's messages (VST3 through its run loop, LV2 through the UI's idle
// call) and gets it back only once none is pending.

#include "BundleHost.h"
#include "support/BlockedTime.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

constexpr int hostTimerPeriodMs = 50;

/** One turn of the host's timer: how much later than its period it came, and where the message
    thread's time went meanwhile: on a core, waiting for one, or neither (asleep in the loop's
    poll, or blocked: on the X server, a lock). The wait for a core is what the machine's load
    did to the thread; the rest is what held the loop, the host's work and the plug-in's. */
struct TimerTurn
{
    double lateMs = 0.0, runningMs = 0.0, waitingForACoreMs = 0.0, blockedMs = 0.0;

    double heldMs() const noexcept { return lateMs - waitingForACoreMs; }
};

/** The host's own timer on its message thread, as a host refreshes its meters and transport: its
    latest turn and the turn that the loop held longest beyond its period, up to the moment it is
    read (a loop held to the end counts too). Made and read on the message thread. */
class HostTimer final : public juce::Timer
{
public:
    HostTimer() { startTimer (hostTimerPeriodMs); }
    ~HostTimer() override { stopTimer(); }

    void timerCallback() override
    {
        const auto turn = turnUntil (ThreadTimes::now());
        latest = turn.lateMs > latest.lateMs ? turn : latest;
        longestHeld = turn.heldMs() > longestHeld.heldMs() ? turn : longestHeld;
        last = ThreadTimes::now();
        ++turns;
    }

    TimerTurn latestUntilNow() const
    {
        const auto turn = turnUntil (ThreadTimes::now());
        return turn.lateMs > latest.lateMs ? turn : latest;
    }

    TimerTurn longestHeldUntilNow() const
    {
        const auto turn = turnUntil (ThreadTimes::now());
        return turn.heldMs() > longestHeld.heldMs() ? turn : longestHeld;
    }

    int turns = 0;

private:
    TimerTurn turnUntil (const ThreadTimes& now) const
    {
        return { 1000.0 * (now.wall - last.wall) - hostTimerPeriodMs, 1000.0 * (now.running - last.running),
                 1000.0 * (now.waitingForACore - last.waitingForACore), 1000.0 * now.blockedSince (last) };
    }

    ThreadTimes last = ThreadTimes::now();
    /** Until the first turn: below any turn. */
    static constexpr TimerTurn none{ std::numeric_limits<double>::lowest() };
    TimerTurn latest = none, longestHeld = none;
};

std::ostream& operator<< (std::ostream& out, const TimerTurn& turn)
{
    return out << juce::roundToInt (turn.lateMs) << " ms late (its thread " << juce::roundToInt (turn.runningMs)
               << " ms on a core, " << juce::roundToInt (turn.waitingForACoreMs) << " ms waiting for one, "
               << juce::roundToInt (turn.blockedMs) << " ms neither)";
}

/** The same timer without any host or plug-in: one thread keeps the period and hands each turn
    to a second, as JUCE's timer thread hands its turns to the message thread. How late its turns
    come is what the loaded machine alone does to a timer. */
class BareTimer
{
public:
    BareTimer()
    {
        threads.start (
            [this]
            {
                auto next = Clock::now();

                while (!stopping)
                {
                    next += std::chrono::milliseconds (hostTimerPeriodMs);
                    std::this_thread::sleep_until (next);
                    due = next;
                    turn.signal();
                    // Late turns are not made up.
                    next = std::max (next, Clock::now() - std::chrono::milliseconds (hostTimerPeriodMs));
                }

                turn.signal();
            });
        threads.start (
            [this]
            {
                while (!stopping)
                {
                    turn.wait (1000);
                    const auto lateness = millisecondsBetween (due.load(), Clock::now());
                    worstMs = std::max (worstMs.load(), lateness);
                }
            });
    }

    ~BareTimer()
    {
        stopping = true;
        threads.joinOrAbort (std::chrono::seconds (60));
    }

    std::atomic<double> worstMs{ 0.0 };

private:
    std::atomic<bool> stopping{ false };
    std::atomic<Clock::time_point> due{ Clock::now() };
    juce::WaitableEvent turn;
    TestThreads threads;
};

/** A host's audio thread: every instance gets a block in real time, and before each block every
    one of its parameters a new value on a slow curve of its own, so that continuous parameters
    move at every block and switches and selectors now and then. */
class AutomatingPlayer
{
public:
    explicit AutomatingPlayer (const std::vector<std::unique_ptr<juce::AudioPluginInstance>>& toPlay)
        : instances (toPlay)
    {
        threads.start ([this] { run(); });
    }

    ~AutomatingPlayer()
    {
        stopping = true;
        threads.joinOrAbort (std::chrono::seconds (60));
    }

private:
    void run()
    {
        const auto period =
            std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> ((double) blockSize / rate));
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto next = Clock::now();

        for (int block = 0; !stopping; ++block)
        {
            const double seconds = block * (double) blockSize / rate;

            for (size_t i = 0; i < instances.size(); ++i)
            {
                auto& instance = *instances[i];
                const auto parameters = instance.getParameters();

                for (int p = 0; p < parameters.size(); ++p)
                {
                    // Periods of 2 to 8 s, each parameter and instance in its own phase.
                    const double cycle = seconds / (2.0 + 0.3 * p) + 0.13 * (double) i + 0.07 * p;
                    parameters[p]->setValue (
                        (float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * cycle)));
                }

                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int s = 0; s < blockSize; ++s)
                        buffer.setSample (c, s, 0.25f * std::sin (0.05f * (float) (s + 7 * c)));

                instance.processBlock (buffer, midi);
            }

            next += period;
            std::this_thread::sleep_until (next);
            next = std::max (next, Clock::now() - period);
        }
    }

    const std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances;
    std::atomic<bool> stopping{ false };
    TestThreads threads;
};

using ManyEditorsTest = BundleEditorTest;

// Registered before the test main's JUCE environment: set up before it, torn down after it.
[[maybe_unused]] testing::Environment* const toleratePluginThreadRestarts =
    testing::AddGlobalTestEnvironment (new ToleratePluginThreadRestarts());
} // namespace

TEST_P (ManyEditorsTest, WithEightAndSixteenEditorsOpenTheHostsTimerKeepsItsTurnWhileTheHostAutomatesEveryParameter)
{
    constexpr int instanceCount = 16;
    const auto description = describe();
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;

    for (int i = 0; i < instanceCount; ++i)
    {
        instances.push_back (load (description));
        ASSERT_NE (instances.back(), nullptr);
        instances.back()->prepareToPlay (rate, blockSize);
    }

    {
        const AutomatingPlayer player (instances);

        for (const int editorCount : { 8, 16 })
        {
            SCOPED_TRACE (testing::Message() << editorCount << " editors");

            while ((int) editors.size() < editorCount)
            {
                const int i = (int) editors.size();
                editors.push_back (openEditor (*instances[(size_t) i]));
                ASSERT_NE (editors.back(), nullptr);
                editors.back()->setTopLeftPosition (20 + 60 * (i % 8), 40 + 120 * (i / 8));
            }

            // Every plug-in view has reported its size through its window; then the window
            // manager and JUCE's windows settle and the editors' first paints pass.
            EXPECT_TRUE (runMessageLoopUntil (
                [&editors]
                {
                    return std::all_of (editors.begin(), editors.end(),
                                        [] (const auto& e) { return e->getWidth() == 715 && e->isShowing(); });
                }));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);

            const BareTimer bare;
            const HostTimer timer;
            const auto start = Clock::now();

            while (millisecondsBetween (start, Clock::now()) < 5000.0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            const auto held = timer.longestHeldUntilNow();
            const auto machine = bare.worstMs.load();
            std::cout << editorCount << " editors: the host's timer turned " << timer.turns
                      << " times in 5 s; its latest turn " << timer.latestUntilNow() << ", the turn held longest "
                      << held << "; a bare timer at worst " << juce::roundToInt (machine) << " ms late" << std::endl;

            // The 250 ms a user waits at most for the host, beyond what a loaded machine does to
            // it: it keeps the message thread from a core for as long as it likes (on two busy
            // cores, for hundreds of milliseconds), which comes off, and it wakes the host's timer
            // thread late, which shows as the message thread asleep: up to what it does to a bare
            // timer. What is left is the time our frames and paints, JUCE's work and the host's
            // ran or waited (the X server's answers included).
            EXPECT_LE (held.heldMs(), 250.0 + machine);
        }
    }

    for (size_t i = 0; i < editors.size(); ++i)
        closeEditor (*instances[i], editors[i]);

    for (auto& instance : instances)
        instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Bundles, ManyEditorsTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace kestrune
