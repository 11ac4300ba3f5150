#include "framework/files/ZipPackageCheck.h"

#include "framework/files/LocalDataFiles.h"

#include <string>
#include <vector>

namespace kestrune
{
namespace
{
juce::uint16 read16 (const juce::uint8* p) noexcept
{
    return (juce::uint16) (p[0] | (p[1] << 8));
}

juce::uint32 read32 (const juce::uint8* p) noexcept
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

struct RawEntry
{
    std::string name; // the stored bytes, NULs included
    juce::uint32 externalAttributes = 0;
    juce::uint16 versionMadeBy = 0;
    juce::uint32 uncompressedSize = 0;
};

/** Reads the archive's central directory as stored, so that the names are checked byte for
    byte (JUCE's reader turns them into strings first). "" or the reason it is refused. */
juce::String readCentralDirectory (const juce::File& package, int maxEntries, std::vector<RawEntry>& entries)
{
    juce::FileInputStream in (package);
    if (!in.openedOk() || !localdata::isRegularFile (package))
        return "the package cannot be read";

    const auto length = in.getTotalLength();
    constexpr juce::int64 endRecordSize = 22, maxComment = 65535;
    const auto tailSize = juce::jmin (length, endRecordSize + maxComment);
    // Something that is no zip archive at all holds no entries (and so no "global.conf").
    if (tailSize < endRecordSize)
        return {};

    juce::MemoryBlock tail;
    in.setPosition (length - tailSize);
    if (in.readIntoMemoryBlock (tail, (ssize_t) tailSize) != (size_t) tailSize)
        return "the package cannot be read";

    const auto* bytes = static_cast<const juce::uint8*> (tail.getData());
    juce::int64 end = -1;
    for (auto i = tailSize - endRecordSize; i >= 0; --i)
        if (read32 (bytes + i) == 0x06054b50)
        {
            end = i;
            break;
        }
    if (end < 0)
        return {};

    const auto count = read16 (bytes + end + 10);
    const auto directorySize = read32 (bytes + end + 12);
    const auto directoryOffset = read32 (bytes + end + 16);
    if (count == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff)
        return "64-bit archives are not local data packages";
    if (count > maxEntries)
        return "more than " + juce::String (maxEntries) + " entries";
    if ((juce::int64) directoryOffset + directorySize > length)
        return "a damaged archive";

    juce::MemoryBlock directory;
    in.setPosition (directoryOffset);
    if (in.readIntoMemoryBlock (directory, (ssize_t) directorySize) != directorySize)
        return "the package cannot be read";

    const auto* d = static_cast<const juce::uint8*> (directory.getData());
    size_t pos = 0;
    for (int i = 0; i < count; ++i)
    {
        if (pos + 46 > directorySize || read32 (d + pos) != 0x02014b50)
            return "a damaged archive";
        const size_t nameLength = read16 (d + pos + 28);
        const size_t rest = nameLength + read16 (d + pos + 30) + read16 (d + pos + 32);
        if (pos + 46 + rest > directorySize)
            return "a damaged archive";

        RawEntry entry;
        entry.versionMadeBy = read16 (d + pos + 4);
        entry.uncompressedSize = read32 (d + pos + 24);
        entry.externalAttributes = read32 (d + pos + 38);
        entry.name.assign (reinterpret_cast<const char*> (d + pos + 46), nameLength);
        entries.push_back (std::move (entry));
        pos += 46 + rest;
    }
    return {};
}

/** An entry's name as the user is shown it: outside input, so control characters are made
    visible and a long name is cut. */
juce::String shownName (const std::string& name)
{
    const auto cut = name.substr (0, 80);
    const bool validText = juce::CharPointer_UTF8::isValidString (cut.data(), (int) cut.size());
    std::string shown;

    for (const auto byte : cut)
    {
        const auto c = (unsigned char) byte;

        if (c == 0)
            shown += "\\0";
        else if (c < 0x20 || c == 0x7f || (c >= 0x80 && !validText))
            shown += '?';
        else
            shown += byte;
    }

    if (name.size() > cut.size())
        shown += "...";

    return "the entry \"" + juce::String::fromUTF8 (shown.data(), (int) shown.size()) + "\"";
}

juce::String checkEntryName (const std::string& name)
{
    if (name.empty())
        return "an entry without a name";
    if (name.find ('\0') != std::string::npos)
        return shownName (name) + ": its name holds a NUL character";
    if (name.find ('\\') != std::string::npos)
        return shownName (name) + ": its name holds a backslash";
    if (name.front() == '/' || (name.size() > 1 && name[1] == ':'))
        return shownName (name) + ": its name is absolute";

    size_t start = 0;
    while (start <= name.size())
    {
        const auto slash = name.find ('/', start);
        const auto component = name.substr (start, slash == std::string::npos ? std::string::npos : slash - start);
        if (component == "..")
            return shownName (name) + ": its name climbs out of the package";
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return {};
}

bool isLinkEntry (const RawEntry& entry) noexcept
{
    const auto unixMode = entry.externalAttributes >> 16;
    return (unixMode & 0170000) == 0120000;
}
} // namespace

juce::String checkZipPackage (const juce::File& package, int maxEntries, juce::int64 maxUnpackedBytes)
{
    std::vector<RawEntry> entries;
    if (auto refused = readCentralDirectory (package, maxEntries, entries); refused.isNotEmpty())
        return refused;

    // The entries are extracted through JUCE's reader: it must see exactly what was checked.
    juce::ZipFile zip (package);
    if (zip.getNumEntries() != (int) entries.size())
        return "a damaged archive";

    juce::int64 total = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        if (auto refused = checkEntryName (entry.name); refused.isNotEmpty())
            return refused;
        const auto* seen = zip.getEntry ((int) i);
        if (seen == nullptr || seen->filename != juce::String::fromUTF8 (entry.name.data(), (int) entry.name.size()))
            return "a damaged archive";
        if (seen->isSymbolicLink || isLinkEntry (entry))
            return shownName (entry.name) + ": it is a symbolic link";
        total += entry.uncompressedSize;
        if (total > maxUnpackedBytes)
            return "more than " + juce::String (maxUnpackedBytes / (1024 * 1024)) + " MiB of data";
    }
    return {};
}
} // namespace kestrune
