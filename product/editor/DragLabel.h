#pragma once

#include "framework/params/ParamStateController.h"
#include "framework/widgets/BetterSlider.h"

namespace kestrune
{
/**
    A band's name ("LOW", "MID", "HIGH") that drags the band like a point on a response curve:
    with the left button, moving right raises the frequency and moving up raises the gain, one
    knob drag-sensitivity length covering the whole range. Each step is computed from the values
    at the press, so a drag that leaves the range and comes back resumes where the pointer is.

    It talks to the state controller only (gestures and changes; no host gesture of its own).
    Other buttons go to the enclosing editor, so a right click opens its context menu. The knobs
    lend only their drag sensitivity and are used only inside mouse callbacks. Message thread only.
*/
class DragLabel : public juce::Label
{
public:
    DragLabel (int frequencyIndex, int gainIndex, ParamStateController& controller, BetterSlider& frequencyKnob,
               BetterSlider& gainKnob);
    ~DragLabel() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The normalised value a drag by offset pixels (dx right, dy down) gives from start. */
    static float draggedValue (float start, int offset, int sensitivity) noexcept;

    const int frequencyIndex;
    const int gainIndex;
    float startFrequency = 0.0f;
    float startGain = 0.0f;

private:
    ParamStateController* controller;
    BetterSlider* frequencyKnob;
    BetterSlider* gainKnob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragLabel)
};
} // namespace kestrune
