#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrune
{
/**
    What every drawing of the generator shares: the legend typeface, empty images to draw on
    and the PNG encoding.
*/
namespace ArtCanvas
{
/** Loads the legend typeface (Open Sans Semibold) from a font file; false when it cannot. */
bool loadLegendTypeface (const juce::File& fontFile);

/** The legend typeface at a height in pixels. */
juce::Font legendFont (float height);

/** A transparent ARGB image, or an opaque RGB one. */
juce::Image makeImage (int width, int height, bool transparent);

/** The outline of a line of text, fitted into area (centred, squeezed down to 0.8 of its
    width when it does not fit). */
juce::Path textOutline (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area);

/** Adds a text with a word spacing of extra pixels between its letters, centred on area. */
juce::Path spacedTextOutline (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                              float extra);

/** The PNG file of an image. */
juce::MemoryBlock encodePng (const juce::Image& image);

/** A rounded rectangle with a radius for each corner, clockwise on screen or against it
    (against it cuts a hole out of a clockwise outline under the non-zero rule). */
void addRoundedRectangle (juce::Path& path, juce::Rectangle<float> r, float topLeft, float topRight, float bottomRight,
                          float bottomLeft, bool clockwise);
} // namespace ArtCanvas
} // namespace kestrune
