#include "product/editor/LookAndFeelNakedButton.h"

void LookAndFeelNakedButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void LookAndFeelNakedButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool over, bool down)
{
    LookAndFeelCustom::drawButtonText (g, button, over, down);
}

void LookAndFeelNakedButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    LookAndFeelCustom::drawLabel (g, label);
}
