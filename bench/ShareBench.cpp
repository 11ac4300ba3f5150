// What open editors take of the message thread while a host automates every parameter of every
// instance from its audio thread: 1, 8 and 16 product editors, each in a window of its own on a
// prepared processor of its own. The message loop runs as a host hands it to a plug-in: it sleeps
// until one of the loop's descriptors has something, then dispatches until nothing is pending
// (as an LV2 host's idle call and a VST3 host's run loop do), and only then has its own turn. The
// editors need an X display: `tools/bench.sh share` runs this binary on the virtual display.
// KESTRUNE_SHARE_SECONDS sets the measuring window (default 5 s).

#include "BenchSupport.h"

#include "product/processor/KestruneTemplateAudioProcessor.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>
#include <time.h>

namespace kestrune
{
namespace
{
using namespace kestrune::bench;
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::chrono::milliseconds measuringWindow()
{
    const char* text = std::getenv ("KESTRUNE_SHARE_SECONDS");
    const double seconds = text != nullptr ? std::atof (text) : 0.0;
    return std::chrono::milliseconds (seconds > 0.0 ? (int) (seconds * 1000.0) : 5000);
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

/** A host's audio thread: every block, every host parameter of every processor a new value on a
    slow curve of its own (so continuous ones move at every block, switches and selectors now and
    then), then the block, under the processor's callback lock as a wrapper holds it. */
class AutomatingPlayer
{
public:
    explicit AutomatingPlayer (const std::vector<std::unique_ptr<KestruneTemplateAudioProcessor>>& toPlay)
        : processors (toPlay), thread ([this] { run(); })
    {
    }

    ~AutomatingPlayer()
    {
        stopping = true;
        thread.join();
    }

private:
    void run()
    {
        const auto period =
            std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / rate));
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto next = Clock::now();

        for (int block = 0; !stopping; ++block)
        {
            const double seconds = block * blockSize / rate;

            for (size_t i = 0; i < processors.size(); ++i)
            {
                auto& p = *processors[i];
                const auto& parameters = p.getParameters();

                for (int k = 0; k < parameters.size(); ++k)
                {
                    const double cycle = seconds / (2.0 + 0.3 * k) + 0.13 * (double) i + 0.07 * k;
                    parameters[k]->setValue (
                        (float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * cycle)));
                }

                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < blockSize; ++s)
                        buffer.setSample (c, s, 0.25f * std::sin (0.05f * (float) (s + 7 * c)));

                const juce::ScopedLock cl (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }

            next += period;
            std::this_thread::sleep_until (next);
            next = std::max (next, Clock::now() - period);
        }
    }

    const std::vector<std::unique_ptr<KestruneTemplateAudioProcessor>>& processors;
    std::atomic<bool> stopping{ false };
    std::thread thread;
};

/** The host's loop over a window: the share of wall time it spent handing its turn to what the
    plug-in's messages and windows had pending, the longest one such hand-off, and the message
    thread's CPU time. */
struct HostLoop
{
    double wallSeconds = 0.0, busyShare = 0.0, longestHoldMs = 0.0, cpuShare = 0.0;
};

HostLoop runHostLoop (std::chrono::milliseconds interval)
{
    std::vector<pollfd> descriptors;
    HostLoop loop;
    double busy = 0.0;
    const auto start = Clock::now();
    const double cpuStart = threadCpuSeconds();

    while (Clock::now() - start < interval)
    {
        // The host's own sleep: until JUCE's loop has something, or a tenth of a second.
        descriptors.clear();
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            descriptors.push_back ({ fd, POLLIN, 0 });
        poll (descriptors.data(), (nfds_t) descriptors.size(), 100);

        const auto handOff = Clock::now();
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        const auto held = std::chrono::duration<double> (Clock::now() - handOff).count();

        busy += held;
        loop.longestHoldMs = std::max (loop.longestHoldMs, 1000.0 * held);
    }

    loop.wallSeconds = std::chrono::duration<double> (Clock::now() - start).count();
    loop.busyShare = busy / loop.wallSeconds;
    loop.cpuShare = (threadCpuSeconds() - cpuStart) / loop.wallSeconds;
    return loop;
}

//==============================================================================
// Argument: the number of editors. Counters: busy_percent (the share of the message thread's
// wall time spent on the editors' messages, paints and windows, all together) and
// per_editor_percent; cpu_percent (the message thread's CPU time, the host's loop included);
// longest_hold_ms (the longest the host waited for its turn); frames_per_s and paints_per_s (per
// editor).

void BM_EditorsUnderAutomation (benchmark::State& state)
{
    if (skippedWithoutDisplay (state, "share"))
        return;

    const int count = (int) state.range (0);

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<KestruneTemplateAudioProcessor>> processors;
        for (int i = 0; i < count; ++i)
        {
            processors.push_back (std::make_unique<KestruneTemplateAudioProcessor>());
            processors.back()->setRateAndBufferSizeDetails (rate, blockSize);
            processors.back()->prepareToPlay (rate, blockSize);
        }

        Windows windows;
        auto editors = openEditors (processors, windows);

        {
            const AutomatingPlayer player (processors);
            settleWindows (windows);

            const int framesBefore = sumOf (editors, &CountingEditor::frames), paintsBefore = sumOf (editors, &CountingEditor::paints);
            const auto loop = runHostLoop (measuringWindow());
            const double each = loop.wallSeconds * count;

            state.SetIterationTime (loop.wallSeconds);
            state.counters["busy_percent"] = 100.0 * loop.busyShare;
            state.counters["per_editor_percent"] = 100.0 * loop.busyShare / count;
            state.counters["cpu_percent"] = 100.0 * loop.cpuShare;
            state.counters["longest_hold_ms"] = loop.longestHoldMs;
            state.counters["frames_per_s"] = (sumOf (editors, &CountingEditor::frames) - framesBefore) / each;
            state.counters["paints_per_s"] = (sumOf (editors, &CountingEditor::paints) - paintsBefore) / each;
        }

        editors.clear();
        windows.clear();

        for (auto& p : processors)
            p->releaseResources();
    }
}
BENCHMARK (BM_EditorsUnderAutomation)
    ->ArgNames ({ "editors" })
    ->Arg (1)
    ->Arg (8)
    ->Arg (16)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
} // namespace
} // namespace kestrune

int main (int argc, char** argv)
{
    return kestrune::bench::runWindowBenchmarks (argc, argv);
}
