#pragma once

#include "framework/widgets/ScalableButton.h"

namespace kestrune
{
/**
    An LED drawn from the generated LED strip of the UI scale: the unlit frame, then the lit frame
    of colourRow (0 light blue, 1 red, 2 green, 3 orange, 4 white) at the opacity level when level
    is above 0.01. Draws nothing at a scale other than 1, 1.25 or 1.5. The owner writes scale,
    level and colourRow and repaints. Message thread only.
*/
class LEDComponent : public ScalableButton
{
public:
    LEDComponent();
    ~LEDComponent() override;

    void resized() override {}
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The strip of a UI scale; invalid for any other scale. */
    static juce::Image getStripImage (float uiScale);

    /** The opacity, in the renderer's 8 bits, that the lit frame is drawn with at a level (0
        when it is not drawn): levels with the same one look the same, and need no repaint. */
    static juce::uint8 drawnAlpha (float level) noexcept;

    float level = 0.0f;
    int colourRow = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LEDComponent)
};
} // namespace kestrune
