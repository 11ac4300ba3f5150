#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/** The three-slice painter: the PNG's left cap, its middle stretched, and its right cap across
    width pixels from x 0, at the image's own height from y 0. Caps are never stretched; below
    the two caps' width the middle is left out and the caps overlap. */
void drawThreeSliceImage (juce::Graphics& g, const void* pngData, int pngSize, int width, int leftCap, int rightCap);

/**
    The dark recessed field behind selectors, editable labels and the trim button. The field
    images are made as high as the controls they back at each UI scale.
*/
namespace FieldPainter
{
struct FieldImage
{
    const void* data;
    int size;
    int cap; // both caps, in pixels
};

/** The field image for a look-and-feel scale: exactly 1.25 gives the 68 x 26 image with caps 13,
    exactly 1.5 the 82 x 31 one with caps 15, anything else the 55 x 21 one with caps
    (int) (10.5 x scale). */
FieldImage fieldImageFor (float scale) noexcept;

/** The field image for the scale across width pixels, through the three-slice painter. */
void drawField (juce::Graphics& g, int width, float scale);
} // namespace FieldPainter
} // namespace kestrune
