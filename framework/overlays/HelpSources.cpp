/*
 * Resolves a help id to a title and description by layering sources. The two load methods fill
 * five members, and lookUp then passes one Text through them in a fixed order, XML trees first and
 * JSON tables after. A source that lacks the id leaves the Text as it is; one that has it replaces
 * both fields, even where its own entry is incomplete. Text that fails to parse becomes a null
 * root or a void var, which the apply functions skip.
 */
#include "framework/overlays/HelpSources.h"

#include "framework/embedded/EmbeddedResources.h"
#include "framework/files/OpenedFile.h"
#include "framework/text/AsciiCase.h"

#include <cerrno>
#include <cstring>

namespace kestrune
{
namespace
{
juce::String embeddedText (const char* name)
{
    int size = 0;
    const char* data = findEmbeddedResource (name, size);

    // The size test also keeps a negative value out of the size_t cast below, where it would turn
    // into a huge bound.
    if (data == nullptr || size <= 0)
        return {};

    // Read as text up to its first zero byte.
    return juce::String::fromUTF8 (data, (int) strnlen (data, (size_t) size));
}

void applyXml (const juce::XmlElement* root, const juce::String& helpId, HelpSources::Text& text)
{
    if (root == nullptr)
        return;

    for (auto* entry : root->getChildIterator())
    {
        // The first matching entry wins: the return below means a later one with the same id is
        // not reached.
        if (ascii::equalIgnoringCase (entry->getTagName(), helpId))
        {
            text.title = entry->getStringAttribute ("title", "Warning: Missing headline");
            auto* first = entry->getFirstChildElement();
            // Only a text node in first place counts. An entry that starts with a nested tag gives
            // an empty description, which also clears one set by an earlier source.
            text.description = first != nullptr && first->isTextElement() ? first->getText() : juce::String();
            return;
        }
    }
}

void applyJson (const juce::var& table, const juce::String& helpId, HelpSources::Text& text)
{
    // Expects {"help": {"someId": {"title": ..., "description": ...}}}. getDynamicObject gives
    // null for a var that is no object, so a void table or a "help" holding a string ends here.
    auto* help = table.getProperty ("help", {}).getDynamicObject();

    if (help == nullptr)
        return;

    auto* entry = help->getProperty (juce::Identifier (helpId)).getDynamicObject();

    if (entry == nullptr)
        return;

    // An entry with only a title "Gain" yields "Gain" and "Error: description"; the gap is not
    // filled from an earlier source.
    text.title = entry->hasProperty ("title") ? entry->getProperty ("title").toString() : juce::String ("Error: title");
    text.description = entry->hasProperty ("description") ? entry->getProperty ("description").toString()
                                                          : juce::String ("Error: description");
}

} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> HelpSources::parseDocument (const juce::String& text)
{
    if (text.isEmpty())
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

juce::var HelpSources::parseTable (const juce::String& text)
{
    juce::var table;

    // The depth test must stay left of the parse, so that short-circuiting keeps too deep a text
    // from the parser.
    if (text.isEmpty() || nestingDepth (text, maxUserFileNesting) > maxUserFileNesting ||
        juce::JSON::parse (text, table).failed())
        return {};

    return table;
}

// For {"a[":[1]} the result is 2, as the bracket inside the string is skipped.
int HelpSources::nestingDepth (const juce::String& text, int limit)
{
    int depth = 0, deepest = 0;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                // With a backslash as the last character, the step below would move past the
                // terminator.
                if (p.isEmpty())
                    break;
                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            deepest = juce::jmax (deepest, ++depth);

            if (deepest > limit)
                break;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            // Stray closers never take depth below zero; otherwise "]][[" would count as 0 instead
            // of 2.
            --depth;
        }
    }

    return deepest;
}

juce::String HelpSources::readUserFileText (const juce::File& file, juce::String& error)
{
    // Never blocks on a FIFO; what is checked is what is read.
    const auto opened = OpenedFile::forReading (file);
    const auto kind = opened.getKind();

    // Missing and unknown pass, so that the message further down can give the system's reason.
    if (kind != OpenedFile::Kind::regular && kind != OpenedFile::Kind::missing && kind != OpenedFile::Kind::unknown)
    {
        error = "The file is not a regular file.";
        return {};
    }

    juce::MemoryBlock bytes;
    const auto read = opened.readAll (bytes, maxUserFileBytes);
    // Saved at once, since later calls may change errno.
    const int readError = errno;

    if (read == OpenedFile::Read::tooLarge)
    {
        error = "The file is larger than " + juce::String (maxUserFileBytes / 1024) + " KiB.";
        return {};
    }

    if (read != OpenedFile::Read::done)
    {
        // The most specific reason comes first; errno from the read counts only when opening
        // recorded no error.
        const int why = kind == OpenedFile::Kind::missing ? ENOENT
                        : opened.getError() != 0          ? opened.getError()
                                                          : readError;
        error = "The file cannot be read: " + juce::String (std::strerror (why)) + ".";
        return {};
    }

    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

//==============================================================================
void HelpSources::loadEmbedded()
{
    productHelp = parseDocument (embeddedText ("help_xml"));
    frameworkHelp = parseDocument (embeddedText ("defaultHelp_xml"));
    helpTable = parseTable (embeddedText ("help_json"));
    defaultHelpTable = parseTable (embeddedText ("defaultHelp_json"));
}

juce::String HelpSources::loadUserFile (const juce::File& file)
{
    // Cleared before any return, so a refused or vanished file leaves no entries from an earlier
    // load.
    userHelpTable = juce::var();

    if (file.getFullPathName().isEmpty() || !file.exists() || file.isDirectory())
        return {};

    juce::String error;
    const auto text = readUserFileText (file, error);

    if (error.isNotEmpty())
        return error;

    // Tested here and not through parseTable, which returns void without a reason. 32 levels pass,
    // 33 are refused.
    if (nestingDepth (text, maxUserFileNesting) > maxUserFileNesting)
        return "The file nests arrays or objects deeper than " + juce::String (maxUserFileNesting) + " levels.";

    juce::var table;
    const auto result = juce::JSON::parse (text, table);

    if (result.failed())
        return result.getErrorMessage();

    userHelpTable = table;
    return {};
}

HelpSources::Text HelpSources::lookUp (const juce::String& helpId) const
{
    Text text;

    // applyJson builds a juce::Identifier from the id, and that must not be empty.
    if (helpId.isEmpty())
        return text;

    // Call order is precedence: a title "A" in productHelp and "B" in userHelpTable gives "B".
    applyXml (productHelp.get(), helpId, text);
    applyXml (frameworkHelp.get(), helpId, text);

    for (const auto* table : { &helpTable, &defaultHelpTable, &userHelpTable })
        applyJson (*table, helpId, text);

    return text;
}
} // namespace kestrune
