#include "framework/files/LocalDataStore.h"

#include "framework/files/Crc32.h"
#include "framework/files/FileSync.h"
#include "framework/files/LocalDataDeletion.h"
#include "framework/files/LocalDataExport.h"
#include "framework/files/LocalDataFiles.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/LocalDataRecovery.h"
#include "framework/files/SettingsXml.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

/** Makes folder and what is missing above it inside a scratch folder, where the package made
    everything, so no link is followed; false, with errno's value in error where a mkdir failed,
    when that cannot be done (a file or a link in the way). The tree is synced once unpacked. */
bool makeFolder (const juce::File& folder, int& error)
{
    struct stat info
    {
    };
    const auto* path = folder.getFullPathName().toRawUTF8();

    if (::lstat (path, &info) == 0)
        return S_ISDIR (info.st_mode);

    if (folder.getParentDirectory() == folder || !makeFolder (folder.getParentDirectory(), error))
        return false;

    if (::mkdir (path, 0777) == 0 || (errno == EEXIST && isFolder (folder)))
        return true;

    error = errno;
    return false;
}

/** What a failed write says to the user, by errno. */
LocalDataStore::ImportResult writeFailure (int error)
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT:
            return LocalDataStore::ImportResult::noSpace;
        case EACCES:
        case EPERM:
        case EROFS:
            return LocalDataStore::ImportResult::notPermitted;
        default:
            return LocalDataStore::ImportResult::unpackFailed;
    }
}

LocalDataStore::ImportReport reportOf (LocalDataStore::ImportResult result, const juce::String& reason = {})
{
    LocalDataStore::ImportReport report;
    report.result = result;
    report.reason = reason;
    return report;
}

const juce::String scratchPrefix = juce::String (DataFolder::makerName) + ".import-";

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

LocalDataStore::LocalDataStore (juce::File appDataFolder) : appData (std::move (appDataFolder)) {}

juce::String LocalDataStore::checkPackageEntries (const juce::File& package)
{
    return ZipPackageCheck::check (package, maxEntries, maxUnpackedBytes).reason;
}

bool LocalDataStore::extractInto (const OpenedFile& package, const juce::File& folder, const ZipPackageCheck& checked,
                                  int& error, juce::String& damage) const
{
    auto source = package.makeSource();
    if (source == nullptr)
        return false;

    juce::ZipFile zip (source.release());
    juce::int64 total = 0;
    juce::HeapBlock<char> buffer (65536);

    // The package may have changed since it was checked.
    if (zip.getNumEntries() != (int) checked.entries.size())
    {
        damage = "the package is damaged";
        return false;
    }

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& entry = *zip.getEntry (i);
        const auto target = folder.getChildFile (entry.filename);
        if (!target.isAChildOf (folder))
            return false;

        // A mark a package brought (an older export's) is not the one this import writes.
        if (LocalDataRecovery::isMarkName (entry.filename))
            continue;

        if (entry.filename.endsWithChar ('/'))
        {
            if (!makeFolder (target, error))
                return false;
            continue;
        }

        std::unique_ptr<juce::InputStream> source (zip.createStreamForEntry (i));
        if (source == nullptr || !makeFolder (target.getParentDirectory(), error))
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
        Crc32 crc;
        bool ok = true;
        for (;;)
        {
            const auto got = source->read (buffer, 65536);
            if (got <= 0)
                break;
            crc.update (buffer, (size_t) got);
            written += got;
            // More than the directory says is damage, not data.
            if (written > entry.uncompressedSize)
                break;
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

        // The data reaches the disk before the folder that holds it is swapped in.
        if (ok)
            if (const auto failed = FileSync::file (fd, target.getFullPathName()); failed != 0)
            {
                error = failed;
                ok = false;
            }

        // Some file systems report a full disk only when the file is closed.
        if (::close (fd) != 0 && ok)
        {
            error = errno;
            ok = false;
        }
        if (!ok)
            return false;
        // JUCE's reader checks neither size nor checksum: data cut short, an inflate error and
        // changed bytes all end here.
        if (written != entry.uncompressedSize || crc.getValue() != checked.entries[(size_t) i].checksum)
        {
            damage = ZipPackageCheck::damagedEntry (checked.entries[(size_t) i]);
            return false;
        }
    }

    // Every name made in the scratch tree lasts too: each folder in it, and the tree's top in its
    // parent, is synced.
    for (const auto& made :
         folder.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
        if (const auto failed = FileSync::folderOf (made.getChildFile ("x").getFullPathName()); failed != 0)
        {
            error = failed;
            return false;
        }

    if (const auto failed = FileSync::folderOf (folder.getChildFile ("x").getFullPathName()); failed != 0)
    {
        error = failed;
        return false;
    }

    return FileSync::folderOf (folder.getFullPathName()) == 0;
}

bool LocalDataStore::renamePath (const juce::File& from, const juce::File& to) const
{
    if (refuseRename != nullptr && refuseRename (from, to))
        return false;

    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

juce::Array<juce::File> LocalDataStore::findScratchFolders() const
{
    juce::Array<juce::File> folders;

    for (const auto& file : appData.findChildFiles (juce::File::findFilesAndDirectories, false,
                                                    juce::String (scratchPrefix) + "*", juce::File::FollowSymlinks::no))
        if (isFolder (file))
            folders.add (file);

    return folders;
}

juce::File LocalDataStore::keepPrevious (const juce::File& held, juce::File& earlierBackup) const
{
    // The new maker folder is complete: the data it replaced becomes "Kestrune.old".
    return LocalDataRecovery::keepAsBackup (appData, held, earlierBackup,
                                            [this] (const juce::File& from, const juce::File& to)
                                            { return renamePath (from, to); });
}

LocalDataStore::ImportResult LocalDataStore::swapIn (const juce::File& unpacked, juce::File& previousData,
                                                     juce::File& earlierBackup) const
{
    const auto maker = getMakerFolder();

    if (!pathExists (maker))
        return renamePath (unpacked, maker) ? ImportResult::imported : ImportResult::swapFailed;

    // A name nothing else uses, so that no earlier data is in the way or overwritten.
    const auto held = appData.getNonexistentChildFile (juce::String (DataFolder::makerName) + ".previous", {}, false);

    // Where the previous data goes, and the mark that tells the package, on the disk before
    // anything moves: an import that ends between its renames is put right by the next holder
    // of the lock.
    if (!LocalDataRecovery::writeJournal (LocalDataRecovery::journalOf (unpacked), held, unpacked))
        return ImportResult::swapFailed;

    if (exchangeInOneStep)
    {
        // The package first takes the name the previous data is to keep: the exchange then puts
        // the previous data there, and nothing more has to move for it to be kept.
        if (!renamePath (unpacked, held))
            return ImportResult::swapFailed;

        const auto exchanged = exchangePaths (held, maker);

        if (exchanged == Exchange::done)
        {
            previousData = keepPrevious (held, earlierBackup);
            return ImportResult::imported;
        }

        // Nothing was exchanged: the package goes back to the scratch name the clean-up removes.
        // Where it cannot, the journal names it, and the import's end takes it away as the next
        // holder of the lock would.
        if (!renamePath (held, unpacked))
            return ImportResult::swapFailed;

        if (exchanged == Exchange::failed)
            return ImportResult::swapFailed;
    }

    if (!renamePath (maker, held))
        return ImportResult::swapFailed;

    if (renamePath (unpacked, maker))
    {
        previousData = keepPrevious (held, earlierBackup);
        return ImportResult::imported;
    }

    // Something recreated the maker folder between the two renames.
    if (renamePath (held, maker))
        return ImportResult::swapFailed;

    previousData = held;
    return ImportResult::swapFailedMoved;
}

LocalDataStore::ImportReport LocalDataStore::runImport (const juce::File& package) const
{
    // Opened once, without blocking, before the lock is taken: a pipe or a device is refused at
    // once, and what is checked and unpacked is this very file (a link to one included).
    const auto opened = OpenedFile::forReading (package);

    if (!opened.isRegular())
        return reportOf (ImportResult::refusedPackage, ZipPackageCheck::notAPackage (opened, package));

    int error = FileSync::makeFolder (appData);

    if (error != 0)
        return reportOf (writeFailure (error));

    const LocalDataLock lock (getLockFile(), lockWaitMs);

    if (lock.isLockFileUnusable())
        return reportOf (ImportResult::lockFileUnusable);

    if (lock.getError() != 0)
        return reportOf (writeFailure (lock.getError()));

    if (!lock.isHeld())
        return reportOf (ImportResult::busy);

    // What imports that never ended left went when the lock was taken (LocalDataRecovery).
    const auto scratch = LocalDataRecovery::makeScratch (appData, error);

    if (scratch == juce::File())
        return reportOf (writeFailure (error));

    auto report = importLocked (opened, scratch);
    // Still under the lock, and the swap is over, whatever its outcome: the report says where the
    // data is, and the import ends as one cut short here would be ended by the next holder of
    // the lock. The previous data never sits under the scratch name.
    LocalDataRecovery (appData).endImport (scratch, report.previousData != juce::File() &&
                                                        report.previousData != getPreviousFolder());
    return report;
}

LocalDataStore::ImportReport LocalDataStore::importLocked (const OpenedFile& package, const juce::File& scratch) const
{
    ImportReport report;
    int error = 0;

    const auto checked = ZipPackageCheck::check (package, maxEntries, maxUnpackedBytes);
    report.reason = checked.reason;

    if (checked.verdict != ZipPackageCheck::Verdict::acceptable)
    {
        report.result = checked.verdict == ZipPackageCheck::Verdict::damaged ? ImportResult::damagedPackage
                                                                             : ImportResult::refusedPackage;
        return report;
    }

    if (!extractInto (package, scratch, checked, error, report.reason))
    {
        report.result = report.reason.isNotEmpty() ? ImportResult::damagedPackage : writeFailure (error);
        return report;
    }

    if (!isRegularFile (scratch.getChildFile (DataFolder::globalSettingsName)))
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

    report.result = swapIn (scratch, report.previousData, report.earlierBackup);
    return report;
}

LocalDataStore::ImportResult LocalDataStore::importPackage (const juce::File& package, juce::File* previousData) const
{
    const auto report = runImport (package);

    if (previousData != nullptr)
        *previousData = report.previousData;

    return report.result;
}

LocalDataStore::Message LocalDataStore::describe (const ImportReport& report) const
{
    const auto previousIsIn =
        "Your previous local data is in the folder \"" + report.previousData.getFullPathName() + "\".";

    switch (report.result)
    {
        case ImportResult::imported:
            return { "Local data import complete",
                     "The local data package has been imported." +
                         (report.previousData == juce::File() ? juce::String() : " " + previousIsIn) +
                         (report.earlierBackup == juce::File()
                              ? juce::String()
                              : " The local data kept by an earlier import is now in the folder \"" +
                                    report.earlierBackup.getFullPathName() + "\".") };
        case ImportResult::unpackFailed:
            return { "Opening file failed", "Failed to unzip the provided file." };
        case ImportResult::noSpace:
            return { "Opening file failed", "There is not enough space on the disk to unpack the package." };
        case ImportResult::notPermitted:
            return { "Opening file failed", "You may not write to the folder \"" + appData.getFullPathName() + "\"." };
        case ImportResult::refusedPackage:
            return { "Invalid local data package",
                     "The package cannot be imported: " + report.reason + ". Nothing was imported." };
        case ImportResult::damagedPackage:
            return { "Damaged local data package",
                     "The package cannot be imported: " + report.reason + ". Nothing was imported." };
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
        case ImportResult::lockFileUnusable:
            return { "Local data import failed",
                     LocalDataLock::describeUnusable (getLockFile()) + " Nothing was imported." };
        case ImportResult::swapFailed:
            return { "Local data import failed",
                     "The local data could not be replaced. Your previous local data is unchanged." };
        case ImportResult::swapFailedMoved:
            return { "Local data import failed", "The local data could not be replaced. " + previousIsIn };
    }

    return {};
}

LocalDataStore::ExportReport LocalDataStore::runExport (const juce::File& target) const
{
    ExportReport report;
    report.destination = WholeFileOutput::destinationOf (target);
    report.replacing = isRegularFile (report.destination);
    const auto globalSettings = getMakerFolder().getChildFile (DataFolder::globalSettingsName);

    // The package holds no links: without its "global.conf" no import would take it.
    const auto hasGlobalSettings = [&]
    {
        if (globalSettings.isSymbolicLink())
        {
            report.result = ExportResult::refused;
            report.reason = "\"" + juce::String (DataFolder::globalSettingsName) +
                            "\" is a symbolic link, and a local data package holds none: without it the package "
                            "could not be imported";
            return false;
        }

        report.result = ExportResult::noLocalData;
        return isRegularFile (globalSettings);
    };

    if (!hasGlobalSettings())
        return report;

    // Never beside an import or a deletion: the package would hold some of each.
    const LocalDataLock lock (getLockFile(), lockWaitMs);

    if (!lock.isHeld())
    {
        report.error = lock.getError();
        report.result = lock.isLockFileUnusable() ? ExportResult::lockFileUnusable
                        : report.error != 0       ? ExportResult::writeFailed
                                                  : ExportResult::busy;
        return report;
    }

    // Every export to this file holds the lock: a partial package beside it is an interrupted one's.
    LocalDataRecovery::removePartialFiles (report.destination);

    // Looked at again: what the lock waited for may have replaced the folder.
    if (!hasGlobalSettings())
        return report;

    LocalDataExport exporter (getMakerFolder(), appData, report);

    if (exporter.collect())
        exporter.write (writePackageBytes);

    return report;
}

LocalDataStore::ExportResult LocalDataStore::exportPackage (const juce::File& target) const
{
    return runExport (target).result;
}

namespace
{
/** At most a few of names, one a line, and how many more there are. */
juce::String listed (const juce::StringArray& names)
{
    constexpr int shown = 10;
    juce::StringArray lines;

    for (int i = 0; i < juce::jmin (shown, names.size()); ++i)
        lines.add (names[i]);

    if (names.size() > shown)
        lines.add ("and " + juce::String (names.size() - shown) + " more");

    return lines.joinIntoString ("\n");
}
} // namespace

LocalDataStore::Message LocalDataStore::describe (const ExportReport& report) const
{
    const auto failed = [&report] (const juce::String& why, const juce::String& advice = {})
    {
        return Message{ "Local data export failed",
                        why + " The local data package was not written." +
                            (report.replacing ? juce::String (" The existing file was left as it was.") : "") +
                            advice };
    };
    const juce::String tryAgain = " Please try again.";
    const auto destination = "\"" + report.destination.getFullPathName() + "\"";

    switch (report.result)
    {
        case ExportResult::exported:
            return { "Local data export complete",
                     "The local data package has been exported." +
                         (report.skipped.isEmpty() ? juce::String()
                                                   : "\n\nA package holds no links or special files; these were "
                                                     "left out:\n" +
                                                         listed (report.skipped)) };
        case ExportResult::noLocalData:
            return { "Can't find local data", "Error: Invalid local data structure." };
        case ExportResult::writeFailed:
            return failed ("The local data package could not be written to " + destination + ".");
        case ExportResult::noSpace:
            return failed ("There is not enough space on the disk to write " + destination + ".");
        case ExportResult::notPermitted:
            return failed ("You may not write to " +
                           (report.replacing
                                ? destination
                                : "the folder \"" + report.destination.getParentDirectory().getFullPathName() + "\"") +
                           ".");
        case ExportResult::notAFile:
            return failed (destination + (isFolder (report.destination) ? " is a folder." : " is not a regular file."));
        case ExportResult::refused:
            return failed (report.reason + ".");
        case ExportResult::unreadableFile:
            return failed (report.reason + " in the local data could not be read.");
        case ExportResult::changedFile:
            return failed ("The file " + report.reason + " in the local data changed while it was read.", tryAgain);
        case ExportResult::notWhole:
            return failed ("The package written to " + destination + " did not read back as it was written.");
        case ExportResult::busy:
            return failed ("Another program was changing the local data.", tryAgain);
        case ExportResult::lockFileUnusable:
            return failed (LocalDataLock::describeUnusable (getLockFile()));
    }

    return {};
}

LocalDataStore::DeletionReport LocalDataStore::runDeletion() const
{
    if (!isFolder (appData))
        return {};

    const LocalDataLock lock (getLockFile(), lockWaitMs);

    if (!lock.isHeld())
    {
        DeletionReport report;
        report.busy = lock.getError() == 0;

        if (!report.busy)
        {
            report.nothingDeleted = true;
            report.kept.add ("\"" + getMakerFolder().getFullPathName() + "\" (its lock \"" +
                             getLockFile().getFullPathName() +
                             "\" cannot be opened: " + juce::String (std::strerror (lock.getError())) + ")");
        }

        return report;
    }

    return LocalDataDeletion (appData, DataFolder::makerName).run();
}

bool LocalDataStore::deleteLocalData() const
{
    return runDeletion().complete();
}

LocalDataStore::Message LocalDataStore::describe (const DeletionReport& report) const
{
    if (report.busy)
        return { "Local data not deleted",
                 "Another program was changing the local data; nothing was deleted. Please try again." };

    if (report.linkTarget != juce::File())
        return { "Local data not deleted", "The local data folder \"" + getMakerFolder().getFullPathName() +
                                               "\" was a link, and only the link was removed: the local data is "
                                               "still in the folder \"" +
                                               report.linkTarget.getFullPathName() + "\"." };

    if (report.complete())
        return { "Local data deleted", "Local data has been deleted." };

    if (report.nothingDeleted)
        return { "Local data not deleted",
                 "The local data could not be deleted:\n" + listed (report.kept) + "\n\nNothing was deleted." };

    return { "Local data not completely deleted",
             "Some of the local data could not be deleted and is still in the folder \"" +
                 getMakerFolder().getFullPathName() + "\":\n" + listed (report.kept) +
                 "\n\nThe rest of the local data was deleted." };
}

} // namespace kestrune
