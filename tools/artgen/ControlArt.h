#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The small parts the widgets draw with: the LED strips, the recessed fields behind selectors
    and value boxes, and the selector glow.
*/

namespace kestrune
{
/** The frame side of the LED strip at a UI scale: 26, 32 or 39 pixels. */
int ledFrameSize (float scale) noexcept;

/** Where the LED sits in its frame: the middle of the LED component (23 x 23 at 100 %), which
    shows only the frame's top-left part. */
juce::Point<float> ledCentre (int frameSize) noexcept;

/** A vertical strip of six square frames: frame 0 the unlit LED in a dark grey lens, frames 1
    to 5 the lit LED in ledColours(), each with its halo. */
juce::Image drawLedStrip (float scale);

/** The recessed field at a UI scale (55 x 21, 68 x 26 or 82 x 31): transparent outer columns,
    a translucent grey rim, a near-black inner edge and a fill from 0x2D2D2D at the top to
    0x141414 at the bottom. Its middle columns are all alike, so it stretches. */
juce::Image drawField (float scale);

/** The selector glow: 154 x 102, white, nearly opaque over a wide ellipse and fading to
    nothing at the edges. */
juce::Image drawGlow();
} // namespace kestrune
