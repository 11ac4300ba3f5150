#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    A mouse drawn between two words that say which of its buttons drags a control continuously
    and which in steps. On: "Continuous" at the left button, "Stepped" at the right; off: the
    words swap. Hovering and pressing leave the drawing as it is. Message thread only.
*/
class MouseToggleButton : public juce::ToggleButton
{
public:
    MouseToggleButton();
    ~MouseToggleButton() override;

    void resized() override {}
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Path mouseShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseToggleButton)
};
} // namespace kestrune
