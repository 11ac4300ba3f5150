/*
 * Sends both focus changes through the base class's focus-lost handling, so its focus-gained code
 * never runs.
 */
#include "framework/widgets/BetterTextEditor.h"

namespace kestrune
{
void BetterTextEditor::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
}

void BetterTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
}
} // namespace kestrune
