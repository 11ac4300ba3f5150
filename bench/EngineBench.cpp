// Cost of the equaliser engine per host sample, single thread, with
// flush-to-zero and denormals-are-zero set as the product sets them, in
// chunks of 32 samples. Counters: ns_per_sample (CPU time per host sample)
// and realtime (seconds of audio processed per second of CPU time).

#include "engine/EqChain.h"
#include "engine/S_Sample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>
#include <xmmintrin.h>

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
template <typename T>
std::unique_ptr<EqChain<T>> makeChain (int quality, double hostRate, int preset)
{
    auto chain = std::make_unique<EqChain<T>>();
    chain->qualityMode = quality;
    chain->bypassed = false;
    chain->prepare (hostRate);
    chain->reset();

    EqCore<T>& core = chain->directCore;
    const double rate = hostRate * chain->osFactor;
    const bool heavy = preset != 0;
    core.designBand (0, BandShape::shelf, false, 100.0 / rate, decibels (heavy ? 6.0 : 4.0));
    core.designBand (1, BandShape::midBell, false, 1000.0 / rate, decibels (heavy ? 4.0 : -3.0));
    core.designBand (2, BandShape::shelf, false, 8000.0 / rate, decibels (heavy ? 5.0 : 3.0));
    if (!heavy)
        core.setHighPass (false, 40.0 / rate);
    core.eqSat = heavy;
    core.outputStage.model = preset;
    core.outputStage.drive = decibels (6.0) * 1.995;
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

void setCounters (benchmark::State& state, double hostRate)
{
    const double samples = (double) state.iterations() * samplesPerIteration;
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
}

BENCHMARK_TEMPLATE (BM_Chain, S_Sample)->Apply (chainArguments);
BENCHMARK_TEMPLATE (BM_Chain, double)->Apply (chainArguments);

// One band change on the audio thread in Full at 48 kHz: the design and the
// auto gain it recomputes.
void BM_BandChange (benchmark::State& state)
{
    auto chain = makeChain<S_Sample> (QualityMode::full, 48000.0, 0);
    EqCore<S_Sample>& core = chain->directCore;
    core.setAutoGainOn (true);
    const double rate = 48000.0 * chain->osFactor;
    int step = 0;
    for (auto _ : state)
    {
        const double gainDb = (double) (step++ % 24) - 12.0;
        core.designBand (1, BandShape::midBell, false, 1000.0 / rate, decibels (gainDb));
        benchmark::DoNotOptimize (core.autoGainFactor);
    }
}
BENCHMARK (BM_BandChange);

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

BENCHMARK_MAIN();
