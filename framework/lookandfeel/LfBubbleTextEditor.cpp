/*
 * Lays its own colours over the overlay look and paints plain white fields, with label text always
 * in black.
 */
#include "framework/lookandfeel/LfBubbleTextEditor.h"

#include "framework/lookandfeel/OverlayVariantColours.h"
#include "framework/typefaces/SharedTypefaces.h"

namespace kestrune
{
LfBubbleTextEditor::LfBubbleTextEditor()
{
    const auto full = OverlayVariantColours::changedFrom (overlayColours(), 0xff000000, 0xff000000);
    // The short table leaves 19 ids out; those keep the values the base constructor has already
    // set.
    ColourTable::apply (*this, ColourTable::shortOf (full));
}

void LfBubbleTextEditor::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colours::white);
    g.fillRect (0, 0, width, height);
}

void LfBubbleTextEditor::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void LfBubbleTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // No background is filled, but drawFramedLabel still draws its frame.
    drawFramedLabel (g, label, false, juce::Colours::black, label.getMinimumHorizontalScale());
}

juce::Font LfBubbleTextEditor::getLabelFont (juce::Label&)
{
    return getRegularFont (15.0f * scale);
}
} // namespace kestrune
