#include "framework/lookandfeel/LookAndFeelOverlayButton.h"

#include "framework/lookandfeel/ColourTable.h"
#include "framework/typefaces/SharedTypefaces.h"

namespace
{
const std::array<std::uint32_t, ColourTable::fullSize> overlayButtonValues = {
    0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xff000000, 0xffffffff, 0xff000000, 0xff000000, 0xffffffff,
    0x00000000, 0xffffffff, 0x38000000, 0xff000000, 0x00000000, 0xff000000, 0x00000000, 0x00000000, 0xffffffff,
    0x4c000000, 0x00000000, 0x80ff0000, 0xff383838, 0xffffffff, 0x66ffffff, 0xffffffff, 0x99222222, 0xffbbbbff,
    0x99808080, 0xffffffff, 0xff000000, 0x99000000, 0xffffffff, 0xff000000, 0x99808080, 0xffffffff, 0x99808080,
    0xff000000, 0x00000000, 0xffffffff, 0x7fffffff, 0x7f0000ff, 0x66000000, 0xff000000, 0xffffffff, 0xff000000,
    0x99808080, 0xff777777, 0xffededed, 0xff000000, 0xff666666, 0xffeeeeee, 0xffaaaaee, 0xffffffff, 0xff000000,
    0x4c000000, 0x00000000, 0xff777777, 0x80000000, 0x90000000, 0xfff6f8f9, 0x4c000000, 0x4c0000ff, 0x800000ff,
    0xff000000, 0xffff0000, 0xff000000, 0xff000000, 0x00000000, 0xaabbbbff, 0xcc1111ee, 0x66000000, 0xff000000,
    0xeeeeeebb, 0x77000000, 0xff000000, 0xff000000, 0xff000000, 0x66dddddd, 0x99111111, 0xffffffff, 0xff000000,
    0x66000000, 0x80ffff00, 0xffb6b600, 0xff000000, 0xffd3d3d3, 0xff000000, 0xffffffff, 0xff000000, 0xff000000,
    0x44999999, 0x44000000, 0xffe5e5e5, 0xffffffff, 0x00000000, 0xff000000, 0xffffffff, 0xff000000,
};
} // namespace

LookAndFeelOverlayButton::LookAndFeelOverlayButton()
{
    ColourTable::apply (*this, ColourTable::makeFull (overlayButtonValues));
}

juce::Font LookAndFeelOverlayButton::getButtonTextFont (juce::Button&)
{
    return getSemiBoldFont (14.0f * scale);
}

void LookAndFeelOverlayButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void LookAndFeelOverlayButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getSemiBoldFont (14.0f * scale));

    const int h = button.getHeight();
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

    const bool dark = isHighlighted || button.getToggleState();
    g.setColour (juce::Colour (dark ? 0xff000000 : 0xff999999));
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centredLeft, 10);
}

void LookAndFeelOverlayButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (label.isBeingEdited())
        return;

    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    drawEmbossedLabelText (g, label, getSemiBoldFont (16.0f * scale),
                           label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
}

void LookAndFeelOverlayButton::drawEmbossedLabelText (juce::Graphics& g, juce::Label& label, const juce::Font& font,
                                                      juce::Colour textColour)
{
    const auto border = label.getBorderSize();
    const juce::Rectangle<int> area (border.getLeft(), border.getTop(), label.getWidth(), label.getHeight());

    g.setFont (font);
    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (label.getText(), area.translated (0, 1), label.getJustificationType(), 1, 1.0f);
    g.setColour (textColour);
    g.drawFittedText (label.getText(), area, label.getJustificationType(), 1, 1.0f);
}
