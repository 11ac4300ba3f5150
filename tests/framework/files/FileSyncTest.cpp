/*
 * Checks when files and folders are synced to disk around renames, by putting a function of the
 * test in place of the real sync. That function receives the path being synced and returns 0 or an
 * errno value, so a test can either fail the sync or look at the disk at that very moment and tell
 * which steps have already happened. The same method is applied to single file writes, to package
 * imports, to the recovery of an interrupted import and to the making of folders. The functions
 * capture locals of the tests by reference, so they must be taken out before anything syncs after
 * those locals are gone.
 */
#include "framework/files/FileSync.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/LocalDataStore.h"
#include "framework/files/SettingsXml.h"
#include "framework/files/WholeFileOutput.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace kestrune
{
namespace
{
/** One writer of a shared file: writes text over file, true when it says it did. */
struct Writer
{
    const char* name;
    std::function<bool (const juce::File&, const juce::String&)> write;
};

// Tests loop over this list so that both ways of writing a file are held to the same order of
// steps; a further writer needs only an entry here.
const std::vector<Writer>& writers()
{
    static const std::vector<Writer> list{
        { "SettingsXml::write",
          [] (const juce::File& file, const juce::String& text)
          {
              juce::XmlElement root ("Kestrune");
              root.setAttribute ("value", text);
              return SettingsXml::write (root, file) == SettingsXml::WriteProblem::none;
          } },
        { "WholeFileOutput",
          [] (const juce::File& file, const juce::String& text)
          {
              WholeFileOutput out (file);
              out << text;
              // The commit is tried only if finish() succeeded. The object is gone when this
              // returns, so callers see the folder as its destructor leaves it.
              return out.finish() && out.commit();
          } },
    };
    return list;
}

class FileSyncTest : public ::testing::Test
{
protected:
    // The replaced function outlives a test body, also one that an ASSERT left early, so it is
    // taken out here in any case.
    void TearDown() override { FileSync::setSyncFunctionForTests ({}); }

    juce::File file() const { return folder.getFile().getChildFile ("shared.conf"); }

    /** A package exported from a maker folder of its own, beside the test's files. */
    juce::File makePackage() const
    {
        const LocalDataStore from (folder.getFile().getChildFile ("from"));
        const auto package = folder.getFile().getChildFile ("data.zip");
        // Comes first because create() also makes the missing parent folders, which the write of
        // global.conf next to it needs.
        EXPECT_TRUE (from.getMakerFolder().getChildFile ("presets/one.txt").create());
        EXPECT_TRUE (from.getMakerFolder().getChildFile ("global.conf").replaceWithText ("<Kestrune/>"));
        EXPECT_TRUE (from.getMakerFolder().getChildFile ("presets/one.txt").replaceWithText ("one"));
        // EXPECT is used throughout this helper because a fatal ASSERT cannot stand in a function
        // that returns a value.
        EXPECT_EQ (from.exportPackage (package), LocalDataStore::ExportResult::exported);
        return package;
    }

    // Supplies just an unused path; the tests make a directory there themselves.
    juce::TemporaryFile folder;
};
} // namespace

// The order matters after a crash: a rename that reached the disk before the new bytes could leave
// the name pointing at incomplete contents, and without the folder sync the rename itself could be
// lost.
TEST_F (FileSyncTest, TheNewBytesAreSyncedBeforeTheRenameAndTheFolderAfterIt)
{
    ASSERT_TRUE (folder.getFile().createDirectory());

    for (const auto& writer : writers())
    {
        SCOPED_TRACE (writer.name);
        // Has to be set again for each writer, since the contents "old" are what marks the time
        // before the rename.
        ASSERT_TRUE (file().replaceWithText ("old"));
        std::vector<juce::String> seen;

        FileSync::setSyncFunctionForTests (
            [&] (int, const juce::String& path)
            {
                // What the file holds when each sync happens tells it from the rename.
                const bool renamed = file().loadFileAsString() != "old";
                // Any path other than the folder counts as the file beside, so a sync of the new
                // bytes while the file still reads "old" is noted as "file beside before the
                // rename".
                seen.push_back ((path == folder.getFile().getFullPathName() ? "folder" : "file beside") +
                                juce::String (renamed ? " after the rename" : " before the rename"));
                return 0;
            });

        EXPECT_TRUE (writer.write (file(), "new"));
        // Joining the list pins the number of syncs as well as their order: one extra sync would
        // fail.
        EXPECT_EQ (juce::StringArray (seen.data(), (int) seen.size()).joinIntoString (", "),
                   "file beside before the rename, folder after the rename");
        // Looks for the text inside the file, because SettingsXml wraps it in an attribute of an
        // XML element.
        EXPECT_TRUE (file().loadFileAsString().contains ("new"));
    }
}

TEST_F (FileSyncTest, AFileThatDoesNotSyncIsAFailedWriteThatLeavesTheOldFileAndNoTemporaryOne)
{
    ASSERT_TRUE (folder.getFile().createDirectory());

    for (const auto& writer : writers())
    {
        SCOPED_TRACE (writer.name);
        ASSERT_TRUE (file().replaceWithText ("old"));
        // Fails from the first sync on, which is the one of the new bytes, so the writer has to
        // give up before its rename.
        FileSync::setSyncFunctionForTests ([] (int, const juce::String&) { return EIO; });

        EXPECT_FALSE (writer.write (file(), "new"));
        FileSync::setSyncFunctionForTests ({});
        EXPECT_EQ (file().loadFileAsString(), "old");
        // The one child left is shared.conf itself; a temporary file left beside it would make
        // two.
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
}

// A file system may accept writes and find that it has no room only when the data is flushed, so
// the error of the sync has to keep its meaning instead of ending up as a general failure.
TEST_F (FileSyncTest, AFullDiskSeenOnlyAtTheSyncIsSaidAsSuch)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    ASSERT_TRUE (file().replaceWithText ("old"));
    FileSync::setSyncFunctionForTests ([] (int, const juce::String&) { return ENOSPC; });
    juce::XmlElement root ("Kestrune");
    EXPECT_EQ (SettingsXml::write (root, file()), SettingsXml::WriteProblem::noSpace);
}

TEST_F (FileSyncTest, AnImportSyncsWhatItUnpacksBeforeItIsSwappedInAndTheSwapAfter)
{
    const LocalDataStore to (folder.getFile().getChildFile ("to"));
    const auto package = makePackage();
    // Makes only the parent. The maker folder must not exist yet, because its appearance is how
    // the function below recognises the swap.
    ASSERT_TRUE (to.getMakerFolder().getParentDirectory().createDirectory());
    std::vector<juce::String> seen;

    FileSync::setSyncFunctionForTests (
        [&] (int, const juce::String& path)
        {
            const bool swapped = to.getMakerFolder().isDirectory();
            seen.push_back ((swapped ? "after: " : "before: ") + juce::File (path).getFileName());
            return 0;
        });

    ASSERT_EQ (to.importPackage (package), LocalDataStore::ImportResult::imported);
    const juce::StringArray syncs (seen.data(), (int) seen.size());

    // These three may come in any order among themselves; what counts is that both files and their
    // subfolder are synced before the swap.
    for (const auto* name : { "before: global.conf", "before: one.txt", "before: presets" })
        EXPECT_TRUE (syncs.contains (name)) << name << " in " << syncs.joinIntoString (", ");

    // The last sync is of the folder that holds the maker folder, which is what makes the swap
    // itself lasting.
    EXPECT_EQ (syncs[syncs.size() - 1], "after: to");
    EXPECT_EQ (to.getMakerFolder().getChildFile ("presets/one.txt").loadFileAsString(), "one");
}

// Each case breaks an import off at a chosen rename, then lets the recovery run and records what
// the disk held at each sync. The journal has to outlive the sync of the repaired state: if it
// went first, a second crash could leave a half-done swap with nothing to say so.
TEST_F (FileSyncTest, TheRecoveryOfAnInterruptedImportSyncsWhatItPutRightBeforeItsJournalGoes)
{
    struct Case
    {
        const char* what;
        bool oneStep;
        // Counts from 0 and names the rename that does not return: with 1, the first rename goes
        // through and the second is stopped.
        int stopAt;
        // The rename is carried out first and the stop comes right after it, as if the process
        // died before it could take note.
        bool afterTheRename = false;
    };
    const Case cases[] = {
        { "two renames, between them", false, 1 },
        { "two renames, after both", false, 2 },
        { "one step, the package renamed, before the exchange", true, 0, true },
        { "one step, after the exchange", true, 1 },
        { "one step, with the earlier backup moved", true, 2 },
    };
    const auto package = makePackage();
    const auto appData = folder.getFile().getChildFile ("data");
    LocalDataStore store (appData);
    const auto maker = store.getMakerFolder();
    // The names that say where the data and the package are.
    const auto names = [&appData]
    {
        juce::StringArray list;
        for (const auto& f : appData.findChildFiles (juce::File::findFilesAndDirectories, false, "Kestrune*",
                                                     juce::File::FollowSymlinks::no))
            if (!f.getFileName().startsWith ("Kestrune.import-") && f.getFileName() != "Kestrune.lock")
                list.add (f.getFileName());
        // Directory listings come in no fixed order; sorting lets two of these strings be
        // compared.
        list.sort (false);
        return list.joinIntoString (" ");
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case starts from the same state: current data with global.conf and an earlier
        // backup, with nothing left from the case before.
        appData.deleteRecursively();
        ASSERT_TRUE (maker.getChildFile ("global.conf").create());
        ASSERT_TRUE (store.getPreviousFolder().getChildFile ("earlier.txt").create());

        {
            // Stops as a killed process would, at its rename number stopAt or just after it.
            struct Stop
            {
            };
            // A store of its own, gone at the end of this block, so the recovery below starts
            // without anything the broken-off import held in memory.
            LocalDataStore stopping (appData);
            stopping.exchangeInOneStep = c.oneStep;
            int renames = 0;
            stopping.refuseRename = [&] (const juce::File& from, const juce::File& to)
            {
                if (renames++ == c.stopAt)
                {
                    if (c.afterTheRename)
                    {
                        // Done by hand, since the exception below keeps the import from reaching
                        // its own rename.
                        EXPECT_TRUE (from.moveFileTo (to));
                    }
                    throw Stop();
                }
                // Not refused: renames before the chosen one go ahead as usual.
                return false;
            };
            EXPECT_THROW (stopping.runImport (package), Stop);
        }

        const auto journals = appData.findChildFiles (juce::File::findFiles, false, "*.swap");
        // The broken-off import must have left exactly one journal; its path is kept to ask later
        // whether it is still there.
        ASSERT_EQ (journals.size(), 1);
        std::vector<juce::String> seen;
        FileSync::setSyncFunctionForTests (
            [&] (int, const juce::String& path)
            {
                const auto journal = journals[0].existsAsFile() ? ", the journal there" : "";
                // A sync of the data folder is noted with the names present at that moment, and
                // one of the maker folder with whether the import's mark is still in it.
                if (path == appData.getFullPathName())
                    seen.push_back (names() + journal);
                else if (path == maker.getFullPathName())
                    seen.push_back (
                        "the maker folder, " +
                        juce::String (maker.getChildFile (".Kestrune.import-mark").exists() ? "marked" : "unmarked") +
                        journal);
                return 0;
            });
        {
            // Taking the lock is what sets off the recovery; nothing else runs while the recording
            // function is in place.
            const LocalDataLock lock (store.getLockFile());
            ASSERT_TRUE (lock.isHeld());
        }
        FileSync::setSyncFunctionForTests ({});
        const juce::StringArray syncs (seen.data(), (int) seen.size());

        EXPECT_FALSE (journals[0].exists());
        // names() now gives the final state, so this asks that the same state was already there at
        // a sync of the data folder while the journal still existed.
        EXPECT_TRUE (syncs.contains (names() + ", the journal there")) << syncs.joinIntoString ("; ");
        EXPECT_FALSE (maker.getChildFile (".Kestrune.import-mark").exists());

        // The recovery may go back to the old data or on to the package. Only the package holds
        // presets/one.txt, so the file tells which way it went.
        if (maker.getChildFile ("presets/one.txt").existsAsFile())
        {
            // The package arrived: its mark went from the disk before the journal did.
            EXPECT_TRUE (syncs.contains ("the maker folder, unmarked, the journal there"))
                << syncs.joinIntoString ("; ");
        }
    }
}

// A new folder's name is an entry in its parent, so it is the parent that has to be synced, and
// only after the folder was made. For new/data/Kestrune this means syncs of the home folder, of
// new and of new/data.
TEST_F (FileSyncTest, EveryFolderWeMakeIsSyncedInTheFolderThatHoldsItOnceItIsThere)
{
    const test::ScopedTempHome home;
    const auto config = home.configFolder();
    const auto package = makePackage();
    const struct
    {
        const char* what;
        std::function<void()> make;
        // Listed from the outermost folder inwards, which the cleanup at the end of the loop
        // relies on.
        std::vector<juce::File> made;
    } cases[] = {
        { "the first save's data folder",
          [] { SettingsXml::createDataFolder(); },
          { config, config.getChildFile ("Kestrune") } },
        { "the folders of a change under the lock",
          []
          {
              std::optional<LocalDataLock> lock;
              SettingsXml::lockAndMakeDataFolder (lock);
          },
          { config, config.getChildFile ("Kestrune") } },
        { "an import into a new application data folder",
          [&] { LocalDataStore (home.home().getChildFile ("new/data")).importPackage (package); },
          { home.home().getChildFile ("new"), home.home().getChildFile ("new/data"),
            home.home().getChildFile ("new/data/Kestrune") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::set<juce::String> synced;
        FileSync::setSyncFunctionForTests (
            [&] (int, const juce::String& path)
            {
                // A sync of the parent counts only if the folder exists by then; one that came too
                // early would not cover the new entry.
                for (const auto& made : c.made)
                    if (made.isDirectory() && path == made.getParentDirectory().getFullPathName())
                        synced.insert (made.getFullPathName());
                return 0;
            });
        c.make();
        FileSync::setSyncFunctionForTests ({});

        for (const auto& made : c.made)
        {
            EXPECT_TRUE (made.isDirectory()) << made.getFullPathName();
            // The set holds a path once however often its parent was synced, so repeated syncs are
            // allowed and 0 means there was none in time.
            EXPECT_EQ (synced.count (made.getFullPathName()), 1u) << made.getFullPathName();
        }

        // Removes the outermost folder and with it the others. The first two cases make the same
        // folders, so the second would otherwise find them already there.
        c.made.front().deleteRecursively();
    }
}
} // namespace kestrune
