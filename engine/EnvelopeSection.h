#pragma once

#include "engine/Biquad.h"

/** Advances a second-order section over a block without producing output: the
    activity envelopes are read from the section's history (y1). */
struct EnvelopeSection
{
    /** Feeds count values (at least 1) through section, updating only its
        history. Audio thread. */
    template <typename T>
    static void process (Biquad<T>& section, const T* values, unsigned count) noexcept
    {
        section.feed (values, (int) count);
    }
};
