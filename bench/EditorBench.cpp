// Cost of the product editor on the message thread, headless: a frame update with nothing
// changed and with every parameter changed, painting the whole editor with JUCE's software
// renderer, opening an editor, and ten editors idling on their own frame clocks. Run it on one
// core (taskset); times are CPU times unless a case says otherwise.

#include "BenchSupport.h"

#include "framework/typefaces/SharedTypefaces.h"
#include "product/editor/KestruneTemplateAudioProcessorEditor.h"
#include "product/processor/KestruneTemplateAudioProcessor.h"
#include "product/processor/ProductParameters.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kestrune
{
namespace
{
using namespace kestrune::bench;

/** The stored UI scale for a case argument in percent. */
const char* scaleText (juce::int64 percent)
{
    return percent == 150 ? "1.50" : (percent == 125 ? "1.25" : "1.00");
}

/** Stands in for the editor's cached image to count the repaints that reach the editor: headless,
    a repaint costs nothing here, but in a window each one is painted. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return counted(); }
    bool invalidate (const juce::Rectangle<int>&) override { return counted(); }
    void releaseResources() override {}

    int count = 0;

private:
    bool counted()
    {
        ++count;
        return true;
    }
};

/** A prepared processor, as a host holds it, and the product editor opened on it. With the
    editor's own clock stopped (the default) only the frames a case runs itself happen. */
class OpenEditor
{
public:
    explicit OpenEditor (juce::int64 scalePercent) : processor (std::make_unique<KestruneTemplateAudioProcessor>())
    {
        processor->stateController.setSharedSetting ("ui_scale", "scale", scaleText (scalePercent));
        processor->stateController.setSharedSetting ("refreshRate", "fps", "25");
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
    }

    ~OpenEditor()
    {
        close();
        processor->releaseResources();
    }

    void open (bool keepFrameClock = false)
    {
        ++editorsOpened;
        editor = std::make_unique<CountingEditor> (*processor);
        // As in a host's window; an invisible editor would swallow its children's repaints.
        editor->setVisible (true);

        if (!keepFrameClock)
            editor->getFrameClock().stop();
    }

    void close() { editor.reset(); }

    /** From now on, repaints reaching the editor are counted instead of painted. */
    RepaintCounter& countRepaints()
    {
        auto* counter = new RepaintCounter();
        editor->setCachedComponentImage (counter);
        return *counter;
    }

    /** Frames until the curtain is gone and the first-frame work is done. */
    void settle()
    {
        for (int i = 0; i < 60; ++i)
            editor->frameUpdate();
    }

    std::unique_ptr<KestruneTemplateAudioProcessor> processor;
    std::unique_ptr<CountingEditor> editor;
    /** In the whole process so far. */
    static inline int editorsOpened = 0;
};

/** Paints the whole editor into image, as a window's full repaint does. */
void paintInto (juce::Image& image, KestruneTemplateAudioProcessorEditor& editor)
{
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
}

juce::Image imageFor (const juce::Component& c)
{
    return juce::Image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
}

/** Throws away every buffered child's image, so the next paint draws every control anew. */
void invalidateCachedImages (juce::Component& c)
{
    if (auto* cached = c.getCachedComponentImage())
        cached->invalidateAll();

    for (auto* child : c.getChildren())
        invalidateCachedImages (*child);
}

//==============================================================================
// The first editor of a process (of a plug-in library just loaded): construction with its
// first frame and the first paint, with everything that happens once: JUCE's desktop (the X11
// libraries loaded; without an XSETTINGS source, as here, JUCE asks `gsettings` for the theme
// and waits up to 200 ms for it), the typefaces (FreeType scans the system's font folders first)
// and the art decoded. JUCE's part is done first and shown apart (juce_setup_cpu_ms); the other
// counters are the editor's. Registered first, so it is first in a full run; once per process.

void BM_FirstOpen (benchmark::State& state)
{
    if (OpenEditor::editorsOpened > 0)
    {
        state.SkipWithError ("needs a process of its own: --benchmark_filter=BM_FirstOpen");
        return;
    }

    OpenEditor open (100);
    const auto ms = [] (const ProcessUsage& from, const ProcessUsage& to)
    { return 1000.0 * (to.cpuSeconds - from.cpuSeconds); };

    for (auto _ : state)
    {
        const auto start = ProcessUsage::now();
        // The desktop, the window system behind the mouse position, and a typeface.
        benchmark::DoNotOptimize (juce::Desktop::getMousePosition());
        benchmark::DoNotOptimize (getRegularFont (14.0f));
        const auto juceReady = ProcessUsage::now();
        open.open (true);
        const auto constructed = ProcessUsage::now();
        auto image = imageFor (*open.editor);
        paintInto (image, *open.editor);
        const auto painted = ProcessUsage::now();

        state.counters["juce_setup_cpu_ms"] = ms (start, juceReady);
        state.counters["construction_cpu_ms"] = ms (juceReady, constructed);
        state.counters["first_paint_cpu_ms"] = ms (constructed, painted);
    }
}
BENCHMARK (BM_FirstOpen)->Iterations (1)->Repetitions (1)->Unit (benchmark::kMillisecond);

//==============================================================================
// Frame updates

void BM_IdleFrame (benchmark::State& state)
{
    OpenEditor open (100);
    open.open();
    open.settle();
    const auto& repaints = open.countRepaints();

    for (auto _ : state)
        open.editor->frameUpdate();

    state.counters["repaints"] = benchmark::Counter (repaints.count, benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_IdleFrame)->Unit (benchmark::kMicrosecond);

// As host automation: every parameter moves between two sets of values, so each frame
// mirrors all of them (selectors, switches, the model's images and item texts included).
void BM_FrameEveryParameterChanged (benchmark::State& state)
{
    OpenEditor open (100);
    open.open();
    open.settle();
    const auto& repaints = open.countRepaints();
    auto& p = *open.processor;
    bool high = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        high = !high;
        for (int i = 0; i < ParamIndex::count; ++i)
            p.getHostParameter (i)->setValue (high ? 0.8f : 0.2f);
        state.ResumeTiming();

        open.editor->frameUpdate();
    }

    state.counters["repaints"] = benchmark::Counter (repaints.count, benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_FrameEveryParameterChanged)->Unit (benchmark::kMicrosecond);

//==============================================================================
// Painting: argument 0 the UI scale in percent, argument 1 whether the buffered controls are
// drawn anew (1) or come from their images (0, as after a repaint of a region that changed
// nothing in them).

void BM_PaintEditor (benchmark::State& state)
{
    OpenEditor open (state.range (0));
    open.open();
    open.settle();
    const bool redrawControls = state.range (1) != 0;
    auto image = imageFor (*open.editor);
    paintInto (image, *open.editor);

    for (auto _ : state)
    {
        if (redrawControls)
        {
            state.PauseTiming();
            invalidateCachedImages (*open.editor);
            state.ResumeTiming();
        }

        paintInto (image, *open.editor);
    }
}
BENCHMARK (BM_PaintEditor)
    ->ArgNames ({ "scale", "redraw" })
    ->ArgsProduct ({ { 100, 125, 150 }, { 1, 0 } })
    ->Unit (benchmark::kMillisecond);

//==============================================================================
// Opening: construction (with its first frame) and the first paint, in a host that holds the
// prepared processor already. Argument 1: 1 decodes the art anew (the first editor of the
// process), 0 finds it in JUCE's image cache (another editor was open before).

void BM_OpenEditor (benchmark::State& state)
{
    OpenEditor open (state.range (0));
    const bool decodeArt = state.range (1) != 0;
    open.open();
    auto image = imageFor (*open.editor);
    open.close();

    for (auto _ : state)
    {
        if (decodeArt)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();
        }

        open.open (true);
        paintInto (image, *open.editor);

        state.PauseTiming();
        open.close();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_OpenEditor)
    ->ArgNames ({ "scale", "decode" })
    ->ArgsProduct ({ { 100, 150 }, { 1, 0 } })
    ->Unit (benchmark::kMillisecond);

//==============================================================================
// Ten editors open and idle on their own frame clocks (25 frames per second each), the message
// loop run as a host's: the process's CPU time over a fixed wall interval, every thread
// counted. Headless, nothing reaches a screen; idle editors repaint nothing anyway.

// The processors alone (their refresh threads) are measured first and taken off: what is left
// is the editors' share.
void BM_TenEditorsIdle (benchmark::State& state)
{
    constexpr int editorCount = 10;
    const auto interval = std::chrono::milliseconds (4000);

    std::vector<std::unique_ptr<OpenEditor>> hosts;
    for (int i = 0; i < editorCount; ++i)
        hosts.push_back (std::make_unique<OpenEditor> (100));

    const auto processorsAlone = runIdle (interval);

    for (auto& h : hosts)
        h->open (true);

    // Past the curtain's frames (the first 50; the count stops there) before anything is measured.
    runMessageLoopUntil (
        [&hosts]
        {
            for (auto& h : hosts)
                if (h->editor->getFrameCount() < 50)
                    return false;
            return true;
        });

    std::vector<RepaintCounter*> repaints;
    for (auto& h : hosts)
        repaints.push_back (&h->countRepaints());

    const auto sum = [] (const auto& items, auto value)
    {
        int total = 0;
        for (auto& item : items)
            total += value (*item);
        return total;
    };
    const auto countFrames = [&] { return sum (hosts, [] (const OpenEditor& h) { return h.editor->frames; }); };
    const auto countRepaints = [&] { return sum (repaints, [] (const RepaintCounter& r) { return r.count; }); };

    for (auto _ : state)
    {
        const int framesBefore = countFrames(), repaintsBefore = countRepaints();
        const auto withEditors = runIdle (interval);

        state.SetIterationTime (withEditors.wallSeconds);
        state.counters["editors_percent"] = withEditors.cpuPercent - processorsAlone.cpuPercent;
        state.counters["total_percent"] = withEditors.cpuPercent;
        state.counters["frames_per_s"] = (countFrames() - framesBefore) / withEditors.wallSeconds;
        state.counters["repaints_per_s"] = (countRepaints() - repaintsBefore) / withEditors.wallSeconds;
        state.counters["switches_per_s"] = withEditors.switchesPerSecond - processorsAlone.switchesPerSecond;
    }

    for (auto& h : hosts)
        h->close();
}
BENCHMARK (BM_TenEditorsIdle)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

} // namespace
} // namespace kestrune

int main (int argc, char** argv)
{
    // Always headless, so runs compare: nothing listens on this display, and JUCE would fall
    // back to ":0" without one.
    setenv ("DISPLAY", kestrune::bench::noDisplayName, 1);

    return kestrune::bench::runBenchmarks (argc, argv);
}
