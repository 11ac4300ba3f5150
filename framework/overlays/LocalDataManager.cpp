#include "framework/overlays/LocalDataManager.h"

#include "framework/overlays/ImportLock.h"
#include "framework/overlays/LocalDataFiles.h"
#include "framework/overlays/ZipPackageCheck.h"
#include "framework/params/SettingsXml.h"
#include "framework/platform/PlatformServices.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrune
{
namespace
{
using localdata::isFolder;
using localdata::isRegularFile;
using localdata::pathExists;

constexpr const char* packagePattern = "*.zip";
constexpr const char* proposedPackageName = "Kestrune local data.zip";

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

enum class Links
{
    followed, // the user's own folders: ~/.config may well be a link
    refused   // inside a scratch folder, where the package made everything
};

/** Makes folder and what is missing above it; false, with errno's value in error where a mkdir
    failed, when that cannot be done (a file, or a refused link, in the way). */
bool makeFolder (const juce::File& folder, Links links, int& error)
{
    struct stat info
    {
    };
    const auto* path = folder.getFullPathName().toRawUTF8();

    if ((links == Links::followed ? ::stat (path, &info) : ::lstat (path, &info)) == 0)
        return S_ISDIR (info.st_mode);

    if (folder.getParentDirectory() == folder || !makeFolder (folder.getParentDirectory(), links, error))
        return false;

    if (::mkdir (path, 0777) == 0 || (errno == EEXIST && isFolder (folder)))
        return true;

    error = errno;
    return false;
}

/** What a failed write says to the user, by errno. */
LocalDataManager::ImportResult writeFailure (int error)
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT:
            return LocalDataManager::ImportResult::noSpace;
        case EACCES:
        case EPERM:
        case EROFS:
            return LocalDataManager::ImportResult::notPermitted;
        default:
            return LocalDataManager::ImportResult::unpackFailed;
    }
}

constexpr const char* scratchPrefix = "Kestrune.import-";

/** A fresh private folder that no other import uses; empty when none can be made. */
juce::File makeScratchFolder (const juce::File& appData, int& error)
{
    auto path = appData.getChildFile (juce::String (scratchPrefix) + "XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (path.data()) == nullptr)
    {
        error = errno;
        return {};
    }

    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

/** The name of the first top-level settings file of an unpacked package that does not read as
    the products read it, or "". */
juce::String findUnreadableSettings (const juce::File& folder)
{
    auto settings =
        folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*.conf", juce::File::FollowSymlinks::no);
    std::sort (settings.begin(), settings.end());

    for (const auto& file : settings)
        if (!isRegularFile (file) || SettingsXml::parseFile (file) == nullptr)
            return file.getFileName();

    return {};
}

} // namespace

LocalDataManager::LocalDataManager (juce::File appDataFolder) : appData (std::move (appDataFolder)) {}

juce::File LocalDataManager::defaultAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::String LocalDataManager::checkPackageEntries (const juce::File& package)
{
    return checkZipPackage (package, maxEntries, maxUnpackedBytes);
}

bool LocalDataManager::extractInto (const juce::File& package, const juce::File& folder, int& error) const
{
    juce::ZipFile zip (package);
    juce::int64 total = 0;
    juce::HeapBlock<char> buffer (65536);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& entry = *zip.getEntry (i);
        const auto target = folder.getChildFile (entry.filename);
        if (!target.isAChildOf (folder))
            return false;

        if (entry.filename.endsWithChar ('/'))
        {
            if (!makeFolder (target, Links::refused, error))
                return false;
            continue;
        }

        std::unique_ptr<juce::InputStream> source (zip.createStreamForEntry (i));
        if (source == nullptr || !makeFolder (target.getParentDirectory(), Links::refused, error))
            return false;

        // Everything under the fresh scratch folder was made here, so nothing may be in the way.
        const int fd =
            ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            error = errno;
            return false;
        }

        juce::int64 written = 0;
        bool ok = true;
        for (;;)
        {
            const auto got = source->read (buffer, 65536);
            if (got <= 0)
                break;
            written += got;
            total += got;
            if (total > maxUnpackedBytes)
            {
                ok = false;
                break;
            }
            for (int done = 0; ok && done < got;)
            {
                const auto n = ::write (fd, buffer + done, (size_t) (got - done));
                if (n > 0)
                    done += (int) n;
                else if (n < 0 && errno == EINTR)
                    continue;
                else
                {
                    error = n < 0 ? errno : ENOSPC;
                    ok = false;
                }
            }
            if (!ok)
                break;
        }

        // Some file systems report a full disk only when the file is closed.
        if (::close (fd) != 0 && ok)
        {
            error = errno;
            ok = false;
        }
        if (!ok || written != entry.uncompressedSize)
            return false;
    }
    return true;
}

bool LocalDataManager::renamePath (const juce::File& from, const juce::File& to) const
{
    if (refuseRename != nullptr && refuseRename (from, to))
        return false;

    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

juce::Array<juce::File> LocalDataManager::findScratchFolders() const
{
    juce::Array<juce::File> folders;

    for (const auto& file : appData.findChildFiles (juce::File::findFilesAndDirectories, false,
                                                    juce::String (scratchPrefix) + "*", juce::File::FollowSymlinks::no))
        if (isFolder (file))
            folders.add (file);

    return folders;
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

    if (exchangeInOneStep)
    {
        // The package first takes the name the previous data is to keep: the exchange then puts
        // the previous data there, and nothing more has to move for it to be kept.
        if (!renamePath (unpacked, held))
            return ImportResult::swapFailed;

        const auto exchanged = exchangePaths (held, maker);

        if (exchanged == Exchange::done)
        {
            previousData = keepPrevious (held);
            return ImportResult::imported;
        }

        // Nothing was exchanged: the package goes back to the scratch name the clean-up removes.
        if (!renamePath (held, unpacked))
        {
            removeCompletely (held);
            return ImportResult::swapFailed;
        }

        if (exchanged == Exchange::failed)
            return ImportResult::swapFailed;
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

LocalDataManager::ImportReport LocalDataManager::runImport (const juce::File& package) const
{
    int error = 0;

    if (!makeFolder (appData, Links::followed, error))
        return { writeFailure (error), {}, {} };

    const ImportLock lock (getLockFile(), lockWaitMs);

    if (lock.getError() != 0)
        return { writeFailure (lock.getError()), {}, {} };

    if (!lock.isHeld())
        return { ImportResult::busy, {}, {} };

    // Every import holds the lock while its scratch folder exists: these were left by imports
    // that never ended, and hold nothing but packages.
    for (const auto& stale : findScratchFolders())
        removeCompletely (stale);

    const auto scratch = makeScratchFolder (appData, error);

    if (scratch == juce::File())
        return { writeFailure (error), {}, {} };

    auto report = importLocked (package, scratch);
    // Still under the lock. After a swap the scratch name is free again: the previous data never
    // sits there.
    removeCompletely (scratch);
    return report;
}

LocalDataManager::ImportReport LocalDataManager::importLocked (const juce::File& package,
                                                               const juce::File& scratch) const
{
    ImportReport report;
    int error = 0;

    if (checkPackageEntries (package).isNotEmpty())
        return report;

    if (!extractInto (package, scratch, error))
    {
        report.result = writeFailure (error);
        return report;
    }

    if (!isRegularFile (scratch.getChildFile ("global.conf")))
    {
        report.result = ImportResult::invalidPackage;
        return report;
    }

    // A settings file no product can read would only be moved aside at the next start.
    report.settingsFile = findUnreadableSettings (scratch);

    if (report.settingsFile.isNotEmpty())
    {
        report.result = ImportResult::unreadableSettings;
        return report;
    }

    report.result = swapIn (scratch, report.previousData);
    return report;
}

LocalDataManager::ImportResult LocalDataManager::importPackage (const juce::File& package,
                                                                juce::File* previousData) const
{
    const auto report = runImport (package);

    if (previousData != nullptr)
        *previousData = report.previousData;

    return report.result;
}

LocalDataManager::Message LocalDataManager::describe (const ImportReport& report) const
{
    const auto previousIsIn =
        "Your previous local data is in the folder \"" + report.previousData.getFullPathName() + "\".";

    switch (report.result)
    {
        case ImportResult::imported:
            return { "Local data import complete",
                     "The local data package has been imported." +
                         (report.previousData == juce::File() ? juce::String() : " " + previousIsIn) };
        case ImportResult::unpackFailed:
            return { "Opening file failed", "Failed to unzip the provided file." };
        case ImportResult::noSpace:
            return { "Opening file failed", "There is not enough space on the disk to unpack the package." };
        case ImportResult::notPermitted:
            return { "Opening file failed", "You may not write to the folder \"" + appData.getFullPathName() + "\"." };
        case ImportResult::invalidPackage:
            return { "Invalid local data package",
                     "The file doesn't appear to be a valid local data package. Only packages created via the "
                     "export function can be imported." };
        case ImportResult::unreadableSettings:
            return { "Invalid local data package", "The settings file \"" + report.settingsFile +
                                                       "\" in the package cannot be read. Nothing was imported." };
        case ImportResult::busy:
            return { "Local data import failed",
                     "Another local data import is running. Please try again when it has finished." };
        case ImportResult::swapFailed:
            return { "Local data import failed",
                     "The local data could not be replaced. Your previous local data is unchanged." };
        case ImportResult::swapFailedMoved:
            return { "Local data import failed", "The local data could not be replaced. " + previousIsIn };
    }

    return {};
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

            const auto message = manager.describe (manager.runImport (chosen));
            kestrune::platform().messageBoxes->showMessage (juce::MessageBoxIconType::NoIcon, message.title,
                                                            message.text, "Ok", associated.getComponent(), {});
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

void LocalDataManager::startReveal (juce::Component* associatedComponent) const
{
    if (revealMakerFolder())
        return;

    auto& boxes = *kestrune::platform().messageBoxes;
    const auto maker = getMakerFolder();

    if (!maker.isDirectory())
        boxes.showMessage (juce::MessageBoxIconType::NoIcon, "Can't find local data",
                           "Error: Invalid local data structure.", "Ok", associatedComponent, {});
    else
        boxes.showMessage (juce::MessageBoxIconType::WarningIcon, "Can't show local data",
                           "No program could be started to show the local data folder:\n" + maker.getFullPathName(),
                           "Ok", associatedComponent, {});
}
} // namespace kestrune
