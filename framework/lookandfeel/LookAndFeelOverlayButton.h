#pragma once

#include "framework/lookandfeel/ScalableLookAndFeel.h"

namespace kestrune
{
/**
    Embossed text straight on an overlay's background: semi-bold dark text with a white copy one
    pixel lower, no button backgrounds, boxes or outlines. Text buttons 14 x scale, text-only
    toggles 16 x scale (black when on or under the mouse, grey otherwise), labels 16 x scale.
*/
class LookAndFeelOverlayButton : public kestrune::ScalableLookAndFeel
{
public:
    LookAndFeelOverlayButton();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    virtual juce::Font getButtonTextFont (juce::Button&);

    /** The white copy one pixel lower, then the text in textColour; a label's text box
        (border's left and top, the label's full size), one line, never squeezed. Shared with
        LookAndFeelBigLabel. */
    static void drawEmbossedLabelText (juce::Graphics&, juce::Label&, const juce::Font&, juce::Colour textColour);
};
} // namespace kestrune
