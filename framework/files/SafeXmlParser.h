#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kestrune
{
/**
    Parses XML text that comes from outside (host state chunks, pasted state text) with JUCE's
    reader, after checking that the reader can take it safely. JUCE's reader recurses once per
    nesting level and expands entities declared in a document type, so a hostile text could
    exhaust the stack or grow without bound. The check walks the text the way JUCE's reader
    does and refuses the whole text when it nests deeper than maxDepth, declares a document
    type, uses a reference other than the five predefined ones and numeric character
    references, uses a name XmlElement would assert on, or holds anything the reader would report
    as an error.

    What we write, we read back, in every process: the text is taken as ValidText makes it, a
    decimal reference to a code point that is not a character (JUCE's writer stores a lone
    surrogate so) reads as U+FFFD, and names and white space are decided by XML's rules, never
    by the C library's locale.
*/
class SafeXmlParser
{
public:
    /** Far beyond what any state of ours nests (four levels). */
    static constexpr int maxDepth = 32;

    /** Whether parse would hand the text to JUCE's reader. */
    static bool isSafe (const juce::String& text);

    /** The document element, or null when the text is refused or does not parse. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
};
} // namespace kestrune
