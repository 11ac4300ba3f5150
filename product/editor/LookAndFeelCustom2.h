#pragma once

#include "product/editor/LookAndFeelCustom.h"

namespace kestrune
{
/** The product look without a knob: rotary sliders draw nothing. The base of LookAndFeelCustom3. */
class LookAndFeelCustom2 : public LookAndFeelCustom
{
public:
    LookAndFeelCustom2() = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
} // namespace kestrune
