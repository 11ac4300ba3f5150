#pragma once

#include "engine/AlignedBuffer.h"
#include "engine/S_Sample.h"
#include "engine/SampleBlock.h"
#include "engine/SimdKernels.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>
#include <type_traits>

namespace kestrune
{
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
    (history, position) unless the ring length changes. The kernel storage is
    a capacity: assigning a kernel that fits reuses it, so filters given room
    for the longest kernel beforehand (reserveKernel) exchange kernels of any
    length without allocating.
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
    const SimdKernels* simd = &activeSimdKernels(); // the stereo dot products' build

    FirFilter() { allocateRing (0); }

    FirFilter (const FirFilter& other) : FirFilter() { *this = other; }

    FirFilter& operator= (const FirFilter& other)
    {
        if (this == &other)
            return *this;

        setKernel (other.kernel.get(), other.numTaps);

        if (ringLength != other.ringLength)
            allocateRing (other.ringLength);

        return *this;
    }

    /** Takes count taps as the kernel. Allocates only when they do not fit
        the kernel storage; the history stays. */
    void setKernel (const double* taps, int count)
    {
        const int previousPadded = paddedTaps (numTaps);
        if (paddedTaps (count) > (int) kernel.size())
            allocateKernel (count);
        numTaps = count;

        std::copy (taps, taps + count, kernel.get());
        // Stale taps of a longer kernel would join the padded dot product.
        const int end = std::max (paddedTaps (count), previousPadded);
        std::fill (kernel.get() + count, kernel.get() + std::min (end, (int) kernel.size()), 0.0);
    }

    /** Kernel storage for at least taps taps, cleared along with the kernel. */
    void reserveKernel (int taps)
    {
        allocateKernel (taps);
        numTaps = 0;
    }

    /** A ring for a window of length samples: silent, at the top of its window. */
    void setRingLength (int length) { allocateRing (length); }

    /** Takes the history and position of a filter with the same ring length,
        so that this one continues where the other stands. */
    void copyRunningState (const FirFilter& other) noexcept
    {
        if (other.ringLength != ringLength || &other == this)
            return;
        std::copy (other.ring.get(), other.ring.get() + ring.size(), ring.get());
        position = other.position;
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
        // As many outputs at a time as the spare room takes their inputs.
        const int group = std::max (1, spareRoom / std::max (1, factor));
        for (int j = 0; j < count; j += group)
        {
            const int outputs = std::min (group, count - j);
            storeBelow (history, position, in + j * factor, outputs * factor);
            dotProducts (history + position - 1, -factor, outputs, out + j);
            position = advanceWindow (history, position, ringLength, outputs * factor);
        }
    }

    /** Filters count samples (at most maxChunkSize) in place: the whole
        block enters the history, then each output is the kernel against its
        input and the samples before it. The kernel is at most ringLength
        taps long. Audio thread. */
    void process (T* samples, int count) noexcept
    {
        storeBelow (history, position, samples, count);
        dotProducts (history + position - 1, -1, count, samples);
        position = advanceWindow (history, position, ringLength, count);
    }

    /** count outputs into out: output j is the kernel against newest + j x step
        and the samples after it. Audio thread. */
    void dotProducts (const T* newest, int step, int count, T* out) const noexcept
    {
        if constexpr (std::is_same_v<T, S_Sample>)
        {
            simd->firDotProducts (kernel.get(), paddedTaps (numTaps), asDoublePairs (newest), -step, count,
                                  asDoublePairs (out), 1);
        }
        else
        {
            for (int j = 0; j < count; ++j)
                out[j] = dotProduct (newest + j * step);
        }
    }

    /** The kernel against newest and the samples after it in memory (older
        in time). Audio thread. */
    T dotProduct (const T* newest) const noexcept { return firDotProduct (kernel.get(), newest, paddedTaps (numTaps)); }

    /** The taps a dot product runs over: numTaps padded with zeros to a multiple of 8. */
    int paddedLength() const noexcept { return paddedTaps (numTaps); }

private:
    static const double* asDoublePairs (const S_Sample* samples) noexcept
    {
        return reinterpret_cast<const double*> (samples);
    }
    static double* asDoublePairs (S_Sample* samples) noexcept { return reinterpret_cast<double*> (samples); }

    static int paddedTaps (int taps) noexcept { return (taps + tapPadding - 1) / tapPadding * tapPadding; }

    void allocateKernel (int taps)
    {
        numTaps = taps;
        kernel.allocate ((size_t) paddedTaps (taps));
    }

    void allocateRing (int length)
    {
        ringLength = length;
        ring.allocate (ringSizeFor (length));
        history = ring.get() + spareRoom;
        position = length;
    }
};
} // namespace kestrune
