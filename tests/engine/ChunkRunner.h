#pragma once

#include "engine/EqChain.h"
#include "engine/EqDsp.h"
#include "engine/S_Sample.h"
#include "engine/SampleBlock.h"
#include "support/EqProbe.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <random>
#include <vector>

/* Drives engine chains chunk by chunk the way the product processor does:
   consecutive chunks of at most 32 samples in time order. */

namespace kestrune::test
{
/** The chunk lengths: the same length every time, or a cycle of lengths. */
using ChunkSplit = std::function<int (int chunkIndex)>;

inline ChunkSplit fixedChunks (int length)
{
    return [length] (int) { return length; };
}

/** 1, 2, ..., 32, 1, 2, ...: every chunk length in turn. */
inline ChunkSplit everyChunkLength()
{
    return [] (int index) { return index % maxChunkSize + 1; };
}

/** Runs input through process(block) in chunks; returns the output. */
template <typename T, typename Process>
std::vector<T> runInChunks (const std::vector<T>& input, const ChunkSplit& split, Process&& process)
{
    std::vector<T> output (input.size());
    std::size_t done = 0;
    for (int index = 0; done < input.size(); ++index)
    {
        SampleBlock<T> block;
        block.numSamples = (int) std::min<std::size_t> ((std::size_t) split (index), input.size() - done);
        std::copy_n (input.begin() + (std::ptrdiff_t) done, block.numSamples, block.samples);
        process (block);
        std::copy_n (block.samples, block.numSamples, output.begin() + (std::ptrdiff_t) done);
        done += (std::size_t) block.numSamples;
    }
    return output;
}

template <typename T>
std::vector<T> runChain (EqChain<T>& chain, const std::vector<T>& input, const ChunkSplit& split = fixedChunks (32),
                         bool bypassFlag = false)
{
    return runInChunks (input, split, [&] (SampleBlock<T>& block) { chain.processChunk (block, bypassFlag); });
}

inline std::vector<S_Sample> runDsp (EqDsp& dsp, const std::vector<S_Sample>& input, double& outputPeak,
                                     const ChunkSplit& split = fixedChunks (32))
{
    return runInChunks (input, split,
                        [&] (SampleBlock<S_Sample>& block) { dsp.processChunk (block, false, outputPeak); });
}

/** A chain prepared and reset for a host rate in a quality mode, processing
    from the first sample (no fade in from bypass). */
template <typename T>
void prepareChain (EqChain<T>& chain, int quality, double hostRate)
{
    EqProbe::qualityMode (chain) = quality;
    EqProbe::bypassed (chain) = false;
    chain.prepare (hostRate);
    chain.reset();
}

/** Designs one band of the chain in use, as the product's band parameters do. */
inline void applyBand (EqDsp& dsp, int band, int shape, bool bypass, double freqOverHostRate, double linearGain)
{
    EqSettings settings;
    settings.core.bands[band] = { bypass, shape, freqOverHostRate, linearGain };
    dsp.apply (settings, EqSettings::bandPart (band));
}

/** Uniform noise pairs in -amplitude .. amplitude, reproducible from seed. */
inline std::vector<S_Sample> noisePairs (int length, unsigned seed, double amplitude = 1.0)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-amplitude, amplitude);
    std::vector<S_Sample> x ((std::size_t) length);
    for (auto& sample : x)
        sample = S_Sample (noise (random), noise (random));
    return x;
}

/** A chunk of a random length from 1 to 32 samples, at most limit, of
    uniform noise pairs in -1 .. 1: the chunks of a host that cuts blocks
    anywhere. */
inline SampleBlock<S_Sample> randomNoiseChunk (std::mt19937& random, int limit)
{
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::uniform_int_distribution<int> chunkLength (1, maxChunkSize);
    SampleBlock<S_Sample> block;
    block.numSamples = std::min (chunkLength (random), limit);
    for (int i = 0; i < block.numSamples; ++i)
        block.samples[i] = S_Sample (noise (random), noise (random));
    return block;
}

/** A sample of type T from a left and a right value (mono takes left). */
template <typename T>
T makeSample (double left, double right);

template <>
inline double makeSample<double> (double left, double)
{
    return left;
}

template <>
inline S_Sample makeSample<S_Sample> (double left, double right)
{
    return S_Sample (left, right);
}

/** Lane 0 (left) or 1 (right) of a sample; mono has one lane for both. */
inline double lane (double sample, int)
{
    return sample;
}
inline double lane (S_Sample sample, int index)
{
    return index == 0 ? sample.left() : sample.right();
}
} // namespace kestrune::test
