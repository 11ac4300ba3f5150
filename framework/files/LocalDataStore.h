#pragma once

#include "framework/files/DataFolder.h"
#include "framework/files/WholeFileOutput.h"
#include "framework/files/ZipPackageCheck.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace kestrune
{
/**
    The maker's local data on disk (the folder "Kestrune" in the user application data folder:
    "global.conf", every product's settings file and whatever else they keep) as one package:
    export as a zip package, import a package in place of the folder, delete the folder. The
    operations affect every product of the maker. No GUI: LocalDataManager runs the dialogue.

    A package is outside input: its entries are checked before anything is written (no links, no
    absolute or climbing names, no backslash or NUL, at most maxEntries entries and
    maxUnpackedBytes in all; a package cut short or whose records disagree is damaged), extracted
    into a fresh private scratch folder of its own without following links, each entry to the
    bytes its CRC-32 says, its settings files ("global.conf" and every top-level ".conf") must read
    as the products read them, and it is swapped in by one exchange of the two folders where the
    file system can (checked renames where it cannot), so a failed import never loses the user's
    data, and every outcome says where the previous data is.

    An import holds the maker's data lock across processes (LocalDataLock on getLockFile(), beside
    the maker folder, which is swapped) from its scratch folder to its clean-up, and waits at most
    lockWaitMs for another change to end; preset and settings writes take the same lock, so none
    interleaves with an import. Exports and deletions hold it too, so neither sees nor leaves half
    an import. An import that ends in the middle (its process killed) is finished or undone by the
    next holder of the lock, from the journal it writes before the maker folder moves
    (LocalDataRecovery). What the import's clean-up deletes goes by descriptors (LocalDataDeletion).
*/
class LocalDataStore
{
public:
    /** appDataFolder: where the maker folder lives (JUCE's user application data folder). */
    explicit LocalDataStore (juce::File appDataFolder = DataFolder::applicationData());

    juce::File getMakerFolder() const { return DataFolder::makerFolder (appData); }
    juce::File getPreviousFolder() const
    {
        return appData.getChildFile (juce::String (DataFolder::makerName) + ".old");
    }
    juce::File getLockFile() const { return DataFolder::lockFile (appData); }
    /** The folders named as an import names its scratch folder ("Kestrune.import-" and a unique
        ending). One an import claimed (LocalDataRecovery::claimOf) and still there while the lock
        is held was left by an import that never ended. */
    juce::Array<juce::File> findScratchFolders() const;

    /** Off: the import swaps the folders by two checked renames, as on a file system that
        cannot exchange them in one step (tests run that way too). */
    bool exchangeInOneStep = true;
    /** How long an import waits for another change to end before it says one is running. */
    int lockWaitMs = 5000;
    /** Tests: a rename this answers true for fails as if the file system refused it. */
    std::function<bool (const juce::File& from, const juce::File& to)> refuseRename;
    /** Tests: writes the export's package in place of ::write, to play a nearly full disk. */
    WholeFileOutput::WriteFunction writePackageBytes;

    static constexpr int maxEntries = 1000;
    static constexpr juce::int64 maxUnpackedBytes = 64 * 1024 * 1024;

    enum class ImportResult
    {
        imported,
        unpackFailed,       // unreadable, or a write failed
        refusedPackage,     // no regular file, or an entry it may not hold: the report's reason says what
        damagedPackage,     // cut short or altered since it was written: the report's reason says where
        invalidPackage,     // no regular "global.conf" at the top level
        swapFailed,         // the folders could not be exchanged; the old data is still in place
        swapFailedMoved,    // not imported, and the old data could not be put back: it is in previousData
        noSpace,            // a write found the disk full
        notPermitted,       // the user may not write to the application data folder
        unreadableSettings, // a settings file of the package does not read
        busy,               // another import or change did not end in time
        lockFileUnusable    // the lock file is no regular file, or another user's: nothing was done
    };

    /** An import's outcome, with what the user is told of it. */
    struct ImportReport
    {
        ImportResult result = ImportResult::unpackFailed;
        /** Where the previous data is when it is no longer in the maker folder, else empty. */
        juce::File previousData;
        /** unreadableSettings: the name of the package's settings file that does not read. */
        juce::String settingsFile;
        /** refusedPackage, damagedPackage: what the package is, or which entry, and why. */
        juce::String reason;
        /** Where what an earlier import had kept in "Kestrune.old" went to make room, else empty. */
        juce::File earlierBackup;
    };

    struct Message
    {
        juce::String title, text;
    };

    enum class ExportResult
    {
        exported,
        noLocalData,     // the maker folder holds no regular "global.conf"
        writeFailed,     // the package could not be written: the report's error says why
        noSpace,         // the disk is full
        notPermitted,    // the user may not write the file or its folder
        notAFile,        // the chosen file is a folder or no regular file
        refused,         // the local data holds what an import refuses: the reason says what
        unreadableFile,  // a file of the local data could not be read: file names it
        changedFile,     // a file changed while it was read: file names it
        notWhole,        // the package did not read back as written
        busy,            // another change of the local data did not end in time
        lockFileUnusable // the lock file is no regular file, or another user's: nothing was written
    };

    /** An export's outcome, with what the user is told of it. */
    struct ExportReport
    {
        ExportResult result = ExportResult::writeFailed;
        /** The file written or meant: the chosen one, or the file its link leads to. */
        juce::File destination;
        /** Whether a file was there to be replaced; a failed export leaves it as it was. */
        bool replacing = false;
        /** refused: what and why; unreadableFile, changedFile: the file, as shown. */
        juce::String reason;
        /** What the package leaves out: links and what is no regular file, as shown. */
        juce::StringArray skipped;
        /** errno's value where a write failed. */
        int error = 0;
    };

    /** A deletion's outcome: what could not be deleted, each with why. */
    struct DeletionReport
    {
        bool busy = false;
        /** Nothing was deleted: the maker folder itself could not be entered. */
        bool nothingDeleted = false;
        /** "<path in the maker folder> (<why>)", the maker folder's own path for itself. */
        juce::StringArray kept;
        /** The maker folder was a link, now removed: where it led, and all of that stays. */
        juce::File linkTarget;

        bool complete() const noexcept { return !busy && kept.isEmpty() && linkTarget == juce::File(); }
    };

    /** Replaces the maker folder by the package's content; the previous folder becomes
        "Kestrune.old" once the new maker folder is in place, and what an earlier import kept
        there moves to the next free "Kestrune.old-<n>": no import deletes a backup. */
    ImportReport runImport (const juce::File& package) const;
    /** runImport; previousData, when given, receives the report's previousData. */
    ImportResult importPackage (const juce::File& package, juce::File* previousData = nullptr) const;
    /** The message box that tells the user an import's outcome. */
    Message describe (const ImportReport& report) const;
    /** Writes every regular file of the maker folder (links and special files skipped) into
        target, stored uncompressed under its relative path, only when an import takes all of
        it (its limits, names and settings files), through a temporary file that replaces
        target only once it is written whole and reads back as written. Holds the lock. */
    ExportReport runExport (const juce::File& target) const;
    /** runExport's result. */
    ExportResult exportPackage (const juce::File& target) const;
    /** The message box that tells the user an export's outcome. */
    Message describe (const ExportReport& report) const;

    /** Deletes the maker folder under the lock, by file descriptors: links inside are removed,
        never followed, and nothing on another file system mounted in it is touched. */
    DeletionReport runDeletion() const;
    /** runDeletion, true when everything was deleted. */
    bool deleteLocalData() const;
    /** The message box that tells the user a deletion's outcome. */
    Message describe (const DeletionReport& report) const;

    /** Why a package is refused before extraction, or "" when its entries are acceptable. */
    static juce::String checkPackageEntries (const juce::File& package);

protected:
    juce::File appData;

private:
    /** false when the package does not unpack: with errno's value in error when a write failed,
        with the reason in damage when an entry's bytes are not those its checksum and size say. */
    bool extractInto (const OpenedFile& package, const juce::File& folder, const ZipPackageCheck& checked, int& error,
                      juce::String& damage) const;
    ImportReport importLocked (const OpenedFile& package, const juce::File& scratch) const;
    ImportResult swapIn (const juce::File& unpacked, juce::File& previousData, juce::File& earlierBackup) const;
    juce::File keepPrevious (const juce::File& held, juce::File& earlierBackup) const;
    bool renamePath (const juce::File& from, const juce::File& to) const;
};
} // namespace kestrune
