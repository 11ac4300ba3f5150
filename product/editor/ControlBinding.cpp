/*
 * Translates between one control and one parameter according to the binding's kind. show carries
 * the parameter's value to the control, editedValue turns the control's state after an edit into a
 * normalised value, and the static predicates sort the kinds. The control is held by reference, so
 * it must outlive the binding.
 */
#include "product/editor/ControlBinding.h"

namespace kestrune
{
ControlBinding::ControlBinding (juce::Component& c, Kind k, int index) noexcept
    : control (c), kind (k), parameterIndex (index)
{
    // The static casts in the methods below rely on these matches between kind and control type;
    // jassert checks them in debug builds only.
    jassert (k != Kind::knob || dynamic_cast<BetterSlider*> (&c) != nullptr);
    jassert (k != Kind::choice || dynamic_cast<juce::ComboBox*> (&c) != nullptr);
    jassert ((k != Kind::toggle && k != Kind::inverseToggle) || dynamic_cast<juce::Button*> (&c) != nullptr);
}

bool ControlBinding::tellsHost (Kind k) noexcept
{
    // An inverse toggle shows and edits a value like a toggle, yet is left out here.
    return k == Kind::knob || k == Kind::choice || k == Kind::toggle;
}

bool ControlBinding::showsValue (Kind k) noexcept
{
    return k == Kind::knob || k == Kind::choice || k == Kind::toggle || k == Kind::inverseToggle;
}

bool ControlBinding::togglesOnClick (Kind k) noexcept
{
    return k == Kind::toggle || k == Kind::inverseToggle;
}

// Nothing is notified, so showing a value cannot come back as a user's edit.
void ControlBinding::show (const Parameter& p) const
{
    switch (kind)
    {
        case Kind::knob:
        {
            auto& knob = static_cast<BetterSlider&> (control);
            knob.setValue (knob.snapValue (p.getNormalised(), juce::Slider::notDragging), juce::dontSendNotification);
            break;
        }
        case Kind::choice:
            // Item ids are the value plus one, because JUCE keeps id 0 for no selection: value 2
            // selects id 3.
            static_cast<juce::ComboBox&> (control).setSelectedId (p.getIntValue() + 1, juce::dontSendNotification);
            break;
        case Kind::toggle:
            static_cast<juce::Button&> (control).setToggleState (p.getBoolValue(), juce::dontSendNotification);
            break;
        case Kind::inverseToggle:
            static_cast<juce::Button&> (control).setToggleState (!p.getBoolValue(), juce::dontSendNotification);
            break;
        case Kind::none:
        case Kind::flipParameter:
        case Kind::stepNext:
        case Kind::stepPrevious:
            break;
    }
}

void ControlBinding::followRange() const
{
    if (kind != Kind::knob)
        return;

    static_cast<BetterSlider&> (control).reattachParameter();
}

std::optional<float> ControlBinding::editedValue (const Parameter& p) const
{
    const auto fromBool = [] (bool on) { return on ? 1.0f : 0.0f; };

    switch (kind)
    {
        case Kind::choice:
        {
            const int id = static_cast<juce::ComboBox&> (control).getSelectedId();
            // With nothing selected there is no value to hand on, and id - 1 would be negative.
            if (id <= 0)
                return std::nullopt;
            return p.valueToNormalised (id - 1);
        }
        case Kind::toggle:
            return fromBool (static_cast<juce::Button&> (control).getToggleState());
        case Kind::inverseToggle:
            return fromBool (!static_cast<juce::Button&> (control).getToggleState());
        case Kind::flipParameter:
            // The new value comes from the parameter, not the control, so the button's own toggle
            // state plays no part.
            return fromBool (!p.getBoolValue());
        // A knob or step button yields no value here, so callers must handle the empty result.
        case Kind::none:
        case Kind::knob:
        case Kind::stepNext:
        case Kind::stepPrevious:
            break;
    }

    return std::nullopt;
}
} // namespace kestrune
