/*
 * Paints a button and a label on the same field image, so that the two look alike. For a button,
 * JUCE calls the background first, which lays down field and outline, and then the text, which
 * goes on top of both.
 */
#include "product/editor/LookAndFeelCustom3.h"

#include "framework/typefaces/SharedTypefaces.h"
#include "product/editor/FieldPainter.h"

namespace kestrune
{
void LookAndFeelCustom3::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool isMouseOverButton, bool isButtonDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    FieldPainter::drawField (g, w, scale);

    auto outline = button.findColour (juce::TextButton::textColourOnId);

    // withAlpha replaces the colour's own alpha: 0x7f is 127 of 255, about half, and 0xcc is 204,
    // or 80 %. A pressed button skips this step, so pressing wins over hovering.
    if (!isButtonDown)
        outline = outline.withAlpha ((juce::uint8) (isMouseOverButton ? 0xcc : 0x7f));

    g.setColour (outline);
    g.drawRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 3.0f * scale, scale);
}

void LookAndFeelCustom3::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawButtonTextIn (g, button, productFont(), juce::Justification::centred);
}

void LookAndFeelCustom3::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Never dimmed: the trim display stays readable whatever the state of the controls around it.
    const auto w = label.getWidth();
    const auto h = label.getHeight();

    FieldPainter::drawField (g, w, scale);
    drawTextIn (g, label.getText(), productFont(), label.findColour (juce::Label::textColourId), { 0, 0, w, h },
                label.getJustificationType(), 1, 1.0f);
}
} // namespace kestrune
