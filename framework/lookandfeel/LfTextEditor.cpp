/*
 * Lays its own colours over the overlay look and paints flat grey fields, while labels go through
 * the base class's drawFramedLabel with a background fill.
 */
#include "framework/lookandfeel/LfTextEditor.h"

#include "framework/lookandfeel/OverlayVariantColours.h"
#include "framework/typefaces/SharedTypefaces.h"

namespace kestrune
{
LfTextEditor::LfTextEditor()
{
    ColourTable::apply (*this, OverlayVariantColours::changedFrom (overlayColours(), 0xff111111, 0xff111111));
}

void LfTextEditor::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (0, 0, width, height);
}

void LfTextEditor::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // Fully clear, so nothing shows; the override matters because it replaces the base class's
    // outline and bevel.
    g.setColour (juce::Colours::transparentBlack);
    g.drawRect (0, 0, width, height, 1);
}

void LfTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The factor multiplies the colour's own alpha, so a disabled label in a half-clear colour
    // ends at a quarter.
    const auto colour =
        label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f);
    drawFramedLabel (g, label, true, colour, label.getMinimumHorizontalScale());
}

juce::Font LfTextEditor::getLabelFont (juce::Label&)
{
    return getRegularFont (15.0f * scale);
}
} // namespace kestrune
