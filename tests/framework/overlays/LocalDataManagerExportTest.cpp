// The export: the choosers of the export and import dialogues (where they open, the name the
// export proposes, what becomes of the name the user gives), and what an export writes.

#include "LocalDataTestSupport.h"

#include "framework/files/FileSync.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/SettingsXml.h"
#include "framework/overlays/LocalDataManager.h"
#include "support/FakePlatform.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
// Runs exports and imports on real files in a temporary home and compares both what the manager
// reports and what is then on disk. The first fixture drives startExport and startImport through
// scripted choosers and message boxes; the second calls runExport, importPackage and runDeletion
// directly and turns their reports into text with describe. Where a test needs a failing disk or a
// short wait for the lock, it copies the manager and changes a member of the copy, so the
// fixture's own manager keeps its normal behaviour. Much of the rest is round trips: what was
// exported must import to the same contents, and a refused or failed export must leave no package
// or the older one.
class LocalDataExportTest : public kestrune::test::TempHomeTest
{
protected:
    // These two files are the whole of the local data here, which is why the tests below expect
    // exactly 2 entries in a finished package.
    void SetUp() override
    {
        const auto maker = manager.getMakerFolder();
        ASSERT_TRUE (maker.createDirectory());
        ASSERT_TRUE (maker.getChildFile ("global.conf").replaceWithText ("<Kestrune refreshRate=\"25\"/>"));
        ASSERT_TRUE (maker.getChildFile ("KSN PLX Brellix.conf").replaceWithText ("<presets a=\"1\"/>"));
    }

    /** Exports to the file the user gives in the chooser; returns the boxes it showed, each
        dismissed with its first button, or with the second when it asks and replace is false. */
    std::vector<kestrune::test::ScriptedMessageBoxes::Box> exportAs (const juce::File& given, bool replace = true)
    {
        // The numbers in open index boxes, so both are cleared together; a stale one would point
        // at a box of an earlier export.
        fake.messageBoxes.boxes.clear();
        fake.messageBoxes.open.clear();
        fake.fileChoosers.answers = { given };
        manager.startExport (nullptr);

        // Answering one box can open the next, as when "File already exists" is followed by the
        // completion box, so this goes on until none is open.
        while (!fake.messageBoxes.open.empty())
        {
            const auto& box = fake.messageBoxes.boxes[fake.messageBoxes.open.front()];
            // With replace false, a box that has a cancel text is answered with false, while one
            // without it still gets true. The reference into boxes is read before the answer is
            // given and not used afterwards, because a box opened by the answer may move the
            // vector's elements.
            fake.messageBoxes.answer (box.cancelText.isEmpty() || replace);
        }
        return fake.messageBoxes.boxes;
    }

    // Keeps the order in which the boxes were shown, so a comparison of titles also checks their
    // sequence.
    static juce::StringArray titlesOf (const std::vector<kestrune::test::ScriptedMessageBoxes::Box>& boxes)
    {
        juce::StringArray titles;
        for (const auto& box : boxes)
            titles.add (box.title);
        return titles;
    }

    kestrune::test::FakePlatform fake;
    juce::File home = tempHome.home();
    // The data folder is a subfolder, so a file lying directly in the home folder was put there by
    // an export or by the test itself.
    LocalDataManager manager{ tempHome.home().getChildFile ("data") };
};
} // namespace

TEST_F (LocalDataExportTest, ChoosersOpenInTheDesktopFolderWhenThereIsOneElseAtHome)
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    // Stops the test unless JUCE resolves the desktop inside the temporary home; otherwise the
    // folder made below would be created outside it.
    ASSERT_EQ (desktop.getFullPathName(), home.getChildFile ("Desktop").getFullPathName());

    // The pass without the folder has to come first, since the desktop folder made in the second
    // pass stays.
    for (const bool withDesktop : { false, true })
    {
        SCOPED_TRACE (withDesktop ? "with ~/Desktop" : "without ~/Desktop");
        if (withDesktop)
        {
            ASSERT_TRUE (desktop.createDirectory());
        }
        const auto folder = withDesktop ? desktop : home;

        // Cleared for each pass, so that index 0 is the export's chooser and index 1 the import's.
        fake.fileChoosers.initials.clear();
        manager.startExport (nullptr); // both choosers cancelled
        manager.startImport (nullptr);

        ASSERT_EQ (fake.fileChoosers.initials.size(), 2u);
        // The export proposes a file inside the folder, while the import starts at the folder
        // itself.
        const auto proposed = fake.fileChoosers.initials[0];
        EXPECT_EQ (proposed.getParentDirectory().getFullPathName(), folder.getFullPathName());
        EXPECT_EQ (proposed.getFileName(), "Kestrune local data.zip");
        EXPECT_FALSE (proposed.exists());
        EXPECT_EQ (fake.fileChoosers.initials[1].getFullPathName(), folder.getFullPathName());
    }

    // Nothing was written where the user cancelled.
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (LocalDataExportTest, ANameWithoutZipGetsItAndNothingIsReplacedUnasked)
{
    // The name as typed gets ".zip", so the import chooser lists the package.
    const auto typed = home.getChildFile ("backup");
    const auto package = home.getChildFile ("backup.zip");
    EXPECT_EQ (titlesOf (exportAs (typed)), juce::StringArray ({ "Local data export complete" }));
    EXPECT_FALSE (typed.exists());
    ASSERT_TRUE (package.existsAsFile());
    EXPECT_EQ (juce::ZipFile (package).getNumEntries(), 2);

    // The chooser warned about "backup", not about "backup.zip": the export asks itself.
    ASSERT_TRUE (package.replaceWithText ("an older package"));
    const auto refused = exportAs (typed, false);
    // Exactly one box: after the refusal neither a completion nor a failure is announced.
    ASSERT_EQ (refused.size(), 1u);
    EXPECT_EQ (refused[0].title, "File already exists");
    EXPECT_EQ (refused[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (refused[0].message, "\"backup.zip\" already exists in the folder \"" + home.getFullPathName() +
                                       "\".\n\nDo you want to replace it?");
    EXPECT_EQ (refused[0].okText, "Replace");
    EXPECT_EQ (refused[0].cancelText, "Cancel");
    EXPECT_EQ (package.loadFileAsString(), "an older package");

    EXPECT_EQ (titlesOf (exportAs (typed, true)),
               juce::StringArray ({ "File already exists", "Local data export complete" }));
    // Two readable entries show that the text put there above has really given way to a package.
    EXPECT_EQ (juce::ZipFile (package).getNumEntries(), 2);

    // A name with ".zip" (any case) is the one the chooser warned about: no second question.
    const auto upper = home.getChildFile ("Other.ZIP");
    ASSERT_TRUE (upper.replaceWithText ("an older package"));
    EXPECT_EQ (titlesOf (exportAs (upper)), juce::StringArray ({ "Local data export complete" }));
    EXPECT_EQ (juce::ZipFile (upper).getNumEntries(), 2);

    // A folder is never replaced, whether the name was typed with ".zip" or got it.
    for (const auto& given : { home.getChildFile ("folder.zip"), home.getChildFile ("folder") })
    {
        // Both given names lead to this one folder: "folder.zip" as typed, and "folder" once it
        // has its ending. The second pass finds the folder the first one left.
        const auto folder = home.getChildFile ("folder.zip");
        ASSERT_TRUE (folder.getChildFile ("keep").create());
        const auto boxes = exportAs (given);
        // A single box also means that the question about replacing is not asked before the
        // failure is shown.
        ASSERT_EQ (boxes.size(), 1u) << given.getFileName();
        EXPECT_EQ (boxes[0].title, "Local data export failed");
        EXPECT_EQ (boxes[0].message,
                   "\"" + folder.getFullPathName() + "\" is a folder. The local data package was not written.");
        EXPECT_TRUE (folder.getChildFile ("keep").existsAsFile());
    }
}
} // namespace kestrune

namespace kestrune
{
namespace
{
using kestrune::test::contentsOf;
using kestrune::test::RawZip;
using ExportResult = LocalDataManager::ExportResult;
using Result = LocalDataManager::ImportResult;

// Works below the dialogues. The base fixture supplies manager, the maker folder and original, the
// contents the folder starts with; this class adds a rival holder of the lock, a listing that
// shows leftovers, and the round trip through an import.
class LocalDataPackageTest : public kestrune::test::LocalDataFixture
{
protected:
    juce::File home = tempHome.home();

    /** Holds the lock every change of the local data takes, as another process would. */
    struct OtherProcessHoldsTheLock
    {
        // A flock lock belongs to the open file description, so one taken through this separate
        // open conflicts with another open of the same file even inside one process. LOCK_EX
        // without LOCK_NB waits, so the lock must be free when this is constructed.
        explicit OtherProcessHoldsTheLock (const juce::File& lockFile)
            : fd (::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600))
        {
            EXPECT_EQ (::flock (fd, LOCK_EX), 0);
        }
        // Closing the only descriptor gives the lock back, so the scope of the object is the time
        // the lock is held.
        ~OtherProcessHoldsTheLock() { ::close (fd); }
        const int fd;
    };

    /** The names in the home folder, hidden ones included. */
    juce::StringArray filesAtHome() const
    {
        // JUCE leaves out hidden files only when asked to, so a forgotten temporary file starting
        // with a dot would show up here. Subfolders are not searched, and sorting makes the result
        // independent of the directory's order.
        juce::StringArray names;
        for (const auto& f : home.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    /** The package imports, and the maker folder is then as it was exported. */
    void expectImportsAs (const juce::File& package, const std::map<juce::String, juce::String>& exported)
    {
        // The whole map is compared, so a file that was lost, added or changed by the round trip
        // fails the test.
        EXPECT_EQ (manager.importPackage (package), LocalDataManager::ImportResult::imported);
        EXPECT_EQ (contentsOf (maker), exported);
    }
};
} // namespace

TEST_F (LocalDataPackageTest, APackageReplacesTheOlderOneOnlyOnceItIsWrittenWhole)
{
    // A first export measures how many bytes the package takes. That size is the dividing line for
    // the table below, so the maker folder must hold the same files in the later rounds.
    const auto sizing = home.getChildFile ("sizing.zip");
    // Ten characters repeated 3000 times give 30000 bytes of input, so the package has more in it
    // than the fixture's tiny files.
    maker.getChildFile ("presets/bank.txt").replaceWithText (juce::String::repeatedString ("<preset/>\n", 3000));
    const auto exported = contentsOf (maker);
    ASSERT_EQ (manager.exportPackage (sizing), ExportResult::exported);
    const auto size = sizing.getSize();

    const auto package = home.getChildFile ("backup.zip");
    const juce::String older = "an older package";
    // From a disk that is full at once, through one that lacks just the last byte (size - 1), to
    // an exact fit and one with room to spare. Where 16384 falls depends on how well the data
    // compresses, so the expected outcome is worked out by comparing with size.
    const auto tableOfSpace = { (juce::int64) 0, (juce::int64) 1, (juce::int64) 16384, size / 2, size - 1, size,
                                size + 4096 };

    for (const auto space : tableOfSpace)
    {
        SCOPED_TRACE ("free space " + juce::String (space) + " of " + juce::String (size));
        ASSERT_TRUE (package.replaceWithText (older));
        // A mode set on purpose, so that a new file put in the old one's place with default
        // permissions would be noticed.
        ASSERT_EQ (::chmod (package.getFullPathName().toRawUTF8(), 0600), 0);

        // A disk that takes only so many more bytes: the write that reaches the end is cut short.
        auto limited = manager;
        // The budget spans all writes of this round. With 1 byte left and 100 wanted, the first
        // call writes 1 and returns 1, and the next one fails with ENOSPC; the exporter therefore
        // has to go on after a short write to meet the real error.
        auto left = space;
        limited.writePackageBytes = [&left] (int fd, const void* data, size_t wanted) -> ssize_t
        {
            if (left == 0)
            {
                errno = ENOSPC;
                return -1;
            }
            const auto n = ::write (fd, data, (size_t) juce::jmin ((juce::int64) wanted, left));
            left -= n;
            return n;
        };

        const auto report = limited.runExport (package);
        const auto message = limited.describe (report);
        struct stat info
        {
        };
        ASSERT_EQ (::stat (package.getFullPathName().toRawUTF8(), &info), 0);
        // The mask keeps the permission bits and drops the file type that st_mode also carries.
        // The check holds for both outcomes, since a failed export must not touch the mode either.
        EXPECT_EQ (info.st_mode & 07777, 0600u) << "the replaced file's mode is kept";

        // An exact fit counts as enough: with space equal to size the last write uses up the
        // budget and no further one is made that would fail.
        if (space >= size)
        {
            EXPECT_EQ (report.result, ExportResult::exported);
            EXPECT_EQ (message.title, "Local data export complete");
            // The import puts the same contents back, so the next round exports the same files
            // again.
            expectImportsAs (package, exported);
        }
        else
        {
            EXPECT_EQ (report.result, ExportResult::noSpace);
            EXPECT_EQ (message.title, "Local data export failed");
            EXPECT_EQ (message.text, "There is not enough space on the disk to write \"" + package.getFullPathName() +
                                         "\". The local data package was not written. The existing file was left "
                                         "as it was.");
            EXPECT_EQ (package.loadFileAsString(), older);
        }
        EXPECT_EQ (filesAtHome(), juce::StringArray ({ "backup.zip", "sizing.zip" })) << "nothing left behind";
    }

    // A write that says it wrote what it did not: the package does not read back, and goes.
    ASSERT_TRUE (package.replaceWithText (older));
    auto lying = manager;
    // Each call drops the last byte of its block but reports the full count. No write returns an
    // error, so only reading the package back can reveal the damage, and the result is notWhole
    // instead of noSpace.
    lying.writePackageBytes = [] (int fd, const void* data, size_t wanted) -> ssize_t
    { return ::write (fd, data, wanted - 1) < 0 ? -1 : (ssize_t) wanted; };
    const auto report = lying.runExport (package);
    EXPECT_EQ (report.result, ExportResult::notWhole);
    EXPECT_EQ (lying.describe (report).text,
               "The package written to \"" + package.getFullPathName() +
                   "\" did not read back as it was written. The local data package was not written. The existing "
                   "file was left as it was.");
    EXPECT_EQ (package.loadFileAsString(), older);
    EXPECT_EQ (filesAtHome(), juce::StringArray ({ "backup.zip", "sizing.zip" }));
}

// Each case changes a fresh fixture and then expects one of two ends: the export succeeds and its
// package imports unchanged, or it is refused with the exact reason and no package exists. An
// export must not report success for a package the import would turn down.
TEST_F (LocalDataPackageTest, WhatTheExportCallsCompleteTheImportTakes)
{
    // truncate sets the length without writing data, so on a file system with sparse files even
    // the case of 64 MiB plus one byte costs next to no disk space.
    const auto sparse = [this] (const juce::String& name, juce::int64 bytes)
    {
        const auto file = maker.getChildFile (name);
        ASSERT_TRUE (file.create());
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), bytes), 0);
    };
    // The names differ only in their number, from p0 to p(count - 1), so count is exactly how many
    // files are added.
    const auto files = [this] (int count)
    {
        for (int i = 0; i < count; ++i)
            maker.getChildFile ("presets/p" + juce::String (i)).replaceWithText ("p");
    };
    const auto named = [this] (std::string name, const char* text = "<Kestrune/>")
    {
        // Plain system calls: JUCE cannot name a file whose name is not UTF-8.
        const auto path = maker.getFullPathName().toStdString() + "/" + name;
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0) << name;
        ASSERT_EQ (::write (fd, text, std::strlen (text)), (ssize_t) std::strlen (text));
        ::close (fd);
    };
    // Added to the generated files to hit the limit exactly: with 1000 allowed, 997 files plus
    // these 3 fit, and 998 make 1001. A file added to the base fixture has to be counted here too.
    const int othersInTheFixture = 3; // global.conf, KSN PLX Brellix.conf, presets/.hidden

    // The lambdas capture the helpers above by reference and run only in the loop below, after the
    // folder has been rebuilt. The odd names are given as raw bytes: \xe9 followed by a full stop
    // is no valid UTF-8 sequence, and the refusal is expected to show it as a question mark.
    const struct
    {
        const char* what;
        std::function<void()> make;
        juce::String refusal; // "" when the export must be complete, and import byte for byte
    } cases[] = {
        { "as many files as a package holds", [&] { files (LocalDataManager::maxEntries - othersInTheFixture); }, "" },
        { "one file more", [&] { files (LocalDataManager::maxEntries - othersInTheFixture + 1); },
          "The local data holds more than 1000 files, more than a local data package may hold." },
        { "one file larger than a package holds", [&] { sparse ("presets/huge.wav", 64 * 1024 * 1024 + 1); },
          "The file \"presets/huge.wav\" is larger than 64 MiB, more than a local data package may hold." },
        { "more than a package holds in all",
          [&]
          {
              // Each file alone stays under the 64 MiB allowed for one; only their sum of 70 MiB
              // is over the limit for the package.
              sparse ("presets/a.bin", 40 * 1024 * 1024);
              sparse ("presets/b.bin", 30 * 1024 * 1024);
          },
          "The local data holds more than 64 MiB of files, more than a local data package may hold." },
        { "a backslash", [&] { named ("presets\\old.txt"); },
          "The file \"presets\\old.txt\" cannot be stored in a local data package: its name holds a backslash." },
        { "a name JUCE takes for one at home", [&] { named ("~backup"); },
          "The file \"~backup\" cannot be stored in a local data package: its name is absolute." },
        { "a drive letter's colon", [&] { named ("c:old"); },
          "The file \"c:old\" cannot be stored in a local data package: its name is absolute." },
        { "a name that is not UTF-8", [&] { named ("presets/caf\xe9.txt"); },
          "The file \"presets/caf?.txt\" cannot be stored in a local data package: its name is not UTF-8 text." },
        { "a folder with a settings file's name",
          [&]
          {
              // The folder must exist first, because the plain open used by the helper creates no
              // parent folders.
              maker.getChildFile ("old.conf").createDirectory();
              named ("old.conf/a.txt");
          },
          "The file \"old.conf/a.txt\" cannot be stored in a local data package: its folder \"old.conf\" has the "
          "name of a settings file." },
        { "a settings file that does not read", [&] { named ("Broken.conf", "not a settings file"); },
          "The settings file \"Broken.conf\" cannot be read, and a package holding it could not be imported." },
        { "a linked global.conf",
          [&]
          {
              const auto real = home.getChildFile ("dotfiles/global.conf");
              ASSERT_TRUE (real.create() && real.replaceWithText ("<Kestrune/>"));
              // JUCE does not put a symbolic link in the place of a regular file, even when told
              // to overwrite, so the fixture's file has to go first.
              maker.getChildFile ("global.conf").deleteFile();
              ASSERT_TRUE (real.createSymbolicLink (maker.getChildFile ("global.conf"), true));
          },
          "\"global.conf\" is a symbolic link, and a local data package holds none: without it the package could "
          "not be imported." },
        { "control characters and other scripts",
          [&]
          {
              // Tabs, line breaks and other control characters are legal in file names on this
              // platform. They must survive the export and the import byte for byte, as must names
              // in UTF-8 beyond ASCII.
              named ("presets/tab\tname");
              named ("presets/line\nbreak");
              named ("presets/bell\x07");
              named ("presets/Pr\xc3\xa9set \xe6\x97\xa5\xe6\x9c\xac.txt");
          },
          "" },
    };

    const auto package = home.getChildFile ("p.zip");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Also checks that whatever the previous case made, odd names and links included, can be
        // deleted again. SetUp then restores the base files, so no case sees the leavings of
        // another.
        ASSERT_TRUE (manager.deleteLocalData());
        SetUp();
        c.make();
        package.deleteFile();

        const auto report = manager.runExport (package);
        const auto message = manager.describe (report);

        if (c.refusal.isEmpty())
        {
            EXPECT_EQ (report.result, ExportResult::exported) << message.text;
            // The contents are read as the call's argument, before the import runs, so they are
            // what was exported and not what the import made.
            expectImportsAs (package, contentsOf (maker));
        }
        else
        {
            EXPECT_EQ (report.result, ExportResult::refused);
            EXPECT_EQ (message.title, "Local data export failed");
            EXPECT_EQ (message.text, c.refusal + " The local data package was not written.");
            // The package was deleted before the export, so one found here would have been written
            // despite the refusal.
            EXPECT_FALSE (package.exists());
        }
    }
    // The loop deletes the files of a case at the start of the next; this does it for the last
    // one, whose names hold control characters.
    EXPECT_TRUE (manager.deleteLocalData());
}

TEST_F (LocalDataPackageTest, AnExportThroughALinkWritesItsTargetAndLeavesOutWhatIsNoFile)
{
    const auto real = home.getChildFile ("backups/real.zip");
    const auto link = home.getChildFile ("link.zip");
    ASSERT_TRUE (real.create() && real.replaceWithText ("an older package"));
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    // A link in a subfolder is only left out and listed, whereas a linked global.conf makes the
    // export refuse, as the table in the test before shows.
    ASSERT_TRUE (juce::File ("/etc/hostname").createSymbolicLink (maker.getChildFile ("presets/hostname"), true));
    // Opening a pipe for reading normally blocks until something opens it for writing, so an
    // export that did not check the file type first could hang here.
    ASSERT_EQ (::mkfifo (maker.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);

    const auto report = manager.runExport (link);
    ASSERT_EQ (report.result, ExportResult::exported);
    // Renaming a finished package onto the link's own name would have replaced the link with a
    // file and left the older package in the target.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);
    // The fixture's three files; neither the pipe nor the link has become an entry.
    EXPECT_EQ (juce::ZipFile (real).getNumEntries(), 3);
    EXPECT_EQ (manager.describe (report).text,
               "The local data package has been exported.\n\nA package holds no links "
               "or special files; these were left out:\n\"pipe\"\n\"presets/hostname\"");
}

TEST_F (LocalDataPackageTest, ExportAndDeletionWaitForAnotherChangeThenSayOneIsRunning)
{
    const auto package = home.getChildFile ("p.zip");
    auto waiting = manager;
    // A short wait keeps the test quick: both the export and the deletion below run into it while
    // the lock is held.
    waiting.lockWaitMs = 50;
    {
        // Held up to the closing brace, so the export and the deletion after the block show that
        // the same manager works once the lock is free.
        const OtherProcessHoldsTheLock other (manager.getLockFile());

        const auto exportReport = waiting.runExport (package);
        EXPECT_EQ (exportReport.result, ExportResult::busy);
        EXPECT_EQ (waiting.describe (exportReport).text, "Another program was changing the local data. The local "
                                                         "data package was not written. Please try again.");
        EXPECT_FALSE (package.exists());

        const auto deletion = waiting.runDeletion();
        EXPECT_TRUE (deletion.busy);
        const auto message = waiting.describe (deletion);
        EXPECT_EQ (message.title, "Local data not deleted");
        EXPECT_EQ (message.text, "Another program was changing the local data; nothing was deleted. Please try again.");
        EXPECT_EQ (contentsOf (maker), original);
    }

    EXPECT_EQ (waiting.exportPackage (package), ExportResult::exported);
    EXPECT_TRUE (waiting.deleteLocalData());
    EXPECT_FALSE (maker.exists());
}

TEST_F (LocalDataPackageTest, TemporaryFilesOfInterruptedWritesNeverTravelAndTheNextHolderOfTheLockRemovesThem)
{
    struct Leftover
    {
        juce::File file;
        bool ours; // a name our writers give, where they write
    };
    const auto target = home.getChildFile ("p.zip");
    // The names in use here are a dot, the settings file's name, a short run of lowercase hex
    // digits and ".tmp", directly in the maker folder. "1a2b3c4d" and "f" fit. The others each
    // miss by one thing: no digits, no leading dot, nine digits, capitals, or a place in a
    // subfolder.
    const Leftover settingsTemporaries[] = {
        { maker.getChildFile (".global.conf.1a2b3c4d.tmp"), true },
        { maker.getChildFile (".KSN PLX Brellix.conf.f.tmp"), true },
        { maker.getChildFile (".global.conf.tmp"), false },
        { maker.getChildFile ("global.conf.12.tmp"), false },
        { maker.getChildFile (".global.conf.123456789.tmp"), false },
        { maker.getChildFile (".global.conf.12AB.tmp"), false },
        { maker.getChildFile ("presets/.global.conf.12.tmp"), false },
    };
    // Partial packages carry the name of the package being written, so an export to p.zip removes
    // its own leftovers but not those of q.zip. Sixteen digits are accepted here, more than for a
    // settings file.
    const Leftover partialPackages[] = {
        { home.getChildFile (".p.zip.0123456789abcdef.part"), true },
        { home.getChildFile (".p.zip.7.part"), true },
        { home.getChildFile (".q.zip.12.part"), false },
        { home.getChildFile (".p.zip.part"), false },
        { home.getChildFile (".p.zip.12.partial"), false },
    };
    const auto makeAll = [] (const auto& leftovers)
    {
        for (const auto& l : leftovers)
            ASSERT_TRUE (l.file.replaceWithText (juce::String::repeatedString ("<Kestrune/>", 100)));
    };
    const auto expectOnlyOursGone = [] (const auto& leftovers)
    {
        for (const auto& l : leftovers)
            EXPECT_EQ (l.file.existsAsFile(), !l.ours) << l.file.getFullPathName();
    };

    // A settings write takes the lock too.
    makeAll (settingsTemporaries);
    {
        // Taking the lock is all that happens here, so the removal is the work of the lock itself.
        // It is released at the brace because the export below has to take it too.
        const LocalDataLock lock (manager.getLockFile());
        ASSERT_TRUE (lock.isHeld());
    }
    expectOnlyOursGone (settingsTemporaries);

    // Made anew, since the lock above has already removed some of them; otherwise the export would
    // find nothing to clean up.
    makeAll (settingsTemporaries);
    makeAll (partialPackages);
    ASSERT_EQ (manager.exportPackage (target), ExportResult::exported);
    expectOnlyOursGone (settingsTemporaries);
    expectOnlyOursGone (partialPackages);

    juce::ZipFile zip (target);
    juce::StringArray entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.add (zip.getEntry (i)->filename);
    // A file that merely resembles a temporary one is the user's and has to travel in the package;
    // only the ones the writers own are missing from it.
    for (const auto& l : settingsTemporaries)
        EXPECT_EQ (entries.contains (l.file.getRelativePathFrom (maker)), !l.ours) << l.file.getFullPathName();

    // A maker folder another program swapped for a link: nothing where it leads is ours to remove.
    const auto elsewhere = home.getChildFile ("elsewhere");
    const auto theirs = elsewhere.getChildFile (".global.conf.1a2b3c4d.tmp");
    ASSERT_TRUE (theirs.create());
    // The real folder is moved aside to free its path for the link. The file behind the link has a
    // name that would be removed in the real folder, so its survival shows that the link was not
    // followed.
    ASSERT_TRUE (maker.moveFileTo (home.getChildFile ("maker-aside")));
    ASSERT_TRUE (elsewhere.createSymbolicLink (maker, false));
    {
        const LocalDataLock lock (manager.getLockFile());
        ASSERT_TRUE (lock.isHeld());
    }
    EXPECT_TRUE (theirs.existsAsFile());
}

TEST_F (LocalDataPackageTest, AWriteToALinkedSettingsFileStoppedBeforeItsRenameLeavesNothingTheNextHolderOfTheLockKeeps)
{
    // A dotfile manager's layout: the settings files are links into its own folder.
    const auto dotfiles = home.getChildFile ("dotfiles/kestrune");
    ASSERT_TRUE (dotfiles.createDirectory());
    for (const auto* name : { "global.conf", "KSN PLX Brellix.conf" })
    {
        // After the move the link takes the old path, so a write through the maker folder ends up
        // in the dotfiles folder, and so does its temporary file.
        ASSERT_TRUE (maker.getChildFile (name).moveFileTo (dotfiles.getChildFile (name)));
        ASSERT_TRUE (dotfiles.getChildFile (name).createSymbolicLink (maker.getChildFile (name), false));
    }
    const auto outside = home.getChildFile ("outside.txt");
    ASSERT_TRUE (outside.replaceWithText ("another program's"));
    // Not ours to remove: another file's name, no regular file, no name of our writers'.
    ASSERT_TRUE (dotfiles.getChildFile (".notes.conf.1a2b.tmp").replaceWithText ("theirs"));
    // This name fits the pattern of a temporary file, but it is a link: neither it nor the file it
    // leads to may be removed.
    ASSERT_TRUE (outside.createSymbolicLink (dotfiles.getChildFile (".global.conf.1a2b.tmp"), false));
    ASSERT_TRUE (dotfiles.getChildFile (".global.conf.abcd.tmp").createDirectory());
    ASSERT_TRUE (dotfiles.getChildFile (".global.conf.tmp").replaceWithText ("theirs"));
    // Taken once the settings files and all the bystanders are in place, so it is the state each
    // cleanup has to bring back.
    const auto theirs = contentsOf (dotfiles);

    // A type of its own, so that the EXPECT_THROW below accepts only the stop made by the sync
    // function and no other exception.
    struct Stop
    {
    };
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        for (const auto* name : { "global.conf", "KSN PLX Brellix.conf" })
        {
            // Ends as a killed process would: its temporary file written, the rename never made.
            FileSync::setSyncFunctionForTests ([] (int, const juce::String&) -> int { throw Stop(); });
            juce::XmlElement root ("Kestrune");
            root.setAttribute ("round", round);
            EXPECT_THROW (SettingsXml::write (root, maker.getChildFile (name)), Stop);
            // The function is set for the whole process, not for one write. Left in place, it
            // would also throw in later writes that sync.
            FileSync::setSyncFunctionForTests ({});
        }
        // One temporary file per settings file. Without this check the comparison after the lock
        // would also pass if the writes had left nothing to remove.
        ASSERT_EQ (contentsOf (dotfiles).size(), theirs.size() + 2);

        {
            const LocalDataLock lock (manager.getLockFile());
            ASSERT_TRUE (lock.isHeld());
        }

        EXPECT_EQ (contentsOf (dotfiles), theirs);
        EXPECT_EQ (outside.loadFileAsString(), "another program's");
        // The cleanup follows the link to find the folder with the leftovers, but the link itself
        // has to stay.
        EXPECT_TRUE (maker.getChildFile ("global.conf").isSymbolicLink());
    }
}
} // namespace kestrune

namespace kestrune
{
TEST_F (LocalDataPackageTest, CopiesOfSettingsFilesThatDidNotReadAndAnImportsMarkStayOnThisMachine)
{
    const auto target = home.getChildFile ("p.zip");
    // Kept for this machine's user beside the settings files, and a mark an older build left.
    for (const auto* name : { "global.conf.unreadable", "KSN PLX Brellix.conf.unreadable-2", ".Kestrune.import-mark" })
        ASSERT_TRUE (maker.getChildFile (name).replaceWithText ("<Kestrune cut"));
    // The user's own, named alike.
    for (const auto* name : { "presets/notes.unreadable", "readme.unreadable.txt", "global.conf.unreadable-x" })
        ASSERT_TRUE (maker.getChildFile (name).replaceWithText ("the user's"));

    ASSERT_EQ (manager.exportPackage (target), ExportResult::exported);
    juce::ZipFile zip (target);
    juce::StringArray entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.add (zip.getEntry (i)->filename);
    entries.sort (false);
    // The sort is case-sensitive, so "KSN" comes before "global". A settings file's name with
    // ".unreadable", or with "-2" after that, marks a copy that stays behind; "-x" is no number,
    // and in presets/ or before ".txt" the word means nothing, so those files travel.
    EXPECT_EQ (entries.joinIntoString (", "), "KSN PLX Brellix.conf, global.conf, global.conf.unreadable-x, "
                                              "presets/.hidden, presets/notes.unreadable, readme.unreadable.txt");

    // A package that brings a mark imports without it: the import's own is the only one.
    RawZip marked;
    marked.add ("global.conf", "<Kestrune/>");
    marked.add (".Kestrune.import-mark", "0123456789abcdef0123456789abcdef");
    marked.writeTo (target);
    ASSERT_EQ (manager.importPackage (target), Result::imported);
    // The import replaces the folder as a whole: the files made above are gone as well, and no
    // mark is left once it has finished.
    EXPECT_EQ (contentsOf (maker), (std::map<juce::String, juce::String>{ { "global.conf", "<Kestrune/>" } }));
}

TEST_F (LocalDataPackageTest, AFolderNamedAsTheImportsMarkIsRefusedSayingSo)
{
    const auto target = home.getChildFile ("p.zip");
    // Shared by both messages below, so the import and the export are held to the same wording.
    const juce::String why = "its folder \".Kestrune.import-mark\" has the name the import gives its own mark";

    RawZip zip;
    zip.add ("global.conf", "<Kestrune/>");
    zip.add (".Kestrune.import-mark/kept.txt", "kept");
    zip.writeTo (target);
    const auto imported = manager.runImport (target);
    EXPECT_EQ (imported.result, Result::refusedPackage);
    EXPECT_EQ (manager.describe (imported).text, "The package cannot be imported: the entry "
                                                 "\".Kestrune.import-mark/kept.txt\": " +
                                                     why + ". Nothing was imported.");
    // Checked before the folder is changed for the second half, since original describes only the
    // untouched fixture.
    EXPECT_EQ (contentsOf (maker), original);

    // The export refuses what the import would.
    ASSERT_TRUE (maker.getChildFile (".Kestrune.import-mark").createDirectory());
    ASSERT_TRUE (maker.getChildFile (".Kestrune.import-mark/kept.txt").replaceWithText ("kept"));
    // The package of the first half has to go, or its presence at the end would say nothing about
    // the refused export.
    ASSERT_TRUE (target.deleteFile());
    const auto exported = manager.runExport (target);
    EXPECT_EQ (exported.result, ExportResult::refused);
    EXPECT_EQ (manager.describe (exported).text,
               "The file \".Kestrune.import-mark/kept.txt\" cannot be stored in a local data package: " + why +
                   ". The local data package was not written.");
    EXPECT_FALSE (target.exists());
}
} // namespace kestrune
