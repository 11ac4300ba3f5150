#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kestrune
{
/**
    One EQ model's look: its panel colour, the suffix of its button images and the colour its
    pressed buttons light up in. The order is the models' parameter order (American, British,
    German, Soviet).
*/
struct ArtSkin
{
    const char* model;
    const char* buttonSuffix;
    juce::Colour panel;
    juce::Colour light;
};

const std::array<ArtSkin, 4>& artSkins();

/** The three UI scales, with the suffix their images carry ("100", "125", "150"). */
struct ArtScale
{
    float factor;
    const char* suffix;
};

const std::array<ArtScale, 3>& artScales();

/** A design length at a UI scale, rounded half to even (27 at 1.5 is 40, 22 at 1.25 is 28). */
int scaledImageSize (int designLength, float scale) noexcept;

/** The lit colours of the LED strip's frames 1 to 5: light blue, light red, light green,
    light orange, white. */
const std::array<juce::Colour, 5>& ledColours();

/** The dark frame around the panel. */
inline const juce::Colour frameColour{ 0xff1c1c1e };
} // namespace kestrune
