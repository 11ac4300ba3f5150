#pragma once

// What the benchmarks of the editor share: the process's CPU time and thread switches, the
// message loop run as a host runs it, a product editor that counts its frames and paints, editors
// in windows of their own, and the run itself under a private HOME for the settings files.

#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace juce
{
// JUCE's own step of its dispatch loop (juce_events' Linux run loop); without
// `returnIfNoPendingMessages` it sleeps in poll until something arrives.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrune::bench
{
/** What the whole process used so far, every thread counted. */
struct ProcessUsage
{
    double cpuSeconds = 0.0;
    long contextSwitches = 0;

    static ProcessUsage now()
    {
        rusage usage{};
        getrusage (RUSAGE_SELF, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1e-6; };
        return { seconds (usage.ru_utime) + seconds (usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw };
    }
};

/** The product editor, counting the frames it runs and the times it is painted. */
class CountingEditor : public KestruneTemplateAudioProcessorEditor
{
public:
    using KestruneTemplateAudioProcessorEditor::KestruneTemplateAudioProcessorEditor;

    void frameUpdate() override
    {
        ++frames;
        KestruneTemplateAudioProcessorEditor::frameUpdate();
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        KestruneTemplateAudioProcessorEditor::paint (g);
    }

    int frames = 0;
    int paints = 0;
};

/** Runs the message loop until done returns true, sleeping while nothing is pending (unlike
    the tests' pump, which polls every millisecond). */
inline void runMessageLoopUntil (const std::function<bool()>& done)
{
    while (!done())
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** What the process used while the message loop ran for an interval, per second of wall time. */
struct IdleCost
{
    double wallSeconds = 0.0, cpuPercent = 0.0, switchesPerSecond = 0.0;
    /** The part of cpuPercent that threadCpuSeconds counted. */
    double threadPercent = 0.0;
};

/** Runs the message loop for the interval, as a host's message thread does, and measures the
    process meanwhile. threadCpuSeconds, when given, reads the CPU time of threads to be shown
    apart (threadPercent); it is read at the same moments as the process. */
inline IdleCost runIdle (std::chrono::milliseconds interval, const std::function<double()>& threadCpuSeconds = {})
{
    const auto threadSeconds = [&threadCpuSeconds] { return threadCpuSeconds ? threadCpuSeconds() : 0.0; };
    std::atomic<bool> done{ false };
    const auto wallStart = std::chrono::steady_clock::now();
    const auto start = ProcessUsage::now();
    const double threadStart = threadSeconds();

    // Sets done after the interval, from another thread, and wakes the message loop to see it.
    std::thread stopper (
        [interval, &done]
        {
            std::this_thread::sleep_for (interval);
            juce::MessageManager::callAsync ([&done] { done = true; });
        });
    runMessageLoopUntil ([&done] { return done.load(); });

    const auto end = ProcessUsage::now();
    const double threadEnd = threadSeconds();
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    stopper.join();

    return { wall, 100.0 * (end.cpuSeconds - start.cpuSeconds) / wall,
             (double) (end.contextSwitches - start.contextSwitches) / wall, 100.0 * (threadEnd - threadStart) / wall };
}

/** A private, empty HOME for the run: processors and editors read and write their settings
    under ~/.config. */
class ScopedBenchHome
{
public:
    ScopedBenchHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;

        char name[] = "/tmp/kestrune-bench-XXXXXX";
        if (mkdtemp (name) != nullptr)
        {
            folder = name;
            setenv ("HOME", name, 1);
        }
    }

    ~ScopedBenchHome()
    {
        if (folder.empty())
            return;

        juce::File (juce::String (folder)).deleteRecursively();
        if (!previous.empty())
            setenv ("HOME", previous.c_str(), 1);
    }

    ScopedBenchHome (const ScopedBenchHome&) = delete;
    ScopedBenchHome& operator= (const ScopedBenchHome&) = delete;

private:
    std::string folder, previous;
};

/** Nothing listens on this display: JUCE falls back to ":0" when DISPLAY is unset. */
inline constexpr const char* noDisplayName = ":32767";

/** Whether an X display is there for real windows (tools/bench.sh runs the window benchmarks on
    the virtual display). */
inline bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && std::string_view (display) != noDisplayName;
}

/** A window with the JUCE title bar around its content, as the Standalone shows the editor. */
class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow (juce::Component* content, juce::Point<int> topLeft)
        : juce::DocumentWindow ("KSN PLX Brellix", juce::Colours::black,
                                juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
        setContentOwned (content, true);
        setResizable (false, false);
        setTopLeftPosition (topLeft);
        setVisible (true);
    }

    /** Nobody clicks here. */
    void closeButtonPressed() override {}
};

using Windows = std::vector<std::unique_ptr<HostWindow>>;

inline juce::Point<int> windowPlace (int i)
{
    return { 40 + 90 * (i % 5), 40 + 260 * (i / 5) };
}

/** Runs the message loop until every window shows, then past the repaints every editor makes for
    a while after the process's windows change and past JUCE's focus checks, which back off from
    10 ms to 1.7 s after a window comes or goes. */
inline void settleWindows (const Windows& windows, const std::function<bool()>& ready = {})
{
    runMessageLoopUntil (
        [&]
        {
            for (auto& w : windows)
                if (!w->isShowing())
                    return false;
            return !ready || ready();
        });
    runIdle (std::chrono::milliseconds (4000));
}

/** A product editor on each processor, each in a window of its own that `windows` owns. */
template <typename Processors>
std::vector<CountingEditor*> openEditors (const Processors& processors, Windows& windows)
{
    std::vector<CountingEditor*> editors;
    for (size_t i = 0; i < processors.size(); ++i)
    {
        editors.push_back (new CountingEditor (dynamic_cast<KestruneAudioProcessor&> (*processors[i])));
        windows.push_back (std::make_unique<HostWindow> (editors.back(), windowPlace ((int) i)));
    }
    return editors;
}

/** The frames or paints of all the editors together. */
inline int sumOf (const std::vector<CountingEditor*>& editors, int CountingEditor::*field)
{
    int total = 0;
    for (auto* e : editors)
        total += e->*field;
    return total;
}

/** Whether the benchmark was skipped for want of an X display: `tools/bench.sh <name>` runs it
    on the virtual one. */
inline bool skippedWithoutDisplay (benchmark::State& state, const char* name)
{
    if (hasDisplay())
        return false;

    state.SkipWithError (("needs an X display: tools/bench.sh " + std::string (name) +
                          " runs it on the virtual display")
                             .c_str());
    return true;
}

/** What a benchmark's main does: Google Benchmark's run, under a private HOME, with JUCE's GUI
    set up around it. */
inline int runBenchmarks (int argc, char** argv)
{
    ScopedBenchHome home;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    {
        juce::ScopedJuceInitialiser_GUI gui;
        benchmark::RunSpecifiedBenchmarks();
    }

    benchmark::Shutdown();
    return 0;
}
/** What the window benchmarks' main does: without an X display (tools/bench.sh runs them on the
    virtual one) their windows fail to open and the benchmarks say so, instead of JUCE falling
    back to ":0". */
inline int runWindowBenchmarks (int argc, char** argv)
{
    if (!hasDisplay())
        setenv ("DISPLAY", noDisplayName, 1);

    return runBenchmarks (argc, argv);
}
} // namespace kestrune::bench
