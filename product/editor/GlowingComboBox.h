#pragma once

#include "framework/widgets/ComboSlider.h"

namespace kestrune
{
/**
    The EQ model and output stage selectors: a ComboSlider that glows while the stage it selects
    works. The editor's frame update writes glowLevel (the opacity of the glow, 0 for none) and
    repaints when it changes; the glow covers the field background, never the selected text,
    which is the child label painted after it. Message thread only.
*/
class GlowingComboBox : public ComboSlider
{
public:
    GlowingComboBox();
    ~GlowingComboBox() override;

    void paint (juce::Graphics&) override;

    /** The glow's opacity; at 0 or below the selector paints exactly as a plain ComboSlider. */
    float glowLevel = 0.0f;

    /** The opacity, in the renderer's 8 bits, that the glow is drawn with at a glow level (0 when
        it is not drawn): levels with the same one look the same, and need no repaint. */
    static juce::uint8 drawnAlpha (float glow) noexcept;

    /** Where the glow image is drawn in a selector of the given size (2, 2, W - 6, H - 4; empty
        sizes clamp to 0), and the part of the 154 x 102 image it shows: the same size, centred
        horizontally, from the image's first row. */
    static juce::Rectangle<int> glowDestination (int width, int height) noexcept;
    static juce::Rectangle<int> glowSource (int width, int height) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowingComboBox)
};
} // namespace kestrune
