#pragma once

#include "framework/lookandfeel/LookAndFeelToolbar.h"

namespace kestrune
{
/** The toolbar button that copies A onto B: "A" bright, "B" dim, whatever the button's text,
    colours or toggle state. */
class LookAndFeelToolbarAB : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
};
} // namespace kestrune
