#include "framework/files/LocalDataExport.h"

#include "framework/files/Crc32.h"
#include "framework/files/LocalDataRecovery.h"
#include "framework/files/SettingsXml.h"
#include "framework/files/UnreadableSettings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
using Result = LocalDataStore::ExportResult;

/** What stays on this machine: a temporary file of our writers (of settings files: only at the
    top, with what a replacement holds or left to remove), an import's mark, and the copies of settings files that did
   not read, kept aside for the user here (at the top, beside the settings files). */
bool staysHere (const std::string& name, bool atTop, const struct stat& info)
{
    if (!juce::CharPointer_UTF8::isValidString (name.data(), (int) name.size()))
        return false;

    const auto text = juce::String::fromUTF8 (name.data(), (int) name.size());
    return (atTop && (LocalDataRecovery::isSettingsTemporary (text) || UnreadableSettings::isAsideName (text) ||
                      UnreadableSettings::isReplacementName (text) ||
                      (LocalDataRecovery::isMarkName (text) && S_ISREG (info.st_mode)))) ||
           LocalDataRecovery::isPartialFile (text);
}

constexpr const char* settingsPattern = "*.conf";
const juce::String notStored = ", more than a local data package may hold";

/** A descriptor closed when it goes. */
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

/** The names in a folder, sorted; false when it cannot be read. */
bool listFolder (int folder, std::vector<std::string>& names)
{
    const int listing = ::dup (folder);
    DIR* dir = listing >= 0 ? ::fdopendir (listing) : nullptr;

    if (dir == nullptr)
    {
        if (listing >= 0)
            ::close (listing);
        return false;
    }

    // The copy shares its position with the folder's own descriptor: from the start.
    ::rewinddir (dir);
    errno = 0;
    while (const auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);
        if (name != "." && name != "..")
            names.push_back (name);
    }

    const bool complete = errno == 0;
    ::closedir (dir);
    std::sort (names.begin(), names.end());
    return complete;
}

juce::String quoted (const std::string& path)
{
    return "\"" + ZipPackageCheck::visibleName (path) + "\"";
}

bool isSettingsName (const std::string& name)
{
    return juce::String::fromUTF8 (name.data(), (int) name.size()).matchesWildcard (settingsPattern, false);
}

bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool unchanged (const struct stat& a, const struct stat& b)
{
    return sameFile (a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

/** What a failed write tells the user, by errno. */
Result writeFailure (int error)
{
    switch (SettingsXml::problemOf (error))
    {
        case SettingsXml::WriteProblem::noSpace:
            return Result::noSpace;
        case SettingsXml::WriteProblem::notPermitted:
            return Result::notPermitted;
        default:
            return error == EISDIR || error == EINVAL ? Result::notAFile : Result::writeFailed;
    }
}
} // namespace

LocalDataExport::LocalDataExport (const juce::File& makerFolder, const juce::File& appData,
                                  LocalDataStore::ExportReport& exportReport)
    : maker (makerFolder),
      // Where an import here unpacks: "<appData>/Kestrune.import-XXXXXX/".
      importPathLength ((size_t) appData.getFullPathName().getNumBytesAsUTF8() + 24), report (exportReport)
{
    destinationExists = ::stat (report.destination.getFullPathName().toRawUTF8(), &destinationInfo) == 0;
}

bool LocalDataExport::stop (Result result, const juce::String& reason)
{
    report.result = result;
    report.reason = reason;
    return false;
}

bool LocalDataExport::collect()
{
    const Descriptor folder{ ::open (maker.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };

    if (folder.fd < 0)
        return stop (Result::unreadableFile, "\"" + maker.getFullPathName() + "\"");

    // Everything is checked before anything is read: no 64 MiB are read for a package refused.
    if (!walk (folder.fd, {}))
        return false;

    reading = true;
    count = 0;
    total = 0;
    report.skipped.clear();
    return walk (folder.fd, {});
}

bool LocalDataExport::walk (int folder, const std::string& prefix)
{
    std::vector<std::string> names;

    if (!listFolder (folder, names))
        return stop (Result::unreadableFile, quoted (prefix.empty() ? maker.getFullPathName().toStdString() : prefix));

    for (const auto& name : names)
    {
        const auto path = prefix + name;
        struct stat info
        {
        };

        if (::fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno == ENOENT)
                continue; // gone since it was listed: not part of the data any more
            return stop (Result::unreadableFile, quoted (path));
        }

        // Ours, left by a write that never ended, or kept for this machine's user: they would
        // only travel to another machine.
        if (staysHere (name, prefix.empty(), info))
            continue;

        if (S_ISDIR (info.st_mode))
        {
            const Descriptor child{ ::openat (folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) };

            if (child.fd < 0)
                return stop (Result::unreadableFile, quoted (path));
            if (!walk (child.fd, path + "/"))
                return false;
        }
        else if (!S_ISREG (info.st_mode))
        {
            // Links could pull any readable file into the package; pipes and devices hold no data.
            report.skipped.add (quoted (path));
        }
        else if (!(destinationExists && sameFile (info, destinationInfo)) && !add (folder, name, path, info))
        {
            return false;
        }
    }

    return true;
}

juce::String LocalDataExport::nameProblem (const std::string& path) const
{
    // The package stores names as UTF-8 text, and the import makes its files from that text.
    if (!juce::CharPointer_UTF8::isValidString (path.data(), (int) path.size()) ||
        juce::String::fromUTF8 (path.data(), (int) path.size()).toStdString() != path)
        return "its name is not UTF-8 text";

    if (const auto problem = ZipPackageCheck::nameProblem (path); problem.isNotEmpty())
        return problem;

    if (importPathLength + path.size() >= PATH_MAX)
        return "its path is too long";

    // The import takes every top-level "*.conf" for a settings file, folders too.
    const auto slash = path.find ('/');
    if (slash != std::string::npos && isSettingsName (path.substr (0, slash)))
        return "its folder " + quoted (path.substr (0, slash)) + " has the name of a settings file";

    return {};
}

bool LocalDataExport::add (int folder, const std::string& name, const std::string& path, const struct stat& info)
{
    if (const auto problem = nameProblem (path); problem.isNotEmpty())
        return stop (Result::refused,
                     "The file " + quoted (path) + " cannot be stored in a local data package: " + problem);

    if (count++ >= LocalDataStore::maxEntries)
        return stop (Result::refused, "The local data holds more than " + juce::String (LocalDataStore::maxEntries) +
                                          " files" + notStored);

    const auto limit = juce::String (LocalDataStore::maxUnpackedBytes / (1024 * 1024)) + " MiB";

    if (info.st_size > LocalDataStore::maxUnpackedBytes)
        return stop (Result::refused, "The file " + quoted (path) + " is larger than " + limit + notStored);

    total += info.st_size;

    if (total > LocalDataStore::maxUnpackedBytes)
        return stop (Result::refused, "The local data holds more than " + limit + " of files" + notStored);

    if (!reading)
        return true;

    auto item = std::make_unique<Item>();

    if (!read (folder, name, path, info, *item))
        return false;

    // The import refuses a package whose settings files do not read as the products read them.
    if (path == name && isSettingsName (name) && SettingsXml::parseFile (maker.getChildFile (name)) == nullptr)
        return stop (Result::refused, "The settings file " + quoted (path) +
                                          " cannot be read, and a package holding it could not be imported");

    items.push_back (std::move (item));
    return true;
}

bool LocalDataExport::read (int folder, const std::string& name, const std::string& path, const struct stat& info,
                            Item& item)
{
    // Not blocking: whatever took the file's place since it was listed must not hang the export.
    const Descriptor file{ ::openat (folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) };
    struct stat before
    {
    }, after{};

    if (file.fd < 0 || ::fstat (file.fd, &before) != 0)
        return stop (Result::unreadableFile, quoted (path));

    if (!S_ISREG (before.st_mode) || !unchanged (before, info))
        return stop (Result::changedFile, quoted (path));

    // One byte more than the file holds shows whether it grows while it is read.
    const auto expected = (size_t) before.st_size;
    item.data.setSize (expected + 1);
    size_t got = 0;

    for (;;)
    {
        const auto n = ::read (file.fd, static_cast<char*> (item.data.getData()) + got, expected + 1 - got);

        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return stop (Result::unreadableFile, quoted (path));
        if (n == 0)
            break;

        got += (size_t) n;

        if (got > expected)
            break;
    }

    if (got != expected || ::fstat (file.fd, &after) != 0 || !unchanged (before, after))
        return stop (Result::changedFile, quoted (path));

    item.data.setSize (expected);
    item.path = path;
    item.modified = juce::Time ((juce::int64) before.st_mtim.tv_sec * 1000);
    item.checksum = Crc32::of (item.data.getData(), item.data.getSize());
    return true;
}

void LocalDataExport::write (const WholeFileOutput::WriteFunction& writeBytes)
{
    juce::ZipFile::Builder builder;

    for (const auto& item : items)
        builder.addEntry (new juce::MemoryInputStream (item->data, false), 0,
                          juce::String::fromUTF8 (item->path.data(), (int) item->path.size()), item->modified);

    WholeFileOutput out (report.destination, writeBytes);

    // The builder does not look at what its writes return: the output keeps the first failure.
    if (out.openedOk())
        builder.writeToStream (out, nullptr);

    if (!out.finish())
    {
        report.error = out.getError();
        report.result = writeFailure (report.error);
        return;
    }

    if (!readsBack (out.getTemporaryFile()))
    {
        report.result = Result::notWhole;
        return;
    }

    if (!out.commit())
    {
        report.error = out.getError();
        report.result = writeFailure (report.error);
        return;
    }

    report.result = Result::exported;
}

bool LocalDataExport::readsBack (const juce::File& package) const
{
    // The import's own checks, and every entry the very file that was read.
    const auto checked = ZipPackageCheck::check (package, LocalDataStore::maxEntries, LocalDataStore::maxUnpackedBytes);

    if (checked.verdict != ZipPackageCheck::Verdict::acceptable || checked.entries.size() != items.size())
        return false;

    juce::ZipFile zip (package);

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto* entry = zip.getEntry ((int) i);
        const auto& item = *items[i];

        if (entry == nullptr || entry->filename.toStdString() != item.path ||
            entry->uncompressedSize != (juce::int64) item.data.getSize() ||
            checked.entries[i].checksum != item.checksum)
            return false;
    }

    return ZipPackageCheck::checkData (package, checked).isEmpty();
}
} // namespace kestrune
