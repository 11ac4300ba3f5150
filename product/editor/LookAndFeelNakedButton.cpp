/*
 * Draws a button as bare text, with an empty background override, and a label as text over a
 * shadow, both through the text helpers of the base class.
 */
#include "product/editor/LookAndFeelNakedButton.h"

#include "framework/typefaces/SharedTypefaces.h"

namespace kestrune
{
void LookAndFeelNakedButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void LookAndFeelNakedButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Not scaled: the band labels keep their text size at every UI scale.
    drawButtonTextIn (g, button, getRegularFont (14.0f), juce::Justification::centredRight);
}

void LookAndFeelNakedButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto border = label.getBorderSize();
    const auto w = label.getWidth() - border.getLeftAndRight();
    const auto h = label.getHeight() - border.getTopAndBottom();
    const auto font = label.getFont();
    const auto text = label.getText();
    const auto justification = label.getJustificationType();

    // The shadow goes first so that the text covers it, and sits one pixel further right and down.
    // A disabled label has alpha 0.5, which leaves the shadow at 0.5 x 0.5 = 0.25.
    drawTextIn (g, text, font, juce::Colours::black.withMultipliedAlpha (0.5f * alpha),
                { border.getLeft() + 1, 2, w, h }, justification, 1, 1.0f);
    drawTextIn (g, text, font, label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha),
                { border.getLeft(), 1, w, h }, justification, 1, 1.0f);
}
} // namespace kestrune
