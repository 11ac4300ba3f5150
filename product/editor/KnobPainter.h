#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    The product's rotary knob, painted from vector shapes and the two knob images, turned to the
    slider's value: the pointer runs from -132 to +132 degrees (0 up, clockwise positive) over the
    slider's range, whatever the slider's own rotary angles. The look-and-feels call it from
    drawRotarySlider. Message thread, inside a paint.
*/
namespace KnobPainter
{
/** What a knob's size class changes: grip segments, pointer half-width, star points and the
    insets of the two cap discs (as fractions of the knob's diameter). */
struct SizeClass
{
    int gripSegments;
    float pointerHalfWidth; // radians
    int starPoints;
    float greyDiscInset;
    float darkDiscInset;
};

/** The class of a knob width at a UI scale: width / scale below 67 is 0, below 77 is 1, below 88
    is 2, otherwise 3. */
int sizeClassFor (int width, float scale) noexcept;

/** The drawing parameters of class 0 to 3 (out-of-range classes are clamped). */
const SizeClass& sizeClass (int sizeClassIndex) noexcept;

/** The pointer angle in radians for a slider's value within its range: -132 degrees at the
    minimum, +132 at the maximum (a range of zero width gives the minimum's angle). */
float pointerAngle (double value, double minimum, double maximum) noexcept;
} // namespace KnobPainter

/** Paints the knob into the rectangle that Slider hands to drawRotarySlider, reading the slider's
    value, minimum and maximum itself. */
void drawRotaryKnob (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider, float scale);
} // namespace kestrune
