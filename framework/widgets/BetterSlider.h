#pragma once

#include "framework/widgets/ParamManagerComponent.h"
#include "framework/widgets/RotaryRuler.h"

namespace kestrune
{
/**
    The framework's parameter knob: a slider in normalised units bound to one Parameter. Its range
    is the normalised sub-range, its value the parameter's normalised value. On top of the JUCE
    slider: stepping along the parameter's snap list (while dragging with Ctrl or the right button,
    or by default in step mode, where the modifier gives continuous movement), a wheel step taken
    from the parameter with each notch one complete gesture, value texts from the parameter,
    the range default on double click or Alt-click, and the tick ring `ruler`, which the owner adds
    as a child of a rotary knob.

    The owner (the editor) listens to it and turns drags into gestures and values into parameter
    changes; it hands in the slider preferences (setStepMode, the drag settings) and the UI scale.
    Message thread only.
*/
class BetterSlider : public juce::Slider, public ParamManagerComponent
{
public:
    explicit BetterSlider (const juce::String& componentName);
    ~BetterSlider() override;

    void attachParameter (Parameter* newParameter, int index) override;

    /** Binds the knob again to its parameter, to take a changed range, sub-range, default or snap
        list, and its text with them; the knob is painted again only when what it draws moved
        (its value, or its range, which places the same value elsewhere). */
    void reattachParameter();

    /** Step mode ("sliderIncrement"/"mode" 1): plain drags and wheel notches follow the snap
        list; Ctrl or the right button gives continuous movement. Off: the reverse. */
    void setStepMode (bool shouldStep) noexcept { stepMode = shouldStep; }
    bool isStepMode() const noexcept { return stepMode; }

    /** The nearest snap position to a normalised value: candidates 0, each snap-list entry's
        position in list order, then 1; ties go to the earlier candidate, 1 wins only when
        strictly nearer. Works in single precision. v itself without a parameter or snap list. */
    double getNearestSnapPosition (double v) const;

    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override {}
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override {}
    void resized() override;
    double getValueFromText (const juce::String&) override;
    juce::String getTextFromValue (double) override;
    double snapValue (double attemptedValue, DragMode) override;

    RotaryRuler ruler;
    float scale = 1.0f;
    double wheelStep = 0.05;
    bool stepMode = false;
    bool mouseIsDown = false;
    juce::ModifierKeys lastMouseMods;

private:
    /** The snap list's positions, read once: callers take it once per event. */
    std::vector<float> getSnapPositions() const;
    static float nearestOf (const std::vector<float>& positions, float target) noexcept;
    /** v when it is a number; an infinity as the end of the range it points to, and not a
        number as the current value, so that the knob never takes either. */
    double finiteValue (double v) const;
    double getWheelTarget (const juce::MouseEvent&, const juce::MouseWheelDetails&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterSlider)
};
} // namespace kestrune
