#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrune
{
/** The knob texture: 800 x 800, opaque, brushed grey grain from 0x4D4D4D to 0x7A7A7A; the
    knob painter lays it over the cap at low opacity and turns it with the knob. */
juce::Image drawKnobTexture();

/** The knob highlight: 200 x 200, white, its alpha a conical sheen (bright quarters at the
    upper left and lower right, dark ones between) meeting at the centre. */
juce::Image drawKnobHighlight();
} // namespace kestrune
