// What idle costs. Product processors prepared with nothing to do, against as many of a peer
// equaliser without threads (PeerEqualiser), with and without silence played through them; and
// product editors open at rest in real windows. Every case measures the whole process (every
// thread) over a window of wall time, as % of one core, while the message loop runs as a host's
// and sleeps. The editor cases need an X display: `tools/bench.sh idle` runs this binary on the
// virtual display. KESTRUNE_IDLE_SECONDS sets the window (default 5 s).

#include "BenchSupport.h"
#include "PeerEqualiser.h"

#include "product/processor/KestruneTemplateAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

namespace kestrune
{
namespace
{
using namespace kestrune::bench;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::chrono::milliseconds measuringWindow()
{
    const char* text = std::getenv ("KESTRUNE_IDLE_SECONDS");
    const double seconds = text != nullptr ? std::atof (text) : 0.0;
    return std::chrono::milliseconds (seconds > 0.0 ? (int) (seconds * 1000.0) : 5000);
}

/** Time after construction (and after the player starts) before a window is measured. */
constexpr std::chrono::milliseconds settleTime (500);

using Processors = std::vector<std::unique_ptr<juce::AudioProcessor>>;

/** count instances, each prepared as a host prepares one: 48 kHz, blocks of 512, stereo. */
template <typename Processor>
Processors makePrepared (int count)
{
    Processors processors;
    for (int i = 0; i < count; ++i)
    {
        auto p = std::make_unique<Processor>();
        p->setRateAndBufferSizeDetails (rate, blockSize);
        p->prepareToPlay (rate, blockSize);
        processors.push_back (std::move (p));
    }
    return processors;
}

void release (Processors& processors)
{
    for (auto& p : processors)
        p->releaseResources();
    processors.clear();
}

/** A host's audio threads playing silence: every 512 / 48000 s each hands its share of the
    processors a block of silence in turn, under the processor's callback lock, and sleeps until
    the next period. A thread serves at most instancesPerThread processors, since one thread could
    not play 100 of the product's in real time. */
class SilencePlayer
{
public:
    static constexpr int instancesPerThread = 25;

    explicit SilencePlayer (const Processors& toPlay) : processors (toPlay)
    {
        for (size_t first = 0; first < processors.size(); first += instancesPerThread)
            threads.emplace_back ([this, first]
                                  { run (first, std::min (first + instancesPerThread, processors.size())); });
    }

    ~SilencePlayer()
    {
        stopping = true;
        for (auto& t : threads)
            t.join();
    }

    /** The CPU time of the player's threads so far: the processing and their own waking. */
    double cpuSeconds()
    {
        double seconds = 0.0;
        for (auto& thread : threads)
        {
            clockid_t clock{};
            timespec t{};
            if (pthread_getcpuclockid (thread.native_handle(), &clock) == 0 && clock_gettime (clock, &t) == 0)
                seconds += (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
        }
        return seconds;
    }

    /** Periods so far (of every thread), and those whose blocks were not all done by the
        period's end. */
    std::atomic<int> periods{ 0 }, latePeriods{ 0 };

private:
    void run (size_t first, size_t end)
    {
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> (blockSize / rate));
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();

        while (!stopping)
        {
            for (auto i = first; i < end; ++i)
            {
                buffer.clear();
                auto& p = *processors[i];
                const juce::ScopedLock cl (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }

            next += period;
            ++periods;
            if (std::chrono::steady_clock::now() > next)
                ++latePeriods;
            std::this_thread::sleep_until (next);
        }
    }

    const Processors& processors;
    std::atomic<bool> stopping{ false };
    std::vector<std::thread> threads;
};

/** The process over one window with these processors alive (and silence playing through them
    when asked). cpuPercent leaves the player's threads out: that is threadPercent. */
struct Measured
{
    IdleCost cost;
    double latePeriods = 0.0;
};

Measured measure (const Processors& processors, bool playSilence)
{
    if (!playSilence)
    {
        runIdle (settleTime);
        return { runIdle (measuringWindow()), 0.0 };
    }

    SilencePlayer player (processors);
    runIdle (settleTime);
    const int periodsBefore = player.periods, lateBefore = player.latePeriods;
    auto cost = runIdle (measuringWindow(), [&player] { return player.cpuSeconds(); });
    cost.cpuPercent -= cost.threadPercent;
    const int periods = player.periods - periodsBefore;
    return { cost, periods > 0 ? (double) (player.latePeriods - lateBefore) / periods : 0.0 };
}

//==============================================================================
// Argument 0: the number of instances; argument 1: 1 plays silence through them in real time
// (the processing itself, the player threads' CPU time, is left out and shown apart).
// Counters in % of one core: product (the product's instances), peer (as many peers), more
// (product less peer, all together) and more_per_instance; with silence also the processing
// itself (product_processing, peer_processing) and product_late_periods, the share of the
// players' periods whose blocks ended after the period (the machine could not keep up).

void BM_IdleInstances (benchmark::State& state)
{
    const int count = (int) state.range (0);
    const bool playSilence = state.range (1) != 0;

    for (auto _ : state)
    {
        auto peers = makePrepared<PeerEqualiser> (count);
        const auto peer = measure (peers, playSilence);
        release (peers);

        auto products = makePrepared<KestruneTemplateAudioProcessor> (count);
        const auto product = measure (products, playSilence);
        release (products);

        state.SetIterationTime (product.cost.wallSeconds);
        state.counters["product_percent"] = product.cost.cpuPercent;
        state.counters["peer_percent"] = peer.cost.cpuPercent;
        state.counters["more_percent"] = product.cost.cpuPercent - peer.cost.cpuPercent;
        state.counters["more_per_instance_percent"] = (product.cost.cpuPercent - peer.cost.cpuPercent) / count;
        state.counters["product_switches_per_s"] = product.cost.switchesPerSecond;
        state.counters["peer_switches_per_s"] = peer.cost.switchesPerSecond;

        if (playSilence)
        {
            state.counters["product_processing_percent"] = product.cost.threadPercent;
            state.counters["peer_processing_percent"] = peer.cost.threadPercent;
            state.counters["product_late_periods"] = product.latePeriods;
        }
    }
}
BENCHMARK (BM_IdleInstances)
    ->ArgNames ({ "instances", "silence" })
    ->ArgsProduct ({ { 40, 100 }, { 0, 1 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);

//==============================================================================
// Product editors open at rest, each in a window of its own as the Standalone shows it, each on
// a prepared processor of its own with nothing changing. The processors alone are measured
// first and taken off; then the editors; then, for reference, as many JUCE windows of the same
// size with nothing in them (JUCE 7's window has a vertical-blank timer of its own, whatever it
// shows). Argument: the number of editors. Counters (% of one core): editors_percent (all the
// editors), per_editor_percent, total_percent (the whole process, processors included),
// juce_windows_percent (the empty windows) and editors_beyond_juce_percent (editors less empty
// windows); frames_per_s and paints_per_s (all editors together); thread switches per frame:
// switches_per_frame (less the processors'), process_switches_per_frame (the processors'
// included), beyond_juce_switches_per_frame (less the empty windows').

/** Filled once, painted only when the window system asks. */
class EmptyContent : public juce::Component
{
public:
    explicit EmptyContent (juce::Rectangle<int> size)
    {
        setOpaque (true);
        setSize (size.getWidth(), size.getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

void BM_EditorsAtRest (benchmark::State& state)
{
    if (skippedWithoutDisplay (state, "idle"))
        return;

    const int count = (int) state.range (0);

    for (auto _ : state)
    {
        auto processors = makePrepared<KestruneTemplateAudioProcessor> (count);
        runIdle (settleTime);
        const auto alone = runIdle (measuringWindow());

        Windows windows;
        auto editors = openEditors (processors, windows);

        // Past the curtain's frames too (the count stops at 50).
        settleWindows (windows,
                       [&editors]
                       {
                           for (auto* e : editors)
                               if (e->getFrameCount() < 50)
                                   return false;
                           return true;
                       });

        const int framesBefore = sumOf (editors, &CountingEditor::frames), paintsBefore = sumOf (editors, &CountingEditor::paints);
        const auto withEditors = runIdle (measuringWindow());
        const double framesPerSecond = (sumOf (editors, &CountingEditor::frames) - framesBefore) / withEditors.wallSeconds;
        const double paintsPerSecond = (sumOf (editors, &CountingEditor::paints) - paintsBefore) / withEditors.wallSeconds;
        const auto editorBounds = editors.front()->getLocalBounds();
        editors.clear();
        windows.clear();

        for (int i = 0; i < count; ++i)
            windows.push_back (std::make_unique<HostWindow> (new EmptyContent (editorBounds), windowPlace (i)));
        settleWindows (windows);
        const auto emptyWindows = runIdle (measuringWindow());
        windows.clear();

        const double editorsPercent = withEditors.cpuPercent - alone.cpuPercent;
        const double windowsPercent = emptyWindows.cpuPercent - alone.cpuPercent;
        const auto perFrame = [framesPerSecond] (double perSecond)
        { return framesPerSecond > 0.0 ? perSecond / framesPerSecond : 0.0; };

        state.SetIterationTime (withEditors.wallSeconds);
        state.counters["editors_percent"] = editorsPercent;
        state.counters["per_editor_percent"] = editorsPercent / count;
        state.counters["total_percent"] = withEditors.cpuPercent;
        state.counters["juce_windows_percent"] = windowsPercent;
        state.counters["editors_beyond_juce_percent"] = editorsPercent - windowsPercent;
        state.counters["frames_per_s"] = framesPerSecond;
        state.counters["paints_per_s"] = paintsPerSecond;
        state.counters["switches_per_frame"] = perFrame (withEditors.switchesPerSecond - alone.switchesPerSecond);
        state.counters["process_switches_per_frame"] = perFrame (withEditors.switchesPerSecond);
        state.counters["beyond_juce_switches_per_frame"] =
            perFrame (withEditors.switchesPerSecond - emptyWindows.switchesPerSecond);

        release (processors);
    }
}
BENCHMARK (BM_EditorsAtRest)
    ->ArgNames ({ "editors" })
    ->Arg (1)
    ->Arg (10)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
} // namespace
} // namespace kestrune

int main (int argc, char** argv)
{
    return kestrune::bench::runWindowBenchmarks (argc, argv);
}
