#pragma once

#include "engine/AlignedBuffer.h"
#include "engine/SampleBlock.h"

#include <cstdint>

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
