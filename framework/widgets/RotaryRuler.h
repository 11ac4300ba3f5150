#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    The ring of tick marks around a rotary knob: tickIntervals + 1 ticks over sweepAngle degrees
    (clockwise from 12 o'clock, starting at startAngle), fading in from left to right, with
    heavier marks at both ends and, when markValue > 0, at that value. Never takes clicks.
    The owner writes the fields and repaints or lays it out again. Message thread only.
*/
class RotaryRuler : public juce::Component
{
public:
    RotaryRuler();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The angle in degrees of tick i. */
    float getTickAngle (int i) const noexcept;
    /** Half the width of a tick in radians, from the ring's unscaled diameter. */
    static float getTickHalfWidth (float unscaledDiameter) noexcept;
    /** The tick path as paint fills it (empty when tickIntervals < 1). */
    juce::Path createTickPath() const;
    /** The heavier marks at both ends and at markValue. */
    juce::Path createEndMarkPath() const;

    float startAngle = -132.0f;
    float sweepAngle = 264.0f;
    float markValue = -1.0f;
    float markRangeStart = 0.0f;
    float markRangeEnd = 1.0f;
    int tickIntervals = 48;
    float scale = 1.0f;
    juce::Colour tickColour = juce::Colours::white.withAlpha ((juce::uint8) 0xdd);
    juce::Colour shadowColour = juce::Colours::black.withAlpha ((juce::uint8) 0x55);
    juce::Rectangle<float> ringBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryRuler)
};
} // namespace kestrune
