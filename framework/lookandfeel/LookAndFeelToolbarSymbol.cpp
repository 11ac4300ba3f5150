/*
 * Draws icon toggles on the toolbar shape, looking up the icon's size from the button text before
 * the shared caption code paints it.
 */
#include "framework/lookandfeel/LookAndFeelToolbarSymbol.h"

#include "framework/lookandfeel/IconTypeface.h"

namespace kestrune
{
// Matches the whole text, so a listed character with another beside it gets the default of 12.4.
float LookAndFeelToolbarSymbol::glyphHeight (const juce::String& text)
{
    static const struct
    {
        juce::juce_wchar glyph;
        float height;
    } heights[] = {
        { 0xf060, 10.0f }, { 0xf061, 10.0f }, { 0xf062, 10.0f }, { 0xf063, 10.0f },
        { 0xf0d8, 10.0f }, { 0xf27e, 13.0f }, { 0xf004, 10.0f },
    };

    for (const auto& h : heights)
        if (text == juce::String::charToString (h.glyph))
            return h.height;

    return 12.4f;
}

void LookAndFeelToolbarSymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown)
{
    drawToolbarButtonShape (g, isDown, button.isEnabled(), button.findColour (juce::TextButton::buttonColourId),
                            (float) button.getWidth(), (float) button.getHeight());
    // drawShadowedCaption draws with the current font, so this has to come first.
    g.setFont (getIconFont (glyphHeight (button.getButtonText()) * scale));
    drawShadowedCaption (g, button, juce::Colour (0x99000000));
}
} // namespace kestrune
