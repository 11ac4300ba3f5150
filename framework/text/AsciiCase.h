#pragma once

#include <juce_core/juce_core.h>

namespace kestrune::ascii
{
/**
    Case folding by ASCII letters alone, for wherever a typed or stored name meets a list
    (choice names, preset names, command-line words, tags, keys). JUCE's ignore-case
    comparisons fold through the C library's locale, set by the host: under a Turkish one
    'i' and 'I' are no pair ('I' folds to dotless 'ı', 'i' to 'İ'), and "SILKY" would not
    read as "Silky". Every other character matches only itself, in every locale.
*/
constexpr juce::juce_wchar toLower (juce::juce_wchar c) noexcept
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

constexpr juce::juce_wchar toUpper (juce::juce_wchar c) noexcept
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

/** Whether text begins with start, ASCII letters of either case matching. */
inline bool startsWithIgnoringCase (const juce::String& text, const juce::String& start) noexcept
{
    auto t = text.getCharPointer();

    for (auto s = start.getCharPointer(); !s.isEmpty(); ++s, ++t)
        if (t.isEmpty() || toLower (*t) != toLower (*s))
            return false;

    return true;
}

/** Whether a and b are the same text but for the case of ASCII letters. */
inline bool equalIgnoringCase (const juce::String& a, const juce::String& b) noexcept
{
    return a.length() == b.length() && startsWithIgnoringCase (a, b);
}

/** The text with its ASCII capitals made small, for keys compared as they are. */
inline juce::String toLowerCase (const juce::String& text)
{
    juce::String lower;
    lower.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        lower += toLower (*c);

    return lower;
}
} // namespace kestrune::ascii
