#pragma once

#include "framework/lookandfeel/LookAndFeelToolbar.h"

namespace kestrune
{
/** The toolbar button that copies B onto A: the same letters in the same places, "B" bright and
    "A" dim. */
class LookAndFeelToolbarBA : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
};
} // namespace kestrune
