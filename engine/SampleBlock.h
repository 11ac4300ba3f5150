#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

namespace kestrune
{
/** The host block is cut into chunks of at most this many samples. */
constexpr int maxChunkSize = 32;

/** Asks a SampleBlock to leave its samples unset (see ScratchSamples). */
struct LeaveSamplesUnset
{
};

/** One chunk of audio handed to the engine; T is S_Sample or double. */
template <typename T>
struct SampleBlock
{
    /** Samples as their type's default makes them: S_Sample starts at zero. */
    SampleBlock() noexcept
    {
        for (auto& sample : samples)
            new (&sample) T;
    }

    /** For a scratch block whose samples are written before they are read. */
    explicit SampleBlock (LeaveSamplesUnset) noexcept {}

    union
    {
        // One slot more than a chunk can fill.
        T samples[maxChunkSize + 1];
    };
    int32_t numSamples = 0;
};

/** Stack room for count samples, left unset: a stereo sample's constructor
    clears it, which for a chunk's scratch buffers costs more than the work that
    then overwrites it. Only for buffers written before they are read. */
template <typename T, int count>
class ScratchSamples
{
public:
    static_assert (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

    T* data() noexcept { return reinterpret_cast<T*> (room); }

private:
    alignas (T) unsigned char room[sizeof (T) * count];
};
} // namespace kestrune
