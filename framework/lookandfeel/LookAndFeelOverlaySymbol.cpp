/*
 * Draws button and toggle captions in the icon font at the current UI scale. Both methods set the
 * font first, then fit the text into an area inset from the button's edges; the button text adds a
 * white copy and a pressed shift, while the toggle text has neither.
 */
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"

#include "framework/lookandfeel/IconTypeface.h"
#include "framework/lookandfeel/LookAndFeelParts.h"

namespace kestrune
{
namespace
{
// Compares the whole text, so an arrow with another character beside it does not count and is
// drawn at the larger size.
bool isArrowGlyph (const juce::String& text)
{
    for (const juce::juce_wchar c : { 0xf060, 0xf061, 0xf062, 0xf063, 0xf0d8 })
        if (text == juce::String::charToString (c))
            return true;

    return false;
}
} // namespace

void LookAndFeelOverlaySymbol::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    g.setFont (getIconFont (11.0f * scale));

    const int w = button.getWidth();
    const int h = button.getHeight();
    const int yIndent = juce::jmin (4, juce::roundToInt (0.3f * (float) h));
    const int d = isButtonDown ? 1 : 0;

    // The white copy goes first and one pixel lower, so it stays visible as a light edge below the
    // coloured text; pressing moves both down by one.
    g.setColour (juce::Colours::white);
    g.drawFittedText (button.getButtonText(), 1, yIndent + d, w - 2, h - 2 * yIndent, juce::Justification::centred, 2,
                      0.0f);
    g.setColour (LookAndFeelParts::buttonTextColour (button));
    g.drawFittedText (button.getButtonText(), 1, yIndent + d - 1, w - 2, h - 2 * yIndent, juce::Justification::centred,
                      2, 0.0f);
}

void LookAndFeelOverlaySymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    g.setFont (getIconFont ((isArrowGlyph (button.getButtonText()) ? 10.0f : 11.0f) * scale));

    const int h = button.getHeight();
    const int yIndent = juce::jmin (4, juce::roundToInt (0.3f * (float) h));

    g.setColour (LookAndFeelParts::buttonTextColour (button));
    g.drawFittedText (button.getButtonText(), 1, yIndent, button.getWidth() - 2, h - 2 * yIndent,
                      juce::Justification::centred, 2, 0.0f);
}
} // namespace kestrune
