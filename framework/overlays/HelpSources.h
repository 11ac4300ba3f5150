#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kestrune
{
/**
    The five places hover-help texts come from, in the order they override one another: the
    product's help document, the framework's help document (both embedded XML), the embedded
    JSON tables "help_json" and "defaultHelp_json", and the user's own JSON help file.

    The user file is outside input (a local-data import can plant it), so it is read only when it
    is a regular file of at most maxUserFileBytes, and its nesting is checked before JUCE's
    parser sees it: that parser recurses without a limit. Message thread only; lookUp is a pure
    function of the loaded sources.
*/
class HelpSources
{
public:
    struct Text
    {
        juce::String title, description;
    };

    static constexpr juce::int64 maxUserFileBytes = 256 * 1024;
    static constexpr int maxUserFileNesting = 32;

    /** The embedded documents and tables; a missing or broken one contributes nothing. */
    void loadEmbedded();

    /** Reads the user file into userHelpTable. Returns the text for the error box: "" when the
        file is missing, a folder, empty or fine; else why it was refused or the parser's
        message (the table is then void). */
    juce::String loadUserFile (const juce::File& file);

    /** The title and description for a help id; an empty title when no source knows it. XML
        ids match ignoring case, JSON ids exactly. */
    Text lookUp (const juce::String& helpId) const;

    //==============================================================================
    /** The parsed root element of an XML help document text; null when it does not parse. */
    static std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text);

    /** A JSON help table text; void when empty or broken. */
    static juce::var parseTable (const juce::String& text);

    /** The deepest nesting of arrays and objects in a JSON text, counted as JUCE's parser reads
        it (strings in either quote, escapes, the text ending at a NUL), but stopping as soon as
        it passes limit. */
    static int nestingDepth (const juce::String& text, int limit);

    /** The user file's text, or a refusal in error: not a regular file, larger than
        maxUserFileBytes, unreadable. Never blocks on a FIFO or a device. */
    static juce::String readUserFileText (const juce::File& file, juce::String& error);

    std::unique_ptr<juce::XmlElement> productHelp, frameworkHelp;
    juce::var helpTable, defaultHelpTable, userHelpTable;
};
} // namespace kestrune
