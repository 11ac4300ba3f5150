#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune::test
{
/** A mouse event as JUCE would deliver it to `component`, without a display: from the main mouse
    source, at pos (the press at downPos), with the given modifiers (buttons included). original
    is the component the event started on (component itself unless a child forwarded it). */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> pos, juce::ModifierKeys mods,
                                        juce::Point<float> downPos, bool dragged = false,
                                        juce::Component* original = nullptr, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             original != nullptr ? original : &component, now, downPos, now, clicks, dragged);
}

/** Wheel details: a notch (not smooth) unless smooth is set. */
inline juce::MouseWheelDetails makeWheel (float deltaY, bool smooth = false, bool reversed = false, float deltaX = 0.0f)
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    wheel.isSmooth = smooth;
    wheel.isInertial = false;
    return wheel;
}

inline const juce::ModifierKeys noMods{};
inline const juce::ModifierKeys leftButton{ juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton{ juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys ctrlKey{ juce::ModifierKeys::ctrlModifier };
inline const juce::ModifierKeys shiftKey{ juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys altKey{ juce::ModifierKeys::altModifier };
} // namespace kestrune::test
