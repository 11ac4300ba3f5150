#pragma once

#include "tools/artgen/ArtSkin.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kestrune
{
/** One kind of image button: its resource base name and its size at 100 %. */
struct ButtonKind
{
    const char* base;
    int width;
    int height;
};

/** The eleven kinds, in the order of their resource names' bases. */
const std::array<ButtonKind, 11>& buttonKinds();

/**
    The image buttons: hardware keys lit from above. Released ("up") a key stands on a drop
    shadow; pressed or switched on ("down") it sits one pixel lower, its face hollowed and its
    legend lit in the skin's light colour. Sizes are the kind's at the scale, rounded half to
    even; a transparent margin around the key takes its shadow.
*/
juce::Image drawButton (const ButtonKind& kind, bool down, float scale, const ArtSkin& skin);
} // namespace kestrune
