#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace kestrune
{
/** What a zip package is found to be before anything of it is extracted. Its entries are
    acceptable when there are no links, no absolute or climbing names, no backslash or NUL, no
    encryption or compression but deflate, at most maxEntries entries and maxUnpackedBytes in all.
    The names are read from the central directory as stored, byte for byte, and JUCE's reader,
    which extracts, must see exactly those entries; each entry's local header must agree with the
    directory. A package cut short or whose records disagree is damaged, not refused: the user
    made it by export and should hear what became of it. */
struct ZipPackageCheck
{
    enum class Verdict
    {
        acceptable,
        refused, // unreadable, or holds what a local data package may not
        damaged  // cut short, or its records disagree
    };

    /** An acceptable package's entry, in the order of JUCE's reader. */
    struct Entry
    {
        /** The CRC-32 the directory gives for the uncompressed bytes: JUCE's reader never checks it. */
        juce::uint32 checksum = 0;
        /** the entry "...", as the user is shown it. */
        juce::String shownName;
    };

    Verdict verdict = Verdict::acceptable;
    /** refused or damaged: which entry, and why. */
    juce::String reason;
    std::vector<Entry> entries;

    /** The reason given when an entry unpacks to other bytes than its checksum and size say. */
    static juce::String damagedEntry (const Entry& entry) { return entry.shownName + ": its data is damaged"; }

    static ZipPackageCheck check (const juce::File& package, int maxEntries, juce::int64 maxUnpackedBytes);

    /** Why an entry of this name is refused ("its name holds a backslash", ...), or "" when it
        is acceptable: what the export checks before it writes one. */
    static juce::String nameProblem (const std::string& name);
    /** A stored name as the user is shown it: outside input, so control characters are made
        visible and a long name is cut. */
    static juce::String visibleName (const std::string& name);
    /** Reads every entry of an acceptable package through JUCE's reader, as an import extracts
        it: the reason when an entry's bytes are not those its size and CRC-32 say, else "". */
    static juce::String checkData (const juce::File& package, const ZipPackageCheck& checked);
};
} // namespace kestrune
