/*
 * Draws a tick box as the inherited overlay box with an icon-font tick over it, using a colour
 * table derived from the parent's overlay colours. Box and tick both take their enabled state from
 * the component, not from the argument passed in.
 */
#include "framework/lookandfeel/LookAndFeelOverlayCheckbox.h"

#include "framework/lookandfeel/IconTypeface.h"
#include "framework/lookandfeel/OverlayVariantColours.h"

namespace kestrune
{
LookAndFeelOverlayCheckbox::LookAndFeelOverlayCheckbox()
{
    const auto full = OverlayVariantColours::changedFrom (overlayColours(), 0xff111111, 0xff111111);
    ColourTable::apply (*this, ColourTable::shortOf (full));
}

void LookAndFeelOverlayCheckbox::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                              float h, bool ticked, bool, bool highlighted, bool down)
{
    drawOverlayBox (g, highlighted, down, component.isEnabled(), x, y + 3.0f, w, h);

    if (!ticked)
        return;

    const float s = scale;
    // Grows the given bounds by 10 x scale on each side, then shifts them right and down by the
    // unscaled offset. At scale 1, x = 0 and w = 20, offset 1 spans -9 to 31.
    const auto area = [&] (float offset)
    { return juce::Rectangle<float> (x - 10.0f * s + offset, y - 10.0f * s + offset, w + 20.0f * s, h + 20.0f * s); };

    // Dimmed with the box when disabled.
    const float alpha = component.isEnabled() ? 1.0f : 0.5f;
    // The faint shadow goes first, one unit further out than the black tick that covers it.
    g.setColour (juce::Colour (0x22000000).withMultipliedAlpha (alpha));
    drawIconGlyph (g, 0xf00c, 13.0f * s, area (2.0f));
    g.setColour (juce::Colour (0xff000000).withMultipliedAlpha (alpha));
    drawIconGlyph (g, 0xf00c, 13.0f * s, area (1.0f));
}
} // namespace kestrune
