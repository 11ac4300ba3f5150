/*
 * Turns the art items into C++ text, one header of declarations and one source per art group, and
 * writes each file only when its bytes would change. Header and sources build their names from the
 * same item symbol, so both must be changed together. Text is assembled in memory first, then
 * compared with what is on disk.
 */
#include "tools/artgen/EmbeddedSourceWriter.h"

namespace kestrune
{
namespace
{
juce::String headerText (const std::vector<ArtItem>& items)
{
    juce::String text;
    text << "#pragma once\n\n"
         << "// Written by kestrune_artgen (tools/artgen): the editor's art, drawn at build time.\n"
         << "namespace kestrune::KestruneArt\n{\n";

    for (const auto& item : items)
    {
        // The extern matters: a namespace-scope const is otherwise local to its source. Each group
        // source includes this header, so its definitions link from elsewhere.
        text << "extern const char* const " << item.symbol << ";\n"
             << "constexpr int " << item.symbol << "Size = " << (int) item.data.getSize() << ";\n";

        if (item.alias.isNotEmpty())
            text << "inline const char* const& " << item.alias << " = " << item.symbol << ";\n"
                 << "constexpr int " << item.alias << "Size = " << item.symbol << "Size;\n";
    }

    text << "} // namespace kestrune::KestruneArt\n";
    return text;
}

juce::String groupText (const std::vector<ArtItem>& items, const juce::String& group)
{
    juce::MemoryOutputStream text;
    text << "// Written by kestrune_artgen (tools/artgen).\n"
         << "#include \"KestruneArt.h\"\n\n"
         << "namespace kestrune::KestruneArt\n{\n";

    for (const auto& item : items)
    {
        // An item whose group matches no entry of artGroups() is still declared in the header but
        // defined in no source.
        if (item.group != group)
            continue;

        // Unsigned, because values above 127 in braces would be a narrowing error where char is
        // signed.
        text << "static const unsigned char " << item.symbol << "Bytes[] = {";
        const auto* bytes = static_cast<const unsigned char*> (item.data.getData());

        for (size_t i = 0; i < item.data.getSize(); ++i)
        {
            if (i % 24 == 0)
                text << "\n    ";
            text << (int) bytes[i] << ",";
        }

        text << "\n};\n"
             << "const char* const " << item.symbol << " = reinterpret_cast<const char*> (" << item.symbol
             << "Bytes);\n\n";
    }

    text << "} // namespace kestrune::KestruneArt\n";
    return text.toString();
}

juce::MemoryBlock utf8 (const juce::String& text)
{
    // The byte count leaves out the terminating zero, so none ends up in the file.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace

bool replaceFileIfDifferent (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock existing;

    // A missing or unreadable file counts as different and falls through to the write.
    if (file.existsAsFile() && file.loadFileAsData (existing) && existing == bytes)
        return true;

    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool writeEmbeddedSources (const std::vector<ArtItem>& items, const juce::File& folder)
{
    if (!folder.createDirectory())
        return false;

    bool written = replaceFileIfDifferent (folder.getChildFile ("KestruneArt.h"), utf8 (headerText (items)));

    // The write stands left of && so that later groups are still written after a failure, while
    // one false keeps the result false.
    for (const auto& group : artGroups())
        written = replaceFileIfDifferent (folder.getChildFile ("KestruneArt" + group + ".cpp"),
                                          utf8 (groupText (items, group))) &&
                  written;

    return written;
}
} // namespace kestrune
