#include "product/editor/LookAndFeelCustom3.h"

#include "product/editor/FieldPainter.h"

void LookAndFeelCustom3::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    FieldPainter::drawField (g, button.getWidth(), scale);
}

void LookAndFeelCustom3::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool over, bool down)
{
    LookAndFeelCustom2::drawButtonText (g, button, over, down);
}

void LookAndFeelCustom3::drawLabel (juce::Graphics& g, juce::Label& label)
{
    FieldPainter::drawField (g, label.getWidth(), scale);
}

void LookAndFeelCustom3::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}
