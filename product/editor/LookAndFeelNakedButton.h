#pragma once

#include "product/editor/LookAndFeelCustom.h"

namespace kestrune
{
/**
    The band drag labels and the control captions: a text button drawn as its text alone
    (right-aligned, 14 px at every scale), and labels as shadowed text in their own font inside
    their border, also while being edited.
*/
class LookAndFeelNakedButton : public LookAndFeelCustom
{
public:
    LookAndFeelNakedButton() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
} // namespace kestrune
