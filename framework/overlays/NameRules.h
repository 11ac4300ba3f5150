#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    The characters and length a preset or instance name may have. Names go unescaped into the
    share code's attribute and into the settings file, so the set holds nothing XML would have
    to escape.
*/
struct NameRules
{
    /** The 68 characters a name may hold. */
    static const char* const allowedCharacters;
    static constexpr int maxLength = 32;

    /** Makes a text editor refuse typed or pasted text outside the rules. Text the program puts
        in with setText is not filtered. */
    static void restrict(juce::TextEditor& editor);

    /** name without the characters outside the set, cut to maxLength characters. */
    static juce::String filter (const juce::String& name);
};
} // namespace kestrune
