#pragma once

#include "product/editor/LookAndFeelCustom2.h"

namespace kestrune
{
/**
    The output trim button: its text centred on the field image inside a thin rounded outline in
    the text colour (half transparent at rest, mostly opaque under the mouse, the colour's own
    alpha while pressed); labels always on the field image, never dimmed. Rotary sliders draw nothing
   (LookAndFeelCustom2).
*/
class LookAndFeelCustom3 : public LookAndFeelCustom2
{
public:
    LookAndFeelCustom3() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
} // namespace kestrune
