/*
 * Paints text buttons, toggles and labels as text alone, each one twice: a white copy one pixel
 * lower, then the coloured text over it. The constructor fills the colour table that drawLabel
 * reads through findColour, while the button and toggle drawing uses fixed colours. Font sizes
 * follow the inherited scale; the one-pixel offset does not.
 */
#include "framework/lookandfeel/LookAndFeelOverlayButton.h"

#include "framework/lookandfeel/ColourTable.h"
#include "framework/typefaces/SharedTypefaces.h"

namespace kestrune
{
LookAndFeelOverlayButton::LookAndFeelOverlayButton()
{
    // The base colours but black toggle and label texts, a white highlighted text and focus outline.
    const std::initializer_list<ColourTable::Entry> changes = {
        { juce::ToggleButton::textColourId, 0xff000000 },
        { juce::TextEditor::highlightedTextColourId, 0xffffffff },
        { juce::TextEditor::focusedOutlineColourId, 0xffffffff },
        { juce::Label::textColourId, 0xff000000 },
    };
    ColourTable::apply (*this, ColourTable::withChanges (ColourTable::base(), changes));
}

juce::Font LookAndFeelOverlayButton::getButtonTextFont (juce::Button&)
{
    return getSemiBoldFont (14.0f * scale);
}

void LookAndFeelOverlayButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void LookAndFeelOverlayButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Sets the same font as getButtonTextFont without calling it, so a new size has to go into
    // both.
    g.setFont (getSemiBoldFont (14.0f * scale));

    const int h = button.getHeight();
    // The indent is 30% of the height, capped at 4: a height of 10 gives 3, a height of 24 gives 4
    // and leaves 16 for the text.
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));
    const juce::Rectangle<int> area (1, yIndent, button.getWidth() - 2, h - 2 * yIndent);

    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (button.getButtonText(), area.translated (0, 1), juce::Justification::centred, 2);
    g.setColour (juce::Colour (0xff111111));
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 2);
}

void LookAndFeelOverlayButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted,
                                                 bool)
{
    g.setFont (getSemiBoldFont (16.0f * scale));

    const juce::Rectangle<int> area (0, 0, button.getWidth(), button.getHeight());
    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (button.getButtonText(), area.translated (0, 1), juce::Justification::centredLeft, 10);

    // Only a toggle that is both off and not under the mouse is grey; pressing changes nothing by
    // itself.
    const bool dark = isHighlighted || button.getToggleState();
    g.setColour (juce::Colour (dark ? 0xff000000 : 0xff999999));
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centredLeft, 10);
}

void LookAndFeelOverlayButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // The open editor shows the text itself, so only the background is painted here; otherwise the
    // old text would be drawn behind it.
    if (label.isBeingEdited())
        return;

    // Only the text colour is halved when disabled; the white copy keeps full opacity.
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    drawEmbossedLabelText (g, label, getSemiBoldFont (16.0f * scale),
                           label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
}

void LookAndFeelOverlayButton::drawEmbossedLabelText (juce::Graphics& g, juce::Label& label, const juce::Font& font,
                                                      juce::Colour textColour)
{
    const auto border = label.getBorderSize();
    // The border moves the area without shrinking it, so with a left border of 5 centred text sits
    // 5 pixels right of the label's middle.
    const juce::Rectangle<int> area (border.getLeft(), border.getTop(), label.getWidth(), label.getHeight());

    g.setFont (font);
    g.setColour (juce::Colour (0xffffffff));
    // A minimum scale of 1.0 on one line means long text ends in an ellipsis. Both copies use the
    // same size of area, so they are cut alike.
    g.drawFittedText (label.getText(), area.translated (0, 1), label.getJustificationType(), 1, 1.0f);
    g.setColour (textColour);
    g.drawFittedText (label.getText(), area, label.getJustificationType(), 1, 1.0f);
}
} // namespace kestrune
