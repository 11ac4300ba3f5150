#pragma once

#include "product/editor/LookAndFeelCustom.h"

namespace kestrune
{
/** The high-pass frequency knob: the product knob, a class of its own so the knob may differ from
    the band knobs (today only through the painter's size classes). */
class LookAndFeelSmallSlider : public LookAndFeelCustom
{
public:
    LookAndFeelSmallSlider() = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
} // namespace kestrune
