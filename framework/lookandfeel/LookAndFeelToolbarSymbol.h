#pragma once

#include "framework/lookandfeel/LookAndFeelToolbar.h"

namespace kestrune
{
/** Toolbar toggles whose text is one glyph of the icon font, at a height chosen per glyph. The
    toggle state does not press the shape; only the pointer does. */
class LookAndFeelToolbarSymbol : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;

    /** The glyph height for a button text at scale 1. */
    static float glyphHeight (const juce::String& text);
};
} // namespace kestrune
