/*
 * Applies one character set and one length limit both to typing and to finished strings.
 */
#include "framework/overlays/NameRules.h"

namespace kestrune
{
const char* const NameRules::allowedCharacters = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ()-+,";

void NameRules::restrict(juce::TextEditor& editor)
{
    editor.setInputRestrictions (maxLength, allowedCharacters);
}

juce::String NameRules::filter (const juce::String& name)
{
    // Filtering before cutting keeps rejected characters from using up the 32 places.
    return name.retainCharacters (allowedCharacters).substring (0, maxLength);
}
} // namespace kestrune
