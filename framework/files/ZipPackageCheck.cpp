/*
 * Judges a zip package before anything is unpacked. The archive's own records are parsed byte by
 * byte, then JUCE's reader is opened on the same source and must list the same entries in the same
 * order. Each entry next passes tests of its name, type, flags, method, size and local header, and
 * the first failure ends the check with its reason. An acceptable result carries a checksum and a
 * shown name per entry, index for index with JUCE's reader. checkData() relies on that order when
 * it unpacks the entries and compares the contents themselves.
 */
#include "framework/files/ZipPackageCheck.h"

#include "framework/files/Crc32.h"
#include "framework/files/LocalDataRecovery.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrune
{
namespace
{
// Zip fields are little-endian: the bytes 0x50 0x4b give 0x4b50. Put together byte by byte, so
// neither p's alignment nor the machine's byte order matters.
juce::uint16 read16 (const juce::uint8* p) noexcept
{
    return (juce::uint16) (p[0] | (p[1] << 8));
}

juce::uint32 read32 (const juce::uint8* p) noexcept
{
    // Each byte is widened before its shift: as an int, p[3] << 24 would reach the sign bit for
    // bytes from 0x80 up.
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

// One central directory record as stored, not yet judged: its sizes and offset are claims that
// check() and localHeaderAgrees() test.
struct RawEntry
{
    std::string name; // the stored bytes, NULs included
    juce::uint32 externalAttributes = 0;
    juce::uint16 versionMadeBy = 0;
    juce::uint16 flags = 0;
    juce::uint16 method = 0;
    juce::uint32 checksum = 0;
    juce::uint32 compressedSize = 0;
    juce::uint32 uncompressedSize = 0;
    juce::uint32 localHeaderOffset = 0;
};

constexpr juce::uint32 localHeaderSignature = 0x04034b50;

ZipPackageCheck refused (const juce::String& reason)
{
    return { ZipPackageCheck::Verdict::refused, reason, {} };
}

ZipPackageCheck damaged (const juce::String& reason)
{
    return { ZipPackageCheck::Verdict::damaged, reason, {} };
}

const juce::String damagedPackage = "the package is damaged";

/** Without an end record: a file that begins as a zip archive was cut short; anything else is
    no zip archive at all, holds no entries (and so no "global.conf"). */
ZipPackageCheck withoutEndRecord (juce::InputStream& in)
{
    juce::uint8 start[4] = {};
    in.setPosition (0);

    if (in.read (start, 4) == 4 && read32 (start) == localHeaderSignature)
        return damaged (damagedPackage + " (it is cut short)");

    // The default verdict is acceptable, so check() goes on with no entries, and JUCE's reader
    // must then find none either.
    return {};
}

/** Reads the archive's central directory as stored, so that the names are checked byte for
    byte (JUCE's reader turns them into strings first). */
ZipPackageCheck readCentralDirectory (juce::InputStream& in, int maxEntries, std::vector<RawEntry>& entries,
                                      juce::uint32& directoryOffset)
{
    const auto length = in.getTotalLength();
    constexpr juce::int64 endRecordSize = 22, maxComment = 65535;
    // The end record is 22 bytes plus a comment of at most 65535, so the last 65557 bytes are
    // enough to find it; a shorter file is read whole.
    const auto tailSize = juce::jmin (length, endRecordSize + maxComment);
    if (tailSize < endRecordSize)
        return withoutEndRecord (in);

    juce::MemoryBlock tail;
    in.setPosition (length - tailSize);
    if (in.readIntoMemoryBlock (tail, (ssize_t) tailSize) != (size_t) tailSize)
        return refused ("the package cannot be read");

    const auto* bytes = static_cast<const juce::uint8*> (tail.getData());
    juce::int64 end = -1;
    // Searched backwards from the last place where 22 bytes still fit, so the fields read below
    // stay inside the tail. In a 1000-byte archive without a comment the first try, at 978, finds
    // it.
    for (auto i = tailSize - endRecordSize; i >= 0; --i)
        if (read32 (bytes + i) == 0x06054b50)
        {
            end = i;
            break;
        }
    if (end < 0)
        return withoutEndRecord (in);

    const auto count = read16 (bytes + end + 10);
    const auto directorySize = read32 (bytes + end + 12);
    directoryOffset = read32 (bytes + end + 16);
    // All ones in a field mean that the real value is in a zip64 record, which is not read here.
    if (count == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff)
        return refused ("64-bit archives are not local data packages");
    if (count > maxEntries)
        return refused ("more than " + juce::String (maxEntries) + " entries");
    // Summed in 64 bits: in 32 bits, 0xfffffff0 + 0x20 would wrap to 0x10 and pass. This also
    // bounds the block read next by the file's own length.
    if ((juce::int64) directoryOffset + directorySize > length)
        return damaged (damagedPackage);

    juce::MemoryBlock directory;
    in.setPosition (directoryOffset);
    if (in.readIntoMemoryBlock (directory, (ssize_t) directorySize) != directorySize)
        return refused ("the package cannot be read");

    const auto* d = static_cast<const juce::uint8*> (directory.getData());
    size_t pos = 0;
    for (int i = 0; i < count; ++i)
    {
        // The 46 fixed bytes must fit before any of their fields is read; the second test below
        // does the same for the variable part before the name is copied.
        if (pos + 46 > directorySize || read32 (d + pos) != 0x02014b50)
            return damaged (damagedPackage);
        const size_t nameLength = read16 (d + pos + 28);
        // Name, extra field and comment follow the fixed part, and all three count towards the
        // next record's place: with an 11-byte name and nothing else, pos moves on by 57.
        const size_t rest = nameLength + read16 (d + pos + 30) + read16 (d + pos + 32);
        if (pos + 46 + rest > directorySize)
            return damaged (damagedPackage);

        RawEntry entry;
        entry.versionMadeBy = read16 (d + pos + 4);
        entry.flags = read16 (d + pos + 8);
        entry.method = read16 (d + pos + 10);
        entry.checksum = read32 (d + pos + 16);
        entry.compressedSize = read32 (d + pos + 20);
        entry.uncompressedSize = read32 (d + pos + 24);
        entry.externalAttributes = read32 (d + pos + 38);
        entry.localHeaderOffset = read32 (d + pos + 42);
        // Copied by length, so a NUL inside the name survives for nameProblem() to find.
        entry.name.assign (reinterpret_cast<const char*> (d + pos + 46), nameLength);
        entries.push_back (std::move (entry));
        pos += 46 + rest;
    }
    return {};
}

/** true when the entry's local header, which JUCE's reader skips by its own lengths, names the
    same entry as the directory and its data lies before the directory. */
bool localHeaderAgrees (juce::InputStream& in, const RawEntry& entry, juce::uint32 directoryOffset)
{
    juce::uint8 header[30] = {};
    // The order matters: the header's fields are compared only once all 30 bytes have been read.
    if (!in.setPosition (entry.localHeaderOffset) || in.read (header, 30) != 30 ||
        read32 (header) != localHeaderSignature || read16 (header + 8) != entry.method ||
        read16 (header + 26) != entry.name.size())
        return false;

    std::string name (entry.name.size(), '\0');
    if (in.read (name.data(), (int) name.size()) != (int) name.size() || name != entry.name)
        return false;

    // The extra field's length is the local header's, which may differ from the directory's. At
    // offset 0, with an 11-byte name, no extra field and 100 compressed bytes, the data ends at
    // 141.
    const auto dataEnd =
        (juce::int64) entry.localHeaderOffset + 30 + read16 (header + 26) + read16 (header + 28) + entry.compressedSize;
    return dataEnd <= directoryOffset;
}

juce::String shownName (const std::string& name)
{
    return "the entry \"" + ZipPackageCheck::visibleName (name) + "\"";
}

// Returns an empty string for an acceptable name. A missing name gets its own wording, as
// shownName() would have nothing to quote.
juce::String checkEntryName (const std::string& name)
{
    if (name.empty())
        return "an entry without a name";

    const auto problem = ZipPackageCheck::nameProblem (name);
    return problem.isEmpty() ? juce::String() : shownName (name) + ": " + problem;
}

bool isLinkEntry (const RawEntry& entry) noexcept
{
    // The high 16 bits hold the Unix mode: 0xa1ff0000 gives 0120777, whose type bits 0120000 mean
    // a symbolic link.
    const auto unixMode = entry.externalAttributes >> 16;
    return (unixMode & 0170000) == 0120000;
}
} // namespace

juce::String ZipPackageCheck::visibleName (const std::string& name)
{
    const auto cut = name.substr (0, 80);
    // The cut is made in bytes and can split a multi-byte character. When the test fails, every
    // byte from 0x80 up is shown as '?', not just the broken ones.
    const bool validText = juce::CharPointer_UTF8::isValidString (cut.data(), (int) cut.size());
    std::string shown;

    for (const auto byte : cut)
    {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters.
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

    return juce::String::fromUTF8 (shown.data(), (int) shown.size());
}

juce::String ZipPackageCheck::nameProblem (const std::string& name)
{
    if (name.empty())
        return "it has no name";
    if (name.find ('\0') != std::string::npos)
        return "its name holds a NUL character";
    if (name.find ('\\') != std::string::npos)
        return "its name holds a backslash";
    // JUCE takes a path that begins with "~" for one in the home folder.
    if (name.front() == '/' || name.front() == '~' || (name.size() > 1 && name[1] == ':'))
        return "its name is absolute";

    size_t start = 0;
    // Whole components are compared: "a/../b" is refused at its second one, while "a..b" passes.
    // After a trailing slash, start equals the size, which substr allows, and the empty last
    // component ends the loop.
    while (start <= name.size())
    {
        const auto slash = name.find ('/', start);
        const auto component = name.substr (start, slash == std::string::npos ? std::string::npos : slash - start);
        if (component == "..")
            return "its name climbs out of the package";
        // The last component has no slash after it, so it leaves before the mark test, which is
        // for folders.
        if (slash == std::string::npos)
            break;
        // A file of that name is the import's own, and one a package brings is left out; a
        // folder would stand where the import writes it.
        if (start == 0 &&
            LocalDataRecovery::isMarkName (juce::String::fromUTF8 (component.data(), (int) component.size())))
            return "its folder \"" + visibleName (component) + "\" has the name the import gives its own mark";
        start = slash + 1;
    }
    return {};
}

// Entries are paired by index, so checked must be the result of check() for this same package. The
// first entry that fails ends the reading.
juce::String ZipPackageCheck::checkData (const juce::File& package, const ZipPackageCheck& checked)
{
    juce::ZipFile zip (package);
    if (zip.getNumEntries() != (int) checked.entries.size())
        return damagedPackage;

    juce::HeapBlock<char> buffer (65536);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& entry = checked.entries[(size_t) i];
        std::unique_ptr<juce::InputStream> source (zip.createStreamForEntry (i));
        juce::int64 size = 0;
        Crc32 crc;

        // Without a stream, got starts at -1 and the loop is skipped; the test after it reports
        // the entry. Data that ends early shows there as a wrong size.
        for (auto got = source != nullptr ? source->read (buffer, 65536) : -1; got > 0;
             got = source->read (buffer, 65536))
        {
            crc.update (buffer, (size_t) got);
            size += got;
        }

        if (source == nullptr || size != zip.getEntry (i)->uncompressedSize || crc.getValue() != entry.checksum)
            return damagedEntry (entry);
    }
    return {};
}

juce::String ZipPackageCheck::notAPackage (const OpenedFile& opened, const juce::File& package)
{
    const auto kind = opened.getKind();

    // These kinds offer no other type of file to name in the message, so the reason stays general.
    if (kind == OpenedFile::Kind::regular || kind == OpenedFile::Kind::missing || kind == OpenedFile::Kind::unknown)
        return "the package cannot be read";

    return "\"" + package.getFileName() + "\" is " + OpenedFile::describe (kind) + ", not a file";
}

ZipPackageCheck ZipPackageCheck::check (const juce::File& package, int maxEntries, juce::int64 maxUnpackedBytes)
{
    const auto opened = OpenedFile::forReading (package);

    if (!opened.isRegular())
        return refused (notAPackage (opened, package));

    return check (opened, maxEntries, maxUnpackedBytes);
}

ZipPackageCheck ZipPackageCheck::check (const OpenedFile& package, int maxEntries, juce::int64 maxUnpackedBytes)
{
    auto source = package.makeSource();
    std::unique_ptr<juce::InputStream> stream (source != nullptr ? source->createInputStream() : nullptr);

    if (stream == nullptr)
        return refused ("the package cannot be read");

    auto& in = *stream;
    std::vector<RawEntry> entries;
    juce::uint32 directoryOffset = 0;
    // Fills entries and directoryOffset, which the tests below need, so it comes before them.
    if (auto found = readCentralDirectory (in, maxEntries, entries, directoryOffset);
        found.verdict != Verdict::acceptable)
        return found;

    // The entries are extracted through JUCE's reader: it must see exactly what was checked.
    juce::ZipFile zip (source.release());
    if (zip.getNumEntries() != (int) entries.size())
        return damaged (damagedPackage);

    ZipPackageCheck result;
    juce::int64 total = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        // Judged before the other tests, so their messages quote a name that has already passed.
        if (auto refusal = checkEntryName (entry.name); refusal.isNotEmpty())
            return refused (refusal);
        const auto* seen = zip.getEntry ((int) i);
        if (seen == nullptr || seen->filename != juce::String::fromUTF8 (entry.name.data(), (int) entry.name.size()))
            return damaged (damagedPackage);
        if (seen->isSymbolicLink || isLinkEntry (entry))
            return refused (shownName (entry.name) + ": it is a symbolic link");
        if ((entry.flags & 1) != 0)
            return refused (shownName (entry.name) + ": it is encrypted");
        // 0 is stored, 8 is deflate.
        if (entry.method != 0 && entry.method != 8)
            return refused (shownName (entry.name) + ": its compression method is not supported");
        // Each size is below 2^32 and there are fewer than 65535 entries, so the 64-bit sum cannot
        // overflow. These are the declared sizes; nothing has been unpacked yet.
        total += entry.uncompressedSize;
        if (total > maxUnpackedBytes)
            return refused ("more than " + juce::String (maxUnpackedBytes / (1024 * 1024)) + " MiB of data");
        // A stored entry's data is the file itself, so its two sizes must be equal.
        if (!localHeaderAgrees (in, entry, directoryOffset) ||
            (entry.method == 0 && entry.compressedSize != entry.uncompressedSize))
            return damaged (shownName (entry.name) + ": its data is damaged");
        // Added in step with i, which keeps the index that checkData() uses to find the entry
        // again.
        result.entries.push_back ({ entry.checksum, shownName (entry.name) });
    }
    return result;
}
} // namespace kestrune
