/*
 * Holds the fixed tables of skins, scales and LED colours that the art is drawn from, plus the
 * rounding of scaled lengths. Each table is built on first use and returned by const reference.
 * The catalogue walks skins and scales in table order, so reordering entries reorders its items.
 */
#include "tools/artgen/ArtSkin.h"

#include <cmath>

namespace kestrune
{
const std::array<ArtSkin, 4>& artSkins()
{
    // The empty suffix leaves that skin's button names ending in the scale.
    static const std::array<ArtSkin, 4> skins{ {
        { "American", "_s4", juce::Colour (91, 43, 103), juce::Colour (0xffe0b8ff) },
        { "British", "_s3", juce::Colour (127, 62, 21), juce::Colour (0xffffc879) },
        { "German", "", juce::Colour (35, 65, 111), juce::Colour (0xffa9dcff) },
        { "Soviet", "_s2", juce::Colour (112, 33, 33), juce::Colour (0xffff9c80) },
    } };
    return skins;
}

const std::array<ArtScale, 3>& artScales()
{
    static const std::array<ArtScale, 3> scales{ { { 1.0f, "100" }, { 1.25f, "125" }, { 1.5f, "150" } } };
    return scales;
}

int scaledImageSize (int designLength, float scale) noexcept
{
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<int> (std::nearbyint (static_cast<double> (designLength) * static_cast<double> (scale)));
}

const std::array<juce::Colour, 5>& ledColours()
{
    // Entry 0 belongs to frame 1.
    static const std::array<juce::Colour, 5> colours{ {
        juce::Colour (0xff62c6ff), // light blue
        juce::Colour (0xffff5a4a), // light red
        juce::Colour (0xff6cf060), // light green
        juce::Colour (0xffffa834), // light orange
        juce::Colour (0xffffffff), // white
    } };
    return colours;
}
} // namespace kestrune
