#pragma once

#include "framework/lookandfeel/LookAndFeelOverlay.h"

namespace kestrune
{
/** Button and toggle texts in the icon font, so a text of icon characters shows as symbols
    (the banner's close cross, the overlays' symbol buttons). */
class LookAndFeelOverlaySymbol : public LookAndFeelOverlay
{
public:
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isButtonDown) override;
};
} // namespace kestrune
