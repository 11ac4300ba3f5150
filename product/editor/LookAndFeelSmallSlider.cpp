/*
 * Hands the knob to the shared painter with the slider itself and the current scale; the position
 * and angle arguments go unused.
 */
#include "product/editor/LookAndFeelSmallSlider.h"

#include "product/editor/KnobPainter.h"

namespace kestrune
{
void LookAndFeelSmallSlider::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float,
                                               float, juce::Slider& slider)
{
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}
} // namespace kestrune
