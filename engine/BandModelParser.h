#pragma once

#include <juce_core/juce_core.h>

namespace kestrune
{
/**
    Reads a band model's text into a juce::Expression: the grammar of JUCE's own parser, read
    step by step as it reads it, so that every text gives the same tree (built through
    juce::Expression's public constructors) or the same error message. Only letters and blanks
    are decided otherwise: JUCE asks the C library (iswalpha, iswalnum, iswspace), whose answers
    follow the process's locale, so a model with "é" or an ideographic space read in a host
    whose locale is UTF-8 and failed in one whose locale is "C". Here they follow fixed rules,
    the same in every process:

    - a blank is an ASCII space, tab, line feed, vertical tab, form feed or carriage return,
      or one of the spaces U+1680, U+2000 to U+2006, U+2008 to U+200A, U+2028, U+2029, U+205F
      and U+3000: exactly the white space of glibc's UTF-8 locales;
    - a letter is an ASCII letter, or any code point from U+0080 to U+10FFFF that is not a
      blank, except the C1 controls and the Latin-1 signs (U+0080 to U+00BF, but for the
      letters U+00AA, U+00B5 and U+00BA), U+00D7 and U+00F7. Every letter and digit of
      glibc's UTF-8 locales beyond ASCII is one, so a text that reads there reads the same here;
    - a name starts with a letter or "_" and goes on with letters, the digits 0 to 9 and "_".

    A dotted name (a.b), for which JUCE has no public constructor, becomes a function named "."
    of the name and what follows the dot; BandModelProgram refuses both forms alike, as our
    scope refuses relative scopes. A number's "@" mark is read and dropped: it changes nothing
    a band model computes.

    The parser is recursive: callers bound the depth of what it reads first (CompiledBandModel).
*/
struct BandModelParser
{
    /** The tree of text, as juce::Expression (text, error) reads it; error is empty on
        success and holds JUCE's message otherwise (then the tree means nothing). */
    static juce::Expression parse (const juce::String& text, juce::String& error);

    static bool isBlank (juce::juce_wchar c) noexcept;
    static bool isLetter (juce::juce_wchar c) noexcept;
};
} // namespace kestrune
