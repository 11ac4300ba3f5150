#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/** A button that knows the UI scale its owner last applied; subclasses draw with it. */
class ScalableButton : public juce::Button
{
public:
    using juce::Button::Button;

    float scale = 1.0f;
};
} // namespace kestrune
