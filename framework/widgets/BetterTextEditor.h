#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    The name field of the preset and instance-name dialogs. Gaining the keyboard focus runs the
    focus-lost handling instead, so focusing the field never selects its text (a click puts the
    caret where it lands) and announces no text input; losing the focus is JUCE's own handling.
*/
class BetterTextEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
};
} // namespace kestrune
