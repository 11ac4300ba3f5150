/*
 * Leaves rotary sliders undrawn by overriding the knob drawing with an empty body.
 */
#include "product/editor/LookAndFeelCustom2.h"

namespace kestrune
{
void LookAndFeelCustom2::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}
} // namespace kestrune
