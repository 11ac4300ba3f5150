/*
 * Fills the label's background and hands the text to the embossed painter of
 * LookAndFeelOverlayButton, except during editing, when the label's editor shows the text.
 */
#include "framework/lookandfeel/LookAndFeelBigLabel.h"

#include "framework/lookandfeel/LookAndFeelOverlayButton.h"
#include "framework/typefaces/SharedTypefaces.h"

namespace kestrune
{
void LookAndFeelBigLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (!label.isBeingEdited())
        LookAndFeelOverlayButton::drawEmbossedLabelText (g, label, getSemiBoldFont (24.0f * scale),
                                                         juce::Colour (0xff111111));
}
} // namespace kestrune
