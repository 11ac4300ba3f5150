#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace kestrune
{
/**
    Text as it may enter from outside (pasted, from a file, from a host), made of characters only.

    A juce::String holds whatever bytes it was given, and JUCE's UTF-8 decoding reads bytes that
    are not well-formed UTF-8 as code points that are not characters (lone UTF-16 surrogates from
    CESU-8 or WTF-8 text, values above U+10FFFF) or as a 0 that cuts the text short. JUCE's XML
    writer stores such a code point as a character reference that no XML reader takes. Here each
    such code point becomes one U+FFFD, as does every other ill-formed part (overlong forms, lone
    continuation bytes, a sequence cut short), each as long as the longest start of a
    well-formed sequence there; well-formed text comes back as it was.
*/
class ValidText
{
public:
    /** text with every code point that is not a character replaced by U+FFFD. */
    static juce::String of (const juce::String& text);

    /** The same for size bytes of UTF-8, read up to the first 0 byte. */
    static juce::String fromUtf8 (const char* data, std::size_t size);
};
} // namespace kestrune
