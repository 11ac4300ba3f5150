#pragma once

#include <cstdint>

/** The host block is cut into chunks of at most this many samples. */
constexpr int maxChunkSize = 32;

/** One chunk of audio handed to the engine; T is S_Sample or double. */
template <typename T>
struct SampleBlock
{
    // One slot more than a chunk can fill.
    T samples[maxChunkSize + 1];
    int32_t numSamples = 0;
};
