// Cost of the equaliser engine per host sample, single thread, with
// flush-to-zero and denormals-are-zero set as the product sets them, in
// chunks of 32 samples. Counters: ns_per_sample (CPU time per host sample)
// and realtime (seconds of audio processed per second of CPU time).

#include "engine/BandReach.h"
#include "engine/EqChain.h"
#include "engine/HalfBandFir.h"
#include "engine/S_Sample.h"
#include "engine/SimdKernels.h"
#include "tests/support/EqProbe.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <vector>
#include <xmmintrin.h>

namespace kestrune
{
namespace
{
constexpr int chunkSize = 32;
constexpr int samplesPerIteration = 4096;

/** Flush-to-zero and denormals-are-zero for the scope, as the product sets them for a block. */
class ScopedFlushDenormals
{
public:
    explicit ScopedFlushDenormals (bool on = true) : saved (_mm_getcsr())
    {
        constexpr unsigned flushBits = 0x8040; // FTZ | DAZ
        _mm_setcsr (on ? (saved | flushBits) : (saved & ~flushBits));
    }
    ~ScopedFlushDenormals() { _mm_setcsr (saved); }

private:
    unsigned saved;
};

double decibels (double db)
{
    return std::pow (10.0, db / 20.0);
}

// Presets: 0 linear (three active bands, high pass on, Linear, no EQ
// saturation); 1..4 heavy (three boosting bands, EQ saturation on, output
// stage Silky, Mellow, Deep or Funky at the default 6 dB drive).
struct Settings
{
    double lowDb, midDb, highDb;
    bool highPass;
    int outputStage;
    bool eqSat;
};

Settings settingsOf (int preset)
{
    const bool heavy = preset != 0;
    return { heavy ? 6.0 : 4.0, heavy ? 4.0 : -3.0, heavy ? 5.0 : 3.0, !heavy, preset, heavy };
}

constexpr double lowHz = 100.0, midHz = 1000.0, highHz = 8000.0, highPassHz = 40.0;
const double defaultDrive = decibels (6.0) * 1.995;

template <typename T>
void applySettings (EqCore<T>& core, const Settings& s, double rate)
{
    core.designBand (0, BandShape::shelf, false, lowHz / rate, decibels (s.lowDb));
    core.designBand (1, BandShape::midBell, false, midHz / rate, decibels (s.midDb));
    core.designBand (2, BandShape::shelf, false, highHz / rate, decibels (s.highDb));
    if (s.highPass)
        core.setHighPass (false, highPassHz / rate);
    EqProbe::eqSat (core) = s.eqSat;
    EqProbe::outputStage (core).model = s.outputStage;
    EqProbe::outputStage (core).drive = defaultDrive;
}

// Live settings go through the engine's writers; the reset stages them and takes them over.
template <typename T>
void applySettings (EqEngine<T>& engine, const Settings& s, double rate)
{
    engine.setBand (0, BandShape::shelf, false, lowHz / rate, decibels (s.lowDb));
    engine.setBand (1, BandShape::midBell, false, midHz / rate, decibels (s.midDb));
    engine.setBand (2, BandShape::shelf, false, highHz / rate, decibels (s.highDb));
    if (s.highPass)
        engine.setHighPass (false, highPassHz / rate);
    engine.setEqSat (s.eqSat);
    engine.setOutputStageModel (s.outputStage);
    engine.setDrive (defaultDrive);
}

template <typename T>
std::unique_ptr<EqChain<T>> makeChain (int quality, double hostRate, int preset)
{
    auto chain = std::make_unique<EqChain<T>>();
    EqProbe::qualityMode (*chain) = quality;
    EqProbe::bypassed (*chain) = false;
    chain->prepare (hostRate);

    if (quality == QualityMode::live)
        applySettings (EqProbe::liveEngine (*chain), settingsOf (preset), hostRate);
    else
        applySettings (EqProbe::directCore (*chain), settingsOf (preset), hostRate * EqProbe::osFactor (*chain));

    chain->reset();
    return chain;
}

template <typename T>
std::vector<T> noise (int length, double amplitude)
{
    std::mt19937 random (1);
    std::normal_distribution<double> gauss (0.0, amplitude);
    std::vector<T> x ((size_t) length);
    for (auto& sample : x)
    {
        if constexpr (std::is_same_v<T, S_Sample>)
            sample = S_Sample (gauss (random), gauss (random));
        else
            sample = gauss (random);
    }
    return x;
}

template <typename T>
void processSignal (EqChain<T>& chain, const std::vector<T>& signal)
{
    for (size_t done = 0; done < signal.size(); done += chunkSize)
    {
        SampleBlock<T> block;
        block.numSamples = (int) std::min<size_t> (chunkSize, signal.size() - done);
        std::copy_n (signal.begin() + (long) done, block.numSamples, block.samples);
        chain.processChunk (block, false);
        benchmark::DoNotOptimize (block.samples[0]);
    }
}

void setCounters (benchmark::State& state, double hostRate, int samplesEachIteration = samplesPerIteration)
{
    const double samples = (double) state.iterations() * samplesEachIteration;
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (samples / hostRate, benchmark::Counter::kIsRate);
}

// Arguments: quality, host rate, preset.
template <typename T>
void BM_Chain (benchmark::State& state)
{
    const int quality = (int) state.range (0);
    const double hostRate = (double) state.range (1);
    const ScopedFlushDenormals flush;
    auto chain = makeChain<T> (quality, hostRate, (int) state.range (2));
    const auto signal = noise<T> (samplesPerIteration, 0.25);
    processSignal (*chain, signal); // past the start-up of every filter

    for (auto _ : state)
        processSignal (*chain, signal);

    setCounters (state, hostRate);
}

void chainArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "quality", "rate", "preset" });
    for (int rate : { 44100, 48000, 96000 })
        for (int preset = 0; preset <= 4; ++preset)
            b->Args ({ QualityMode::full, rate, preset });
    for (int preset = 0; preset <= 4; ++preset)
        b->Args ({ QualityMode::eco, 48000, preset });
    for (int preset = 0; preset <= 4; ++preset)
        b->Args ({ QualityMode::live, 48000, preset });
}

BENCHMARK_TEMPLATE (BM_Chain, S_Sample)->Apply (chainArguments);
BENCHMARK_TEMPLATE (BM_Chain, double)->Apply (chainArguments);

/** The path given for what is prepared in its scope; false (and the path in
    force) where the CPU lacks AVX2. */
class ScopedSimdPath
{
public:
    explicit ScopedSimdPath (SimdPath path) : before (getSimdPath()), chosen (setSimdPath (path) == path) {}
    ~ScopedSimdPath() { setSimdPath (before); }
    bool isChosen() const noexcept { return chosen; }

private:
    SimdPath before;
    bool chosen;
};

SimdPath pathArgument (const benchmark::State& state, int index)
{
    return state.range (index) == 0 ? SimdPath::sse2 : SimdPath::avx2;
}

// The stereo chains of the targets at 48 kHz on each build. Arguments:
// quality, preset, path (0 SSE2, 1 AVX2).
void BM_ChainOnPath (benchmark::State& state)
{
    std::unique_ptr<EqChain<S_Sample>> chain;
    {
        const ScopedSimdPath path (pathArgument (state, 2));
        if (!path.isChosen())
        {
            state.SkipWithError ("this CPU has no AVX2");
            return;
        }
        chain = makeChain<S_Sample> ((int) state.range (0), 48000.0, (int) state.range (1));
    }

    const ScopedFlushDenormals flush;
    const auto signal = noise<S_Sample> (samplesPerIteration, 0.25);
    processSignal (*chain, signal);

    for (auto _ : state)
        processSignal (*chain, signal);

    setCounters (state, 48000.0);
}
BENCHMARK (BM_ChainOnPath)
    ->ArgNames ({ "quality", "preset", "avx2" })
    ->Apply (
        [] (benchmark::internal::Benchmark* b)
        {
            for (const auto& [quality, preset] :
                 { std::pair{ QualityMode::full, 3 }, std::pair{ QualityMode::full, 0 },
                   std::pair{ QualityMode::eco, 0 }, std::pair{ QualityMode::live, 0 } })
                for (int avx2 : { 0, 1 })
                    b->Args ({ quality, preset, avx2 });
        });

// The half-band resampler alone, stereo: host rate to 4x and back, in chunks
// of 32 as in Full at 48 kHz. Argument: path (0 SSE2, 1 AVX2).
void BM_HalfBand4x (benchmark::State& state)
{
    auto up = std::make_unique<Interpolator4x<S_Sample>>();
    auto down = std::make_unique<Decimator4x<S_Sample>>();
    {
        const ScopedSimdPath path (pathArgument (state, 0));
        if (!path.isChosen())
        {
            state.SkipWithError ("this CPU has no AVX2");
            return;
        }
        for (auto* stage : { &up->first, &up->second, &down->first.filter, &down->second.filter })
            stage->simd = &activeSimdKernels();
    }

    const ScopedFlushDenormals flush;
    const auto signal = noise<S_Sample> (samplesPerIteration, 0.25);
    S_Sample carry;
    const auto run = [&]
    {
        for (size_t done = 0; done < signal.size(); done += chunkSize)
        {
            const int n = chunkSize;
            S_Sample halfway[2 * chunkSize], fast[4 * chunkSize], twice[2 * chunkSize + 1], out[chunkSize];
            up->first.interpolate (signal.data() + done, halfway, n);
            up->second.interpolate (halfway, fast, n);
            up->second.interpolate (halfway + n, fast + 2 * n, n);
            down->second.decimate (fast, twice + 1, n);
            down->second.decimate (fast + 2 * n, twice + 1 + n, n);
            twice[0] = carry;
            carry = twice[2 * n];
            down->first.decimate (twice, out, n);
            benchmark::DoNotOptimize (out[0]);
        }
    };
    run();

    for (auto _ : state)
        run();

    setCounters (state, 48000.0);
}
BENCHMARK (BM_HalfBand4x)->ArgName ("avx2")->Arg (0)->Arg (1);

// One band change on the audio thread in Full at 48 kHz: the design and the
// auto gain it recomputes.
void BM_BandChange (benchmark::State& state)
{
    auto chain = makeChain<S_Sample> (QualityMode::full, 48000.0, 0);
    EqCore<S_Sample>& core = EqProbe::directCore (*chain);
    core.setAutoGainOn (true);
    const double rate = 48000.0 * EqProbe::osFactor (*chain);
    int step = 0;
    for (auto _ : state)
    {
        const double gainDb = (double) (step++ % 24) - 12.0;
        core.designBand (1, BandShape::midBell, false, 1000.0 / rate, decibels (gainDb));
        benchmark::DoNotOptimize (EqProbe::autoGainFactor (core));
    }
}
BENCHMARK (BM_BandChange);

/** A band model of n pieces, joined into one seq(...). */
juce::String repeatedModel (const char* piece, int n)
{
    juce::StringArray pieces;
    for (int i = 0; i < n; ++i)
        pieces.add (piece);
    return "seq(" + pieces.joinIntoString (", ") + ")";
}

/** The most pieces of one kind a model holds within the evaluation budget. */
juce::String costliestModel (const char* piece)
{
    int below = 1, above = 100000; // the budget takes 1 and refuses 100000
    while (above - below > 1)
    {
        const int middle = (below + above) / 2;
        (CompiledBandModel::compile (repeatedModel (piece, middle))->error.empty() ? below : above) = middle;
    }
    return repeatedModel (piece, below);
}

/** The built-in "German" band (an empty model), a model a user writes, and for each kind of
    operation the costliest model of it within the evaluation budget. */
const char* const benchedPieces[] = {
    nullptr,
    nullptr,
    "1",
    "gain * freq",
    "greater(gain, 1)",
    "pow(gain, 0.3)",
    "nothing",
    "peak(2, 1, 1000)",
    "highshelf(2, 0.7, 1000)",
    "biquad(0, 0, 1, 1, 1, 1, 1000)",
    "parallel(1, 0, 1, 1, 1, 0, 1, 1, 100, 1000)",
    "filter(1, peak(2, 1, 1000))",
};

juce::String benchedModel (int index)
{
    if (index == 0)
        return {};
    if (index == 1)
        return "filter(band, if(typeLowShelf, lowshelf(gain, 0.6, freq), peak(gain, 0.8, freq)))";
    return costliestModel (benchedPieces[index]);
}

// One evaluation of a band model on the audio thread: the mid band designed again on a
// prepared core (no auto gain), for the models of benchedModel. Arguments: model, rate.
void BM_BandModelEvaluation (benchmark::State& state)
{
    const double rate = (double) state.range (1);
    EqCore<S_Sample> core;
    core.prepare (rate, rate);
    auto compiled = CompiledBandModel::compile (benchedModel ((int) state.range (0)));
    if (!compiled->error.empty())
    {
        state.SkipWithError (compiled->error.c_str());
        return;
    }
    state.counters["estimate_us"] = 1.0e-3 * (double) compiled->program.cost;
    core.reserveFor (*compiled);
    core.selectModel (EqModel::german, compiled);
    for (int band = 0; band < 3; ++band)
        core.designBand (band, BandShape::shelf, false, 1000.0 / rate, 2.0);

    int step = 0;
    for (auto _ : state)
    {
        const double gainDb = (double) (step++ % 24) - 12.0;
        core.designBand (1, BandShape::midBell, false, 1000.0 / rate, decibels (gainDb));
        benchmark::DoNotOptimize (EqProbe::bandFilters (core)[1].b0);
    }
}
BENCHMARK (BM_BandModelEvaluation)
    ->ArgNames ({ "model", "rate" })
    ->Apply (
        [] (benchmark::internal::Benchmark* b)
        {
            for (int model = 0; model < (int) std::size (benchedPieces); ++model)
                for (int rate : { 48000, 384000 })
                    b->Args ({ model, rate });
        })
    ->Unit (benchmark::kMicrosecond);

// What one filter() call costs to hold a filter to its band's reach: the built-in models
// designed and measured anew at every step, or the table measured where the rate is set.
// Arguments: table (0 anew, 1 the table), rate.
void BM_FilterReach (benchmark::State& state)
{
    const bool table = state.range (0) != 0;
    const double rate = (double) state.range (1);
    BandReach reach;
    reach.prepare (rate);
    BandReach::Widened widened;
    const SectionDesign bell = designPeak (decibels (6.0), 1.0, 1000.0 / rate, rate);

    for (auto _ : state)
    {
        const bool within = table ? reach.allows (bell.section, bell.prototype, 1, 1000.0, widened)
                                  : staysWithinBandReach (bell.section, bell.prototype, 1, 1000.0, rate);
        benchmark::DoNotOptimize (within);
    }
}
BENCHMARK (BM_FilterReach)
    ->ArgNames ({ "table", "rate" })
    ->Args ({ 0, 48000 })
    ->Args ({ 1, 48000 })
    ->Args ({ 0, 384000 })
    ->Args ({ 1, 384000 })
    ->Unit (benchmark::kMicrosecond);

// Live at 48 kHz with a change of the mid band staged every 20 ms, so a
// crossfade (two core passes) runs nearly all the time. Only the audio
// thread's chunks are timed: the writer and the update stand for the
// processor's parameter handling and refresh thread and are paused out.
// Argument: preset.
template <typename T>
void BM_LiveStagedChanges (benchmark::State& state)
{
    const double hostRate = 48000.0;
    const ScopedFlushDenormals flush;
    auto chain = makeChain<T> (QualityMode::live, hostRate, (int) state.range (0));
    EqEngine<T>& engine = EqProbe::liveEngine (*chain);
    const auto signal = noise<T> (960, 0.25); // 20 ms
    int step = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        engine.setBand (1, BandShape::midBell, false, midHz / hostRate, decibels ((double) (step++ % 24) - 12.0));
        engine.update();
        state.ResumeTiming();
        processSignal (*chain, signal);
    }

    setCounters (state, hostRate, (int) signal.size());
}
BENCHMARK_TEMPLATE (BM_LiveStagedChanges, S_Sample)->ArgName ("preset")->Arg (0)->Arg (2);

// EqEngine::update after a band change: responses on the M + 1 bins, three
// transforms of 2M points, the kernel and the auto gain, and the copies under
// the two locks. M = 128, 144, 288 and 576 at 44.1, 48, 96 and 192 kHz.
void BM_EngineUpdate (benchmark::State& state)
{
    const double hostRate = (double) state.range (0);
    auto chain = makeChain<S_Sample> (QualityMode::live, hostRate, 0);
    EqEngine<S_Sample>& engine = EqProbe::liveEngine (*chain);
    engine.setAutoGainOn (true);
    int step = 0;
    for (auto _ : state)
    {
        engine.setBand (1, BandShape::midBell, false, midHz / hostRate, decibels ((double) (step++ % 24) - 12.0));
        engine.update();
        benchmark::DoNotOptimize (EqProbe::autoGainFactor (EqProbe::stagedCore (engine)));
    }
    state.counters["M"] = EqProbe::fftHalfSize (engine);
}
BENCHMARK (BM_EngineUpdate)
    ->ArgName ("rate")
    ->Arg (44100)
    ->Arg (48000)
    ->Arg (96000)
    ->Arg (192000)
    ->Unit (benchmark::kMicrosecond);

// The silent tail after a loud burst, against the loud part, in Full heavy
// stereo at 48 kHz: with flush-to-zero on, decaying filter states cost no
// more than signal. Arguments: tail (0 loud, 1 silent tail), flush on.
void BM_DenormalTail (benchmark::State& state)
{
    const bool tail = state.range (0) != 0;
    const ScopedFlushDenormals flush (state.range (1) != 0);
    auto chain = makeChain<S_Sample> (QualityMode::full, 48000.0, 2);
    const auto loud = noise<S_Sample> (samplesPerIteration, 0.5);
    const std::vector<S_Sample> silence ((size_t) samplesPerIteration);

    for (int i = 0; i < 12; ++i)
        processSignal (*chain, loud);
    if (tail)
        for (int i = 0; i < 30 * 48000 / samplesPerIteration; ++i) // 30 s of decay
            processSignal (*chain, silence);

    for (auto _ : state)
        processSignal (*chain, tail ? silence : loud);

    setCounters (state, 48000.0);
}
BENCHMARK (BM_DenormalTail)
    ->ArgNames ({ "tail", "flush" })
    ->Args ({ 0, 1 })
    ->Args ({ 1, 1 })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 0 });
} // namespace
} // namespace kestrune

BENCHMARK_MAIN();
