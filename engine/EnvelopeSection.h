#pragma once

#include "engine/Biquad.h"
#include "engine/S_Sample.h"
#include "engine/SampleBlock.h"

namespace kestrune
{
/** Advances a second-order section over a block without producing output: the
    activity envelopes are read from the section's history (y1). */
struct EnvelopeSection
{
    /** What the rectified signal is multiplied by: the drive times pi / 2. */
    static double levelScale (double drive) noexcept { return drive * 1.5707963267948966; }

    /** Feeds count values (at least 1) through section, updating only its
        history. Audio thread. */
    template <typename T>
    static void process (Biquad<T>& section, const T* values, unsigned count) noexcept
    {
        section.feed (values, (int) count);
    }

    /** The activity level of a non-linear stage: the rectified signal it
        shapes, times its drive and pi / 2, through the level section.
        count is at most maxChunkSize. Audio thread. */
    template <typename T>
    static void feedLevel (Biquad<T>& section, const T* signal, int count, double drive) noexcept
    {
        if (count <= 0)
            return;

        T levels[maxChunkSize];
        const double scale = levelScale (drive);
        for (int i = 0; i < count; ++i)
            levels[i] = laneAbs (signal[i]) * scale;

        process (section, levels, (unsigned) count);
    }
};
} // namespace kestrune
