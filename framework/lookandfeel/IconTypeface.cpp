/*
 * Loads the embedded icon font on first use and keeps one shared typeface, on which each call
 * builds a font of its own at the wanted height.
 */
#include "framework/lookandfeel/IconTypeface.h"

#include "KestruneFonts.h"

namespace kestrune
{
juce::Typeface::Ptr getIconTypeface()
{
    // Function-local static: a thread-safe one-time initialisation; dropped at program exit.
    static const juce::Typeface::Ptr icons = juce::Typeface::createSystemTypefaceFor (
        KestruneFonts::FontAwesome_otf, (size_t) KestruneFonts::FontAwesome_otfSize);
    return icons;
}

juce::Font getIconFont (float height)
{
    juce::Font font (getIconTypeface());
    font.setHeight (height);
    return font;
}

void drawIconGlyph (juce::Graphics& g, juce::juce_wchar codePoint, float height, juce::Rectangle<float> area)
{
    // The font must be set before drawText, which lays the glyph out with g's current font.
    g.setFont (getIconFont (height));
    g.drawText (juce::String::charToString (codePoint), area, juce::Justification::centred, false);
}
} // namespace kestrune
