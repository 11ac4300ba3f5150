/*
 * Builds inputs for local data import, export and deletion tests and reads back their results.
 * RawZip gathers entries and lays them out as one archive in writeTo. probe makes the argument
 * list that KeptProbeRun runs as a child process, whose tab-separated answer becomes a ProbeLine.
 * LocalDataFixture fills a folder under the temporary home and keeps a contentsOf snapshot, so a
 * test can compare the folder before and after an operation. ImmutableFlag pins one path for a
 * scope, so that changing it fails.
 */
#pragma once

#include "framework/overlays/LocalDataManager.h"
#include "support/ProbeProcess.h"
#include "support/TempHome.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace kestrune::test
{
/** Writes a stored (uncompressed) zip archive byte by byte, so a test can give an entry any
    name, mode or declared size, as a hostile package would. */
class RawZip
{
public:
    // A negative declaredSize means the real length of data; zero and above are written as given,
    // true or not. The default mode is a regular file with rw-r--r--.
    void add (std::string name, std::string data, juce::uint32 unixMode = 0100644, juce::int64 declaredSize = -1)
    {
        entries.push_back ({ std::move (name), std::move (data), unixMode, declaredSize });
    }

    /** Every file under folder, stored under its path relative to folder. */
    void addFilesOf (const juce::File& folder)
    {
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            add (f.getRelativePathFrom (folder).toStdString(),
                 std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        }
    }

    // Each entry's header and data come first, then the central directory, then the end record.
    // The stream writes integers in little-endian order, as zip requires.
    void writeTo (const juce::File& file) const
    {
        juce::MemoryOutputStream out;
        std::vector<juce::uint32> offsets;
        for (const auto& e : entries)
        {
            // Taken before the header is written, because the directory must point at the header's
            // first byte.
            offsets.push_back ((juce::uint32) out.getPosition());
            out.writeInt (0x04034b50);
            out.writeShort (10);
            out.writeShort (0);
            out.writeShort (0); // stored
            out.writeInt (0);
            out.writeInt ((int) crc (e.data));
            // The stored length stays true even when the declared size after it does not, so a
            // reader can still find where the data ends.
            out.writeInt ((int) e.data.size());
            out.writeInt ((int) size (e));
            out.writeShort ((short) e.name.size());
            out.writeShort (0);
            out.write (e.name.data(), e.name.size());
            out.write (e.data.data(), e.data.size());
        }
        const auto directoryStart = (juce::uint32) out.getPosition();
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto& e = entries[i];
            out.writeInt (0x02014b50);
            // The high byte, 3, tells readers that the upper half of the external attributes is a
            // Unix mode.
            out.writeShort ((short) (3 << 8 | 20)); // made by Unix
            out.writeShort (10);
            out.writeShort (0);
            out.writeShort (0);
            out.writeInt (0);
            out.writeInt ((int) crc (e.data));
            out.writeInt ((int) e.data.size());
            out.writeInt ((int) size (e));
            out.writeShort ((short) e.name.size());
            out.writeShort (0);
            out.writeShort (0);
            out.writeShort (0);
            out.writeShort (0);
            // The mode fills the upper 16 bits: 0100644 is 0x81A4, written as 0x81A40000.
            out.writeInt ((int) (e.unixMode << 16));
            out.writeInt ((int) offsets[i]);
            out.write (e.name.data(), e.name.size());
        }
        // Measured before the end record is begun, so it covers the directory headers alone.
        const auto directorySize = (juce::uint32) out.getPosition() - directoryStart;
        out.writeInt (0x06054b50);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) entries.size());
        out.writeShort ((short) entries.size());
        out.writeInt ((int) directorySize);
        out.writeInt ((int) directoryStart);
        out.writeShort (0);
        file.replaceWithData (out.getData(), out.getDataSize());
    }

private:
    struct Entry
    {
        std::string name, data;
        juce::uint32 unixMode;
        juce::int64 declaredSize;
    };

    // Five bytes of data give 5 with declaredSize -1, but 1000 with declaredSize 1000.
    static juce::uint32 size (const Entry& e)
    {
        return (juce::uint32) (e.declaredSize >= 0 ? e.declaredSize : (juce::int64) e.data.size());
    }

    // The CRC-32 that zip uses, worked out bit by bit without a table. Empty data gives 0.
    static juce::uint32 crc (const std::string& data)
    {
        juce::uint32 c = 0xffffffff;
        for (unsigned char byte : data)
        {
            c ^= byte;
            // The subtraction yields all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return ~c;
    }

    std::vector<Entry> entries;
};

/** Every file under folder (links listed as "-> target"), relative path -> content. */
inline std::map<juce::String, juce::String> contentsOf (const juce::File& folder)
{
    // Sorted by path, so two snapshots can be compared directly. Plain folders get no entry, so an
    // empty one leaves no trace here.
    std::map<juce::String, juce::String> result;
    for (const auto& f :
         folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto name = f.getRelativePathFrom (folder);
        // Links are tested first, since the directory check and the load would both follow them to
        // the target.
        if (f.isSymbolicLink())
            result[name] = "-> " + f.getLinkedTarget().getFullPathName();
        else if (!f.isDirectory())
            result[name] = f.loadFileAsString();
    }
    return result;
}

/** What local_data_import_probe said of one import, export or deletion. */
struct ProbeLine
{
    explicit ProbeLine (const juce::String& line)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});

        // A line with any other number of fields, such as an empty one, leaves result at -1 and
        // the texts empty.
        if (fields.size() == 4)
        {
            result = fields[0].getIntValue();
            previous = fields[1];
            title = fields[2];
            text = fields[3];
        }
    }

    int result = -1;
    juce::String previous, title, text;
};

/** A probe run that prints its line, then what became of two files ("kept" or "gone"). */
struct KeptProbeRun
{
    // The reads must keep the order in which the probe prints: the result line, then one line per
    // file. Two surviving files give "kept kept".
    explicit KeptProbeRun (const juce::StringArray& argv)
    {
        ProbeProcess process (argv);
        started = process.started;
        line = ProbeLine (process.readLine());
        kept = process.readLine();
        kept << " " << process.readLine();
        status = process.finish();
    }

    bool started = false;
    ProbeLine line{ {} };
    juce::String kept;
    int status = -1;
};

/** The probe's command line with these arguments. */
inline juce::StringArray probe (std::initializer_list<juce::String> arguments)
{
    juce::StringArray argv;
    // The program itself comes first, and the arguments follow in the order given.
    argv.add (KESTRUNE_LOCAL_DATA_PROBE);

    for (const auto& a : arguments)
        argv.add (a);

    return argv;
}

/** A maker folder in a private application data folder, and what it holds. */
class LocalDataFixture : public TempHomeTest
{
protected:
    void SetUp() override
    {
        appData = tempHome.home().getChildFile ("data");
        maker = appData.getChildFile ("Kestrune");
        // Creates the maker folder too, which the files written below need.
        ASSERT_TRUE (maker.getChildFile ("presets").createDirectory());
        maker.getChildFile ("global.conf").replaceWithText ("<Kestrune refreshRate=\"25\"/>");
        maker.getChildFile ("KSN PLX Brellix.conf").replaceWithText ("<presets a=\"1\"/>");
        maker.getChildFile ("presets/.hidden").replaceWithText ("hidden");
        // Taken last, so it holds all three files, including the hidden one in presets.
        original = contentsOf (maker);
    }

    juce::File appData, maker;
    std::map<juce::String, juce::String> original;
    // Initialised before SetUp runs, while appData is still unset, so the path is spelled out
    // again; it must match the one in SetUp.
    LocalDataManager manager{ tempHome.home().getChildFile ("data") };
};

/** The immutable flag on a file or folder, which not even root may change or delete, set for as
    long as this lives (or until clear), where the file system has it. */
class ImmutableFlag
{
public:
    explicit ImmutableFlag (const juce::File& file) : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY))
    {
        // True only if the open, the read of the current flags and the write all succeed. Setting
        // this flag needs privileges as well as file system support, so check isSet before relying
        // on it.
        set = fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= FS_IMMUTABLE_FL, ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0);
    }

    ~ImmutableFlag()
    {
        // Must come before the close, because it works through the open descriptor.
        clear();

        if (fd >= 0)
            ::close (fd);
    }

    bool isSet() const noexcept { return set; }

    void clear()
    {
        if (set)
        {
            // Removes just this bit and writes the other flags back as they were read.
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
            // Makes a second clear, such as the destructor's after an explicit one, do nothing.
            set = false;
        }
    }

    // A copy would close the same descriptor twice.
    ImmutableFlag (const ImmutableFlag&) = delete;
    ImmutableFlag& operator= (const ImmutableFlag&) = delete;

private:
    int fd = -1;
    int flags = 0;
    bool set = false;
};
} // namespace kestrune::test
