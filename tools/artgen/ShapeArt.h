#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The two vector shapes of the settings page, as paths (the generator writes them in JUCE's
    path stream format, which juce::Path::loadPathFromData reads).
*/

namespace kestrune
{
/** A computer mouse in a 254.4 x 474.7 box: the body with a short cable leaving its top edge,
    and four shapes cut out of it under the non-zero rule (the two buttons, the wheel between
    them and the lower body), so it fills as an outline. */
juce::Path makeMouseShape();

/** The maker's emblem: a ring around a "K" rune, with four marks outside the ring at the
    compass points; centred on the origin, about 112 units across. */
juce::Path makeEmblemShape();

/** The path stream bytes of a path. */
juce::MemoryBlock pathData (const juce::Path& path);
} // namespace kestrune
