#pragma once

#include "engine/AlignedBuffer.h"
#include "engine/S_Sample.h"
#include "engine/SampleBlock.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>

/** kernel[0] x samples[0] + ... + kernel[taps - 1] x samples[taps - 1], with
    taps a multiple of 8 (kernels are padded with zero taps): four two-lane
    accumulators, 8 taps per step. Audio thread. */
inline double firDotProduct (const double* kernel, const double* samples, int taps) noexcept
{
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd(), acc2 = _mm_setzero_pd(), acc3 = _mm_setzero_pd();
    for (int i = 0; i < taps; i += 8)
    {
        acc0 = _mm_add_pd (acc0, _mm_mul_pd (_mm_load_pd (kernel + i), _mm_loadu_pd (samples + i)));
        acc1 = _mm_add_pd (acc1, _mm_mul_pd (_mm_load_pd (kernel + i + 2), _mm_loadu_pd (samples + i + 2)));
        acc2 = _mm_add_pd (acc2, _mm_mul_pd (_mm_load_pd (kernel + i + 4), _mm_loadu_pd (samples + i + 4)));
        acc3 = _mm_add_pd (acc3, _mm_mul_pd (_mm_load_pd (kernel + i + 6), _mm_loadu_pd (samples + i + 6)));
    }
    const __m128d sum = _mm_add_pd (_mm_add_pd (acc0, acc1), _mm_add_pd (acc2, acc3));
    return _mm_cvtsd_f64 (_mm_add_sd (sum, _mm_unpackhi_pd (sum, sum)));
}

/** The same for stereo pairs: each tap spread over both lanes, 4 taps per step. */
inline S_Sample firDotProduct (const double* kernel, const S_Sample* samples, int taps) noexcept
{
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd(), acc2 = _mm_setzero_pd(), acc3 = _mm_setzero_pd();
    for (int i = 0; i < taps; i += 4)
    {
        acc0 = _mm_add_pd (acc0, _mm_mul_pd (_mm_load1_pd (kernel + i), samples[i].v));
        acc1 = _mm_add_pd (acc1, _mm_mul_pd (_mm_load1_pd (kernel + i + 1), samples[i + 1].v));
        acc2 = _mm_add_pd (acc2, _mm_mul_pd (_mm_load1_pd (kernel + i + 2), samples[i + 2].v));
        acc3 = _mm_add_pd (acc3, _mm_mul_pd (_mm_load1_pd (kernel + i + 3), samples[i + 3].v));
    }
    return S_Sample (_mm_add_pd (_mm_add_pd (acc0, acc1), _mm_add_pd (acc2, acc3)));
}

/** Stores count samples below position in a doubled history window (newest
    lowest, the spare room in front taking the overflow). Audio thread. */
template <typename T>
inline void storeBelow (T* history, int position, const T* samples, int count, int stride = 1) noexcept
{
    for (int i = 0; i < count; ++i)
        history[position - 1 - i] = samples[i * stride];
}

/** After count samples were stored below position: when the spare room was
    used, copies the window starting at the newest sample to the upper half
    and returns the top of the window; otherwise returns position - count.
    Audio thread. */
template <typename T>
inline int32_t advanceWindow (T* history, int32_t position, int32_t windowLength, int count) noexcept
{
    if (position < count)
    {
        const T* newest = history + position - count;
        std::copy (newest, newest + windowLength, history + windowLength);
        return windowLength;
    }
    return position - count;
}

/** A FIR filter with real taps and a ring history over the sample type T.

    The ring holds a doubled history window so that every dot product reads one
    contiguous run: spare room for a whole chunk in front (samples are stored
    below `position`, newest lowest), 2 x ringLength samples of window, and a
    tail for the zero taps that pad the kernel to a multiple of 8.

    Assignment takes the configuration (taps) and keeps the running state
    (history, position) unless the ring length changes.
*/
template <typename T>
class FirFilter
{
public:
    static constexpr int spareRoom = maxChunkSize;
    static constexpr int tailRoom = 8; // padded dot products may read up to 7 samples past the window
    static constexpr int tapPadding = 8;

    AlignedBuffer<double> kernel; // numTaps taps, zero-padded to a multiple of 8
    T* history = nullptr;         // ring + spareRoom
    AlignedBuffer<T> ring;
    int32_t ringLength = 0;
    int32_t position = 0;
    int32_t numTaps = 0;

    FirFilter() { allocateRing (0); }

    FirFilter (const FirFilter& other) : FirFilter() { *this = other; }

    FirFilter& operator= (const FirFilter& other)
    {
        if (this == &other)
            return *this;

        if (numTaps != other.numTaps)
            allocateKernel (other.numTaps);

        for (int i = 0; i < numTaps; ++i)
            kernel[(size_t) i] = other.kernel[(size_t) i];

        if (ringLength != other.ringLength)
            allocateRing (other.ringLength);

        return *this;
    }

    /** Loads count taps as the table and history length. An odd table whose
        last tap is zero (either sign) runs with one tap less. */
    void setCoefficients (const double* table, unsigned count)
    {
        const bool dropLast = (count % 2) == 1 && table[count - 1] == 0.0;
        allocateKernel ((int) (dropLast ? count - 1 : count));
        for (int i = 0; i < numTaps; ++i)
            kernel[(size_t) i] = table[i];

        allocateRing ((int) count);
    }

    /** Silence in the history; position back to the top of the window. */
    void clearHistory() noexcept
    {
        ring.clear();
        position = ringLength;
    }

    static constexpr size_t ringSizeFor (int length) noexcept { return (size_t) (spareRoom + 2 * length + tailRoom); }

    /** Filters and down-samples by factor: for each of the count outputs the
        next factor inputs enter the history, and the output is the kernel
        against the first of them and the samples before it (the later ones
        take part in later outputs). in holds factor x count samples.
        Audio thread. */
    void processDecimating (const T* in, T* out, int count, int factor) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            storeBelow (history, position, in + j * factor, factor);
            out[j] = dotProduct (history + position - 1);
            position = advanceWindow (history, position, ringLength, factor);
        }
    }

    /** The kernel against newest and the samples after it in memory (older
        in time). Audio thread. */
    T dotProduct (const T* newest) const noexcept { return firDotProduct (kernel.get(), newest, (int) kernel.size()); }

private:
    void allocateKernel (int taps)
    {
        numTaps = taps;
        kernel.allocate ((size_t) ((taps + tapPadding - 1) / tapPadding * tapPadding));
    }

    void allocateRing (int length)
    {
        ringLength = length;
        ring.allocate (ringSizeFor (length));
        history = ring.get() + spareRoom;
        position = length;
    }
};
