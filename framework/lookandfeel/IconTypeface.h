#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrune
{
/**
    The icon font (Font Awesome 4 code points), parsed once per process by whichever of its users
    draws first and kept until the program ends. drawIconGlyph and the symbol look-and-feels all
    draw with this one reference. Safe to call from any thread.
*/
juce::Typeface::Ptr getIconTypeface();

/** A font on the icon typeface at the given height (clamped to 0.1..10000 by JUCE). */
juce::Font getIconFont (float height);

/**
    Draws the one glyph of codePoint in the icon font at the given height, centred in area, in g's
    current colour or fill. The font stays set in g afterwards. The glyph is never scaled to fit:
    JUCE's single-line layout drops it when its advance exceeds the area's width by more than 1.
*/
void drawIconGlyph (juce::Graphics& g, juce::juce_wchar codePoint, float height, juce::Rectangle<float> area);
} // namespace kestrune
