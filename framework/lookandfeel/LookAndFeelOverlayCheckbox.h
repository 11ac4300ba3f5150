#pragma once

#include "framework/lookandfeel/LookAndFeelOverlay.h"

namespace kestrune
{
/** The settings page's tick boxes: an overlay box with the icon font's check mark (U+F00C)
    and its soft shadow. */
class LookAndFeelOverlayCheckbox : public LookAndFeelOverlay
{
public:
    LookAndFeelOverlayCheckbox();

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool highlighted, bool down) override;
};
} // namespace kestrune
