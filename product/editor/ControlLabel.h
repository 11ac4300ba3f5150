#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    The caption above a named control. It remembers the control it captions, so the editor can
    place it above that control and let it follow the control's alpha and visibility; it never
    touches the control itself. Drawn by LookAndFeelNakedButton. Message thread only.
*/
class ControlLabel : public juce::Label
{
public:
    ControlLabel() = default;
    ~ControlLabel() override = default;

    /** Not owned; set by the editor when it makes the caption. */
    juce::Component* control = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlLabel)
};
} // namespace kestrune
