#pragma once

#include "engine/AlignedBuffer.h"

#include <algorithm>
#include <cstdint>

namespace kestrune
{
/** A ring-buffer delay of `length` samples; length 0 passes the signal through. */
template <typename T>
class DelayLine
{
public:
    AlignedBuffer<T> buffer; // zeroed, rounded up to a multiple of 8 samples
    uint32_t length = 0;
    uint32_t position = 0;

    /** Changes the delay, keeping the newest min(old, new) samples in order so
        that a running delay can be shortened or lengthened without a jump in
        the order of the signal. Allocates: never on the audio thread. */
    void setLength (unsigned newLength)
    {
        if (newLength == length)
            return;

        AlignedBuffer<T> newBuffer ((newLength + 7u) / 8u * 8u);
        const uint32_t keep = std::min<uint32_t> (newLength, length);
        uint32_t from = position;
        for (uint32_t i = 0; i < keep; ++i)
        {
            from = (from == 0 ? length : from) - 1;
            newBuffer[newLength - 1 - i] = buffer[from];
        }

        buffer = std::move (newBuffer);
        length = newLength;
        position = 0;
    }

    void clear() noexcept
    {
        buffer.clear();
        position = 0;
    }

    /** Gives out the sample `length` samples old and stores x in its place. Audio thread. */
    T processSample (T x) noexcept
    {
        if (length == 0)
            return x;

        const T out = buffer[position];
        buffer[position] = x;
        position = position + 1 == length ? 0 : position + 1;
        return out;
    }

    /** Passes count samples through the delay in place. Audio thread. */
    void process (T* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = processSample (samples[i]);
    }

    /** Stores count samples without reading them back. Audio thread. */
    void store (const T* samples, int count) noexcept
    {
        if (length == 0)
            return;

        for (int i = 0; i < count; ++i)
        {
            buffer[position] = samples[i];
            position = position + 1 == length ? 0 : position + 1;
        }
    }
};
} // namespace kestrune
