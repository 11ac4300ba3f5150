#pragma once

#include "framework/params/Parameter.h"
#include "framework/widgets/BetterSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kestrune
{
/**
    How one control of the product editor goes with its parameter, both ways: what a user's edit
    of the control sends to the parameter, and how the frame shows the parameter's value on the
    control. Showing never notifies anyone, so a value the parameter just sent never comes back
    to it as an edit.

    Usage: the editor makes one per control of its table, shows the parameter's value when the
    parameter's change word says so, and sends editedValue from its button and selector
    callbacks (knobs send through the editor base's slider callbacks, which also carry the
    gestures). Message thread only.
*/
class ControlBinding
{
public:
    enum class Kind
    {
        /** Not bound: the control has its own handling, or none. */
        none,
        /** A BetterSlider in normalised units; edits go through the editor base's slider callbacks. */
        knob,
        /** A selector whose item ids are the parameter's values + 1. */
        choice,
        /** A button that toggles on click; on is true. */
        toggle,
        /** A button that toggles on click; on is false (a band's shelf button). */
        inverseToggle,
        /** A click sets the parameter to the opposite of its value (the band shape LEDs). */
        flipParameter,
        /** Momentary arrows that select the next or previous entry of the parameter's selector. */
        stepNext,
        stepPrevious
    };

    ControlBinding (juce::Component& control, Kind kind, int parameterIndex) noexcept;

    /** Whether the host hears that the control is its parameter's (knobs, selectors, toggles). */
    static bool tellsHost (Kind kind) noexcept;
    /** Whether the frame shows the parameter's value on the control. */
    static bool showsValue (Kind kind) noexcept;
    /** Whether a click on the control toggles its state. */
    static bool togglesOnClick (Kind kind) noexcept;

    /** Shows the parameter's value without notification: a knob as it is (snapping is for the
        mouse only), a selector at the value's item, a toggle in the value's state. */
    void show (const Parameter& parameter) const;

    /** A knob takes its parameter's range, sub-range and snap list anew. */
    void followRange() const;

    /** The normalised value a click or selection of the control sends to parameter, or nothing:
        knobs send through the slider callbacks, arrows need their selector, and a selector that
        selects nothing has no value to send. */
    std::optional<float> editedValue (const Parameter& parameter) const;

    juce::Component& control;
    const Kind kind;
    const int parameterIndex;
};
} // namespace kestrune
