#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kestrune
{
/**
    Reads XML text that comes from outside (host state chunks, settings files, pasted state
    text) into a juce::XmlElement tree, in one pass and in time proportional to the text. It
    accepts what JUCE's XmlDocument reads, and decodes it as XmlDocument does, with these
    refusals: the text nests deeper than maxDepth, declares a document type, uses a reference
    other than the five predefined ones and numeric character references, uses a name
    XmlElement would assert on, holds anything XmlDocument would report as an error or never
    finish (a processing instruction followed by character data), or carries more names or
    attributes than maxNames and maxAttributes allow. It never recurses, and JUCE's reader, whose
    costs grow faster than the text for some shapes, is not used.

    What we write, we read back, in every process: the text is taken as ValidText makes it, a
    decimal reference to a code point that is not a character (JUCE's writer stores a lone
    surrogate so) reads as U+FFFD, and names and white space are decided by XML's rules, never
    by the C library's locale. Of two attributes of one name on an element, the first is kept,
    as XmlElement's lookup finds it.
*/
class SafeXmlParser
{
public:
    /** Far beyond what any state of ours nests (four levels). */
    static constexpr int maxDepth = 32;

    /** Attributes of one element, far beyond what any writer of ours gives one (a state holds a
        value for each parameter and each band-model key: about 130). XmlElement looks for an
        attribute of the same name each time one is added, so this bounds that work. */
    static constexpr int maxAttributes = 1024;

    /** Distinct element and attribute names in one text, far beyond what any writer of ours
        uses (a few hundred). Each new one goes into JUCE's process-wide pool of names. */
    static constexpr int maxNames = 4096;

    /** Whether parse would take the text. */
    static bool isSafe (const juce::String& text);

    /** The document element, or null when the text is refused. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
};
} // namespace kestrune
