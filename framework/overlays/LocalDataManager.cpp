#include "framework/overlays/LocalDataManager.h"

#include "framework/platform/PlatformServices.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrune
{
namespace
{
constexpr const char* packagePattern = "*.zip";
constexpr const char* proposedPackageName = "Kestrune local data.zip";

bool pathExists (const juce::File& file)
{
    struct stat info
    {
    };
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool renamePath (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

enum class Exchange
{
    done,
    unsupported,
    failed
};

/** Swaps two existing paths in one step, so that no other process can come between. */
Exchange exchangePaths (const juce::File& a, const juce::File& b)
{
#ifdef RENAME_EXCHANGE
    if (::renameat2 (AT_FDCWD, a.getFullPathName().toRawUTF8(), AT_FDCWD, b.getFullPathName().toRawUTF8(),
                     RENAME_EXCHANGE) == 0)
        return Exchange::done;

    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? Exchange::unsupported : Exchange::failed;
#else
    juce::ignoreUnused (a, b);
    return Exchange::unsupported;
#endif
}

/** Removes a file or a folder with everything in it, never following a link. */
bool removeCompletely (const juce::File& file)
{
    if (!pathExists (file))
        return true;
    if (file.isSymbolicLink() || !file.isDirectory())
        return file.deleteFile();
    return file.deleteRecursively (false) && !pathExists (file);
}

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
juce::String readCentralDirectory (const juce::File& package, std::vector<RawEntry>& entries)
{
    juce::FileInputStream in (package);
    if (!in.openedOk() || !isRegularFile (package))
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
    if (count > LocalDataManager::maxEntries)
        return "more than " + juce::String (LocalDataManager::maxEntries) + " entries";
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

juce::String checkEntryName (const std::string& name)
{
    if (name.empty())
        return "an entry without a name";
    if (name.find ('\0') != std::string::npos)
        return "an entry name with a NUL character";
    if (name.find ('\\') != std::string::npos)
        return "an entry name with a backslash";
    if (name.front() == '/' || (name.size() > 1 && name[1] == ':'))
        return "an absolute entry name";

    size_t start = 0;
    while (start <= name.size())
    {
        const auto slash = name.find ('/', start);
        const auto component = name.substr (start, slash == std::string::npos ? std::string::npos : slash - start);
        if (component == "..")
            return "an entry name that climbs out of the package";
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

LocalDataManager::LocalDataManager (juce::File appDataFolder) : appData (std::move (appDataFolder)) {}

juce::File LocalDataManager::defaultAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::String LocalDataManager::checkPackageEntries (const juce::File& package)
{
    std::vector<RawEntry> entries;
    if (auto refused = readCentralDirectory (package, entries); refused.isNotEmpty())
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
            return "a symbolic link";
        total += entry.uncompressedSize;
        if (total > maxUnpackedBytes)
            return "more than 64 MiB of data";
    }
    return {};
}

bool LocalDataManager::extractInto (const juce::File& package, const juce::File& folder) const
{
    juce::ZipFile zip (package);
    juce::int64 total = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& entry = *zip.getEntry (i);
        const auto target = folder.getChildFile (entry.filename);
        if (!target.isAChildOf (folder))
            return false;

        if (entry.filename.endsWithChar ('/'))
        {
            if (!target.isDirectory() && !target.createDirectory())
                return false;
            continue;
        }

        // Everything under the fresh scratch folder was made here, so nothing may be in the way.
        const auto parent = target.getParentDirectory();
        if (pathExists (target) || (!parent.isDirectory() && !parent.createDirectory()))
            return false;
        if (parent.isSymbolicLink() || !parent.isDirectory())
            return false;

        std::unique_ptr<juce::InputStream> source (zip.createStreamForEntry (i));
        juce::FileOutputStream out (target);
        if (source == nullptr || !out.openedOk())
            return false;

        juce::HeapBlock<char> buffer (65536);
        juce::int64 written = 0;
        for (;;)
        {
            const auto got = source->read (buffer, 65536);
            if (got <= 0)
                break;
            written += got;
            total += got;
            if (total > maxUnpackedBytes || !out.write (buffer, (size_t) got))
                return false;
        }
        out.flush();
        if (written != entry.uncompressedSize || !out.getStatus().wasOk())
            return false;
    }
    return true;
}

juce::File LocalDataManager::keepPrevious (const juce::File& held) const
{
    // The new maker folder is complete: only now may the data of an earlier import go.
    const auto previous = getPreviousFolder();

    if (removeCompletely (previous) && renamePath (held, previous))
        return previous;

    return held;
}

LocalDataManager::ImportResult LocalDataManager::swapIn (const juce::File& unpacked, juce::File& previousData) const
{
    const auto maker = getMakerFolder();

    if (!pathExists (maker))
        return renamePath (unpacked, maker) ? ImportResult::imported : ImportResult::swapFailed;

    // A name nothing else uses, so that no earlier data is in the way or overwritten.
    const auto held = appData.getNonexistentChildFile ("Kestrune.previous", {}, false);

    switch (exchangeInOneStep ? exchangePaths (unpacked, maker) : Exchange::unsupported)
    {
        case Exchange::done:
            // The previous data is in the scratch folder now: move it out before the scratch goes.
            previousData = renamePath (unpacked, held) ? keepPrevious (held) : unpacked;
            return ImportResult::imported;
        case Exchange::failed:
            return ImportResult::swapFailed;
        case Exchange::unsupported:
            break;
    }

    if (!renamePath (maker, held))
        return ImportResult::swapFailed;

    if (renamePath (unpacked, maker))
    {
        previousData = keepPrevious (held);
        return ImportResult::imported;
    }

    // Something recreated the maker folder between the two renames.
    if (renamePath (held, maker))
        return ImportResult::swapFailed;

    previousData = held;
    return ImportResult::swapFailedMoved;
}

LocalDataManager::ImportResult LocalDataManager::importPackage (const juce::File& package,
                                                                juce::File* previousData) const
{
    const auto scratch = getScratchFolder();
    juce::File previous;
    struct ScratchCleanup
    {
        juce::File folder;
        const juce::File& keep;
        // Never the scratch folder while it holds the previous data.
        ~ScratchCleanup()
        {
            if (keep != folder)
                removeCompletely (folder);
        }
    } cleanup{ scratch, previous };

    // A fresh private folder: nothing left from an earlier run can mix into this package.
    appData.createDirectory();
    if (!removeCompletely (scratch) || ::mkdir (scratch.getFullPathName().toRawUTF8(), 0700) != 0)
        return ImportResult::unpackFailed;

    if (checkPackageEntries (package).isNotEmpty() || !extractInto (package, scratch))
        return ImportResult::unpackFailed;

    if (!isRegularFile (scratch.getChildFile ("global.conf")))
        return ImportResult::invalidPackage;

    const auto result = swapIn (scratch, previous);

    if (previousData != nullptr)
        *previousData = previous;

    return result;
}

LocalDataManager::ExportResult LocalDataManager::exportPackage (const juce::File& target) const
{
    const auto maker = getMakerFolder();
    if (!maker.getChildFile ("global.conf").exists())
        return ExportResult::noLocalData;

    juce::ZipFile::Builder builder;
    for (const auto& file : maker.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        // Links could pull any readable file into the package; the target must not hold itself.
        if (!isRegularFile (file) || file == target)
            continue;
        builder.addFile (file, 0, file.getRelativePathFrom (maker));
    }

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        written = out.openedOk() && builder.writeToStream (out, nullptr);
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    written = written && temporary.overwriteTargetFileWithTemporary();

    removeCompletely (getScratchFolder());
    return written ? ExportResult::exported : ExportResult::writeFailed;
}

bool LocalDataManager::deleteLocalData() const
{
    return removeCompletely (getMakerFolder());
}

juce::String LocalDataManager::fullUserName()
{
    std::vector<char> buffer (16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return juce::SystemStats::getLogonName();

    // The first field of the account's comment is the full name.
    const auto fullName = juce::String::fromUTF8 (found->pw_gecos != nullptr ? found->pw_gecos : "")
                              .upToFirstOccurrenceOf (",", false, false)
                              .trim();
    return fullName.isNotEmpty() ? fullName : juce::String::fromUTF8 (found->pw_name);
}

namespace
{
/** Where the choosers open: the desktop folder when there is one, else home. A chooser given a
    folder that does not exist opens its parent with the folder's name as the file name. */
juce::File chooserFolder()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return desktop.isDirectory() ? desktop : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** The chosen file with ".zip" added when the user typed a name without it: the import chooser
    lists only "*.zip". */
juce::File withPackageExtension (const juce::File& chosen)
{
    return chosen.hasFileExtension ("zip") ? chosen : chosen.getSiblingFile (chosen.getFileName() + ".zip");
}

bool isFolder (const juce::File& file)
{
    struct stat info
    {
    };
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
}

void exportAndReport (const LocalDataManager& manager, const juce::File& target, juce::Component* associated)
{
    auto& boxes = *kestrune::platform().messageBoxes;
    const auto show = [&] (const juce::String& title, const juce::String& message)
    { boxes.showMessage (juce::MessageBoxIconType::NoIcon, title, message, "Ok", associated, {}); };

    // Never in place of a folder, whatever the chooser allowed.
    if (isFolder (target))
    {
        show ("Local data export failed",
              "\"" + target.getFullPathName() + "\" is a folder. The local data package was not written.");
        return;
    }

    switch (manager.exportPackage (target))
    {
        case LocalDataManager::ExportResult::exported:
            show ("Local data export complete", "The local data package has been exported.");
            break;
        case LocalDataManager::ExportResult::noLocalData:
            show ("Can't find local data", "Error: Invalid local data structure.");
            break;
        case LocalDataManager::ExportResult::writeFailed:
            show ("Local data export failed",
                  "The local data package could not be written to " + target.getFullPathName() + ".");
            break;
    }
}
} // namespace

void LocalDataManager::startImport (juce::Component* associatedComponent) const
{
    juce::Component::SafePointer<juce::Component> associated (associatedComponent);
    const LocalDataManager manager = *this;
    kestrune::platform().fileChoosers->chooseFileToOpen (
        "Select local data package to be imported", chooserFolder(), packagePattern,
        [manager, associated] (const juce::File& chosen)
        {
            if (chosen == juce::File())
                return;

            auto& boxes = *kestrune::platform().messageBoxes;
            juce::File previous;
            const auto result = manager.importPackage (chosen, &previous);
            const auto show = [&] (const juce::String& title, const juce::String& message) {
                boxes.showMessage (juce::MessageBoxIconType::NoIcon, title, message, "Ok", associated.getComponent(),
                                   {});
            };
            const auto previousIsIn =
                "Your previous local data is in the folder \"" + previous.getFullPathName() + "\".";

            switch (result)
            {
                case ImportResult::imported:
                    show ("Local data import complete",
                          "The local data package has been imported." +
                              (previous == juce::File() ? juce::String() : " " + previousIsIn));
                    break;
                case ImportResult::unpackFailed:
                    show ("Opening file failed", "Failed to unzip the provided file.");
                    break;
                case ImportResult::invalidPackage:
                    show ("Invalid local data package",
                          "The file doesn't appear to be a valid local data package. Only packages "
                          "created via the export function can be imported.");
                    break;
                case ImportResult::swapFailed:
                    show ("Local data import failed",
                          "The local data could not be replaced. Your previous local data is unchanged.");
                    break;
                case ImportResult::swapFailedMoved:
                    show ("Local data import failed", "The local data could not be replaced. " + previousIsIn);
                    break;
            }
        });
}

void LocalDataManager::startExport (juce::Component* associatedComponent) const
{
    juce::Component::SafePointer<juce::Component> associated (associatedComponent);
    auto& boxes = *kestrune::platform().messageBoxes;
    if (!getMakerFolder().getChildFile ("global.conf").exists())
    {
        boxes.showMessage (juce::MessageBoxIconType::NoIcon, "Can't find local data",
                           "Error: Invalid local data structure.", "Ok", associatedComponent, {});
        return;
    }

    const LocalDataManager manager = *this;
    kestrune::platform().fileChoosers->chooseFileToSave (
        "File to be exported", chooserFolder().getChildFile (proposedPackageName), packagePattern,
        [manager, associated] (const juce::File& chosen)
        {
            if (chosen == juce::File())
                return;

            // The chooser asked about the name as typed: a name it never saw needs its own question.
            const auto target = withPackageExtension (chosen);
            if (target == chosen || !pathExists (target) || isFolder (target))
            {
                exportAndReport (manager, target, associated.getComponent());
                return;
            }

            kestrune::platform().messageBoxes->showOkCancel (
                juce::MessageBoxIconType::WarningIcon, "File already exists",
                "\"" + target.getFileName() + "\" already exists in the folder \"" +
                    target.getParentDirectory().getFullPathName() + "\".\n\nDo you want to replace it?",
                "Replace", "Cancel", associated.getComponent(),
                [manager, associated, target] (bool replace)
                {
                    if (replace)
                        exportAndReport (manager, target, associated.getComponent());
                });
        });
}

void LocalDataManager::startDeletion (juce::Component* associatedComponent) const
{
    juce::Component::SafePointer<juce::Component> associated (associatedComponent);
    const LocalDataManager manager = *this;
    kestrune::platform().messageBoxes->showOkCancel (
        juce::MessageBoxIconType::QuestionIcon, "Deletion of local data",
        "You are about to delete all settings and presets associated with the user \"" + fullUserName() +
            "\".\n\nDo you really want to proceed?",
        "Yes", "Cancel", associatedComponent,
        [manager, associated] (bool yes)
        {
            if (!yes)
                return;
            kestrune::platform().messageBoxes->showOkCancel (
                juce::MessageBoxIconType::QuestionIcon, "Confirm deletion of local data", "You are absolutely sure?",
                "Yes, totally!", "Cancel", associated.getComponent(),
                [manager] (bool sure)
                {
                    if (!sure)
                        return;
                    manager.deleteLocalData();
                    kestrune::platform().messageBoxes->showMessage (juce::MessageBoxIconType::NoIcon,
                                                                    "Local data deleted",
                                                                    "Local data has been deleted.", "OK", nullptr, {});
                });
        });
}

bool LocalDataManager::revealMakerFolder() const
{
    const auto maker = getMakerFolder();
    return maker.isDirectory() && kestrune::platform().folderReveal->reveal (maker);
}
} // namespace kestrune
