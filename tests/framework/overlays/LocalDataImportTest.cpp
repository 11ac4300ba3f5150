/*
 * Imports packages into a temporary application data folder and checks that the user's data is
 * either replaced whole, with the old data kept in a named folder, or left as it was. Failures are
 * made by damaging packages, by refusing renames through the manager's hook, by throwing out of an
 * import, and by killing or restricting probe processes. Taking a LocalDataLock runs the recovery
 * of an interrupted import, so many tests stop an import, take the lock in a scope of its own and
 * then compare the folders. Results are compared as maps of file contents, along with the message
 * texts and any leftover working folders.
 */
#include "LocalDataTestSupport.h"

#include "framework/files/LocalDataFiles.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/LocalDataRecovery.h"
#include "framework/files/UnreadableSettings.h"
#include "framework/overlays/LocalDataManager.h"
#include "support/KillAtCall.h"
#include "support/ProbeProcess.h"
#include "support/UnreadableSettingsFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <regex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kestrune
{
namespace
{
using kestrune::test::contentsOf;
using kestrune::test::probe;
using kestrune::test::ProbeLine;
using kestrune::test::ProbeProcess;
using kestrune::test::RawZip;
using Result = LocalDataManager::ImportResult;

// Reads four bytes, lowest first, as zip files store their numbers, whatever the machine's own
// byte order or alignment. There is no bounds check: at + 4 must lie within the block.
juce::uint32 read32 (const juce::MemoryBlock& zip, size_t at)
{
    const auto* p = static_cast<const juce::uint8*> (zip.getData()) + at;
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

// The two-byte counterpart of read32, with the same precondition. It returns size_t so that
// lengths add up to offsets without casts.
size_t read16 (const juce::MemoryBlock& zip, size_t at)
{
    const auto* p = static_cast<const juce::uint8*> (zip.getData()) + at;
    return (size_t) (p[0] | (p[1] << 8));
}

/** Where the parts of a zip archive without a comment lie, from its end record and directory. */
struct ZipLayout
{
    struct Entry
    {
        // Offsets from the start of the archive, except compressedSize, which is a length. The
        // data starts after the local header and the name and extra field that follow it.
        size_t directoryRecord, localHeader, data, compressedSize;
    };

    // Without a comment the end record is the last 22 bytes, so it needs no search. The archive
    // must be whole: every later offset is read from it.
    explicit ZipLayout (const juce::MemoryBlock& zip) : endRecord (zip.getSize() - 22)
    {
        directory = read32 (zip, endRecord + 16);
        auto record = directory;

        // The end record gives the number of directory records. Each one has a fixed part of 46
        // bytes followed by a name, an extra field and a comment of their own lengths.
        for (size_t i = 0; i < read16 (zip, endRecord + 10); ++i)
        {
            const auto nameLength = read16 (zip, record + 28);
            const std::string name (static_cast<const char*> (zip.getData()) + record + 46, nameLength);
            const size_t local = read32 (zip, record + 42);
            // The name and extra lengths come from the local header, as its extra field may differ
            // from the directory's. For a local header at 0 with the name "global.conf" (11 bytes)
            // and no extra field, the data starts at 0 + 30 + 11 = 41.
            entries[name] = { record, local, local + 30 + read16 (zip, local + 26) + read16 (zip, local + 28),
                              read32 (zip, record + 20) };
            // Steps over all three variable parts; leaving one out would make the next record be
            // read from the middle of this one.
            record += 46 + nameLength + read16 (zip, record + 30) + read16 (zip, record + 32);
        }
    }

    size_t endRecord, directory = 0;
    std::map<std::string, Entry> entries;
};

/** As another program might, swaps folder for a link to target and back, over and over until
    destroyed: the link waits beside the folder, and each exchange of their names (a rename) puts
    either in the folder's place in one step. Its thread has swapped once when the constructor
    returns. */
class LinkSwapper
{
public:
    LinkSwapper (const juce::File& folder, const juce::File& target)
        : path (folder.getFullPathName().toStdString()), aside (path + ".x"),
          targetPath (target.getFullPathName().toStdString()), thread ([this] { run(); })
    {
        // Waits for the first attempt to exchange the names, so that the race is on, or known to
        // be impossible, before the caller starts its clean-up.
        while (!started)
            std::this_thread::yield();
    }

    ~LinkSwapper()
    {
        // The thread uses the members, so it has to be joined before they are destroyed. The last
        // state may be either the folder or the link under the name.
        stopped = true;
        thread.join();
    }

    /** False where the file system exchanges no names: nothing was swapped then. */
    bool exchanges() const { return exchanging; }

private:
    bool exchange() const
    {
        // Exchanges the two names in one step, so there is no moment at which path names nothing.
        // It fails when either name is missing or the file system has no such exchange.
        return ::renameat2 (AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE) == 0;
    }

    void run()
    {
        // When the link cannot be made or the first exchange fails, the loop below never runs and
        // exchanges() says so.
        exchanging = ::symlink (targetPath.c_str(), aside.c_str()) == 0 && exchange();
        started = true;

        // An exchange that fails later means that the clean-up deleted one of the two names. Each
        // symlink call fails harmlessly where its name is still taken, so only free names are
        // filled and the swapping can go on.
        while (exchanging && !stopped)
            if (!exchange())
            {
                // The clean-up took the link (or the folder): a new link takes the free name.
                ::symlink (targetPath.c_str(), path.c_str());
                ::symlink (targetPath.c_str(), aside.c_str());
            }
    }

    const std::string path, aside, targetPath;
    // A plain bool is enough: it is written once before the atomic started is set, and the
    // constructor waits for started before anyone can read it.
    bool exchanging = false; // set before started
    std::atomic<bool> started{ false }, stopped{ false };
    // Declared last, so that the paths and flags the thread uses are initialised before it starts
    // running.
    std::thread thread;
};

class LocalDataImportTest : public kestrune::test::LocalDataFixture
{
protected:
    /** A package of the maker's files, each holding tag, and what unpacks from it. */
    std::map<juce::String, juce::String> makePackage (const juce::File& package, const juce::String& tag, int files = 8)
    {
        // The staging folder is named by the tag and emptied first, so a repeated call leaves no
        // files of an earlier one. It stays afterwards, and tests may change it and pack it again.
        const auto staging = tempHome.home().getChildFile ("staging-" + tag);
        staging.deleteRecursively();
        EXPECT_TRUE (staging.getChildFile ("presets").createDirectory());
        staging.getChildFile ("global.conf").replaceWithText ("<Kestrune package=\"" + tag + "\"/>");
        staging.getChildFile ("KSN PLX Brellix.conf")
            .replaceWithText ("<Kestrune><presets package=\"" + tag + "\"/></Kestrune>");

        // Each file holds the tag and 4000 bytes more, so files of two packages never look alike
        // and a mix of them shows in a comparison of contents.
        for (int i = 0; i < files; ++i)
            staging.getChildFile ("presets/file-" + juce::String (i) + ".txt")
                .replaceWithText (tag + juce::String::repeatedString (" data", 800));

        RawZip zip;
        zip.addFilesOf (staging);
        zip.writeTo (package);
        return contentsOf (staging);
    }

    juce::String importedText() const
    {
        // The start of the message for a successful import. A further sentence follows it when an
        // earlier backup was moved, so some callers compare only the beginning.
        return "The local data package has been imported. Your previous local data is in the folder \"" +
               manager.getPreviousFolder().getFullPathName() + "\".";
    }

    /** Runs local_data_import_probe as the user "nobody" (65534), importing package into the
        fixture's application data folder, which nobody owns then; its output line. Root only. */
    ProbeLine importAsNobody (const juce::File& package)
    {
        // The way there, and the package, are open to everyone.
        for (auto folder = appData.getParentDirectory(); folder != tempHome.home().getParentDirectory();
             folder = folder.getParentDirectory())
            EXPECT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
        // The package is written by root, so the other user needs read permission on the file as
        // well as the way to it.
        EXPECT_EQ (::chmod (package.getFullPathName().toRawUTF8(), 0644), 0);

        // Drops the user, the group and the extra groups; were any of root's groups kept, they
        // could still open files that "nobody" must not reach.
        ProbeProcess nobody (juce::StringArray{ "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                KESTRUNE_LOCAL_DATA_PROBE, appData.getFullPathName(),
                                                package.getFullPathName() });
        EXPECT_TRUE (nobody.started);
        // The probe makes one import for each line it reads, so this asks for exactly one and one
        // line of answer follows.
        nobody.send ("import");
        ProbeLine line (nobody.readLine());
        EXPECT_EQ (nobody.finish(), 0);
        return line;
    }

    /** Where an import stopped, as a killed process would (importStoppedAt). */
    struct Interruption
    {
        bool oneStep;
        // Counted from 0 over the renames the import asks for. With two renames, 1 stops between
        // moving the data away and moving the package in; in one step, 1 stops just after the
        // exchange.
        int stopAt;
        const char* what;
        bool imported; // the package had arrived in the maker folder
        // Stops after the rename numbered stopAt has been carried out, where the import itself has
        // not yet learnt of it.
        bool afterTheRename = false;
    };

    /** An import of package by a copy of manager that stops as a killed process would: at its
        rename number stopAt (from 0), which never happens, or just after it. */
    static void importStoppedAt (LocalDataManager manager, const juce::File& package, bool oneStep, int stopAt,
                                 bool afterTheRename = false)
    {
        // A type known only here, so that EXPECT_THROW accepts this stop and no other exception.
        struct Stop
        {
        };
        // The manager was passed by value, so neither the way of swapping nor the hook stays set
        // in the caller's manager.
        manager.exchangeInOneStep = oneStep;
        int renames = 0;
        manager.refuseRename = [&] (const juce::File& from, const juce::File& to)
        {
            // Returning false lets a rename go ahead. With stopAt 2, renames 0 and 1 are made and
            // the third call throws before its rename.
            if (renames++ != stopAt)
                return false;
            if (afterTheRename)
            {
                // The hook runs before the import's own rename, so to stop after it the hook makes
                // the rename itself.
                EXPECT_TRUE (from.moveFileTo (to));
            }
            throw Stop();
        };
        // Should the import ask for fewer renames than stopAt needs, nothing is thrown and the
        // test fails here, rather than going on with a finished import.
        EXPECT_THROW (manager.runImport (package), Stop);
    }

    /** Gives folder and everything in it to "nobody", but what belongs to root stays root's. */
    static void giveToNobody (const juce::File& folder, const juce::File& rootsOwn = {})
    {
        // Changes the owner of a link itself and not of what it leads to, which may lie outside
        // the folder. The recursive walk below keeps out of linked folders for the same reason.
        EXPECT_EQ (::lchown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);

        for (const auto& f :
             folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            // The spared folder and all below it keep root as owner. With no second argument
            // nothing is spared.
            if (!(f == rootsOwn || f.isAChildOf (rootsOwn)))
            {
                EXPECT_EQ (::lchown (f.getFullPathName().toRawUTF8(), 65534, 65534), 0);
            }
        }
    }

    static bool canRunAsNobody() { return ::geteuid() == 0 && juce::File ("/usr/bin/setpriv").existsAsFile(); }

    /** What a restore that hands out inode numbers anew may do: the maker folder now has the
        device and inode held had, and held a new pair, each with what it held before. */
    void restoreGivingHeldsInodeToTheMakerFolder (const juce::File& held) const
    {
        // A new folder, made while both others still exist, so its inode differs from theirs.
        const auto fresh = appData.getChildFile ("restored");
        ASSERT_TRUE (fresh.createDirectory());
        // Moves entries and not the folder, so each folder keeps its inode while the contents
        // change places. Dot files go along, and with them the mark by which a package is known.
        const auto moveChildren = [] (const juce::File& from, const juce::File& to)
        {
            for (const auto& f :
                 from.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                ASSERT_TRUE (f.moveFileTo (to.getChildFile (f.getFileName())));
        };
        moveChildren (held, fresh);
        moveChildren (maker, held);
        // The maker folder is empty by now. deleteFile removes only an empty folder, so an entry
        // that was not moved would make this fail instead of being lost.
        ASSERT_TRUE (maker.deleteFile());
        // The folder with the held one's inode, now filled with the maker folder's contents, takes
        // the maker name; the new folder then takes the held name.
        ASSERT_TRUE (held.moveFileTo (maker));
        ASSERT_TRUE (fresh.moveFileTo (held));
    }

    /** The notices waiting, as the banner shows them. */
    static juce::StringArray takeNotices()
    {
        juce::StringArray texts;
        UnreadableSettings::Notice notice;
        // Taking a notice removes it from those waiting, so a call before a test also clears what
        // earlier steps left.
        while (UnreadableSettings::takeNotice (notice))
            texts.add (UnreadableSettings::noticeText (notice));
        return texts;
    }

    /** Folders an import made and should not have left. */
    juce::StringArray leftovers() const
    {
        juce::StringArray names;

        // The prefixes cover scratch folders with their claims and journals, and held folders with
        // a number at the end. "Kestrune.old" and its numbered companions are backups meant to
        // stay, so they are not listed.
        for (const auto& f : appData.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (f.getFileName().startsWith ("Kestrune.import-") || f.getFileName().startsWith ("Kestrune.previous") ||
                f.getFileName() == "Kestrune.temp")
                names.add (f.getFileName());

        return names;
    }
};
} // namespace

TEST_F (LocalDataImportTest, TwoProcessesImportingAtOnceTakeTurnsAndEveryTextIsTrue)
{
    const auto packageA = tempHome.home().getChildFile ("a.zip");
    const auto packageB = tempHome.home().getChildFile ("b.zip");
    const std::map<juce::String, juce::String> packages[] = { makePackage (packageA, "A", 24),
                                                              makePackage (packageB, "B", 24) };
    // Each probe lives through all the rounds and waits for a line before every import, so a round
    // costs no process start that could keep the two imports apart.
    ProbeProcess probes[] = { ProbeProcess (probe ({ appData.getFullPathName(), packageA.getFullPathName() })),
                              ProbeProcess (probe ({ appData.getFullPathName(), packageB.getFullPathName() })) };
    ASSERT_TRUE (probes[0].started && probes[1].started);

    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));

        // Both start at once; the round ends when both have answered.
        probes[0].send ("import");
        probes[1].send ("import");
        // Both answers are read before anything is compared, whichever import came first;
        // otherwise the folders could be looked at while the second is still changing them.
        const ProbeLine lines[] = { ProbeLine (probes[0].readLine()), ProbeLine (probes[1].readLine()) };

        for (const auto& line : lines)
        {
            ASSERT_EQ (line.result, (int) Result::imported) << line.text;
            EXPECT_EQ (line.title, "Local data import complete");
            // Only the start is compared, as from the second import on a sentence about the
            // earlier backup follows.
            EXPECT_TRUE (line.text.startsWith (importedText())) << line.text;
        }

        // The later import's package is in place, whole; the earlier one's is what it names.
        const auto now = contentsOf (maker);
        // Anything but package A is taken for B here, and the assertion after it then fails if the
        // folder holds a mixture.
        const int later = now == packages[0] ? 0 : 1;
        ASSERT_TRUE (now == packages[later])
            << "the maker folder holds one package whole, not " << now.size() << " files of them";
        // The later import moved away what the earlier one of the same round had put in place, so
        // the backup is the other package and not data from the round before.
        ASSERT_TRUE (contentsOf (manager.getPreviousFolder()) == packages[1 - later])
            << "the folder the texts name holds the other one whole";
        ASSERT_EQ (leftovers(), juce::StringArray());
    }

    EXPECT_EQ (probes[0].finish(), 0);
    EXPECT_EQ (probes[1].finish(), 0);
}

TEST_F (LocalDataImportTest, AnImportWaitsForAnotherThenSaysThatOneIsRunning)
{
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");

    // Another process's import holds the lock.
    const int other =
        ::open (manager.getLockFile().getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (other, 0);
    // A flock belongs to the open file and not to the process, so this separate descriptor shuts
    // out the manager in the same process as another process would.
    ASSERT_EQ (::flock (other, LOCK_EX), 0);

    auto waiting = manager;
    // Set on a copy, so that the import gives up after 50 ms here while the fixture's manager
    // keeps its usual patience.
    waiting.lockWaitMs = 50;
    const auto report = waiting.runImport (package);
    EXPECT_EQ (report.result, Result::busy);
    const auto message = waiting.describe (report);
    EXPECT_EQ (message.title, "Local data import failed");
    EXPECT_EQ (message.text, "Another local data import is running. Please try again when it has finished.");
    EXPECT_EQ (contentsOf (maker), original);

    ::close (other);
    // Closing the only descriptor released the lock, so the same manager now succeeds: busy leaves
    // nothing behind that stops a later try.
    EXPECT_EQ (waiting.runImport (package).result, Result::imported);
    EXPECT_EQ (contentsOf (maker), content);
}

TEST_F (LocalDataImportTest, WhicheverRenameFailsTheTextNamesTheDataAndNoImportDeletesIt)
{
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");

    for (const bool oneStep : { true, false })
    {
        // For each way of swapping, lets the first failFrom renames through and refuses the rest.
        // The refusals also hit renames meant to undo earlier ones, so the data may end in a place
        // other than the usual one.
        for (int failFrom = 0; failFrom < 5; ++failFrom)
        {
            SCOPED_TRACE (juce::String (oneStep ? "one step" : "two renames") + ", renames fail from the " +
                          juce::String (failFrom + 1) + ". on");
            appData.deleteRecursively();
            ASSERT_TRUE (maker.createDirectory() && manager.getPreviousFolder().createDirectory());
            maker.getChildFile ("marker.txt").replaceWithText ("before");
            manager.getPreviousFolder().getChildFile ("earlier.txt").replaceWithText ("an earlier import's");
            const auto before = contentsOf (maker);

            auto failing = manager;
            failing.exchangeInOneStep = oneStep;
            int renames = 0;
            // With failFrom 2, calls 0 and 1 return false and are carried out, while the third and
            // later ones are refused.
            failing.refuseRename = [&] (const juce::File&, const juce::File&) { return renames++ >= failFrom; };
            const auto report = failing.runImport (package);
            const auto text = failing.describe (report).text;

            // The text may say "unchanged" only when the maker folder is as it was. In the other
            // outcomes a folder has to be named, and the old data must really be in it.
            if (report.result == Result::swapFailed)
            {
                EXPECT_EQ (text, "The local data could not be replaced. Your previous local data is unchanged.");
                EXPECT_EQ (contentsOf (maker), before);
            }
            else
            {
                ASSERT_NE (report.previousData, juce::File());
                EXPECT_TRUE (text.contains (" Your previous local data is in the folder \"" +
                                            report.previousData.getFullPathName() + "\"."))
                    << text;
                EXPECT_EQ (contentsOf (report.previousData), before);

                // The data may have been moved away without the package arriving. The folder named
                // is checked in that case too, but the maker folder's content only after a
                // completed import.
                if (report.result == Result::imported)
                {
                    EXPECT_EQ (contentsOf (maker), content);
                }
            }

            // The earlier import's backup is where the text says, or where it was.
            const auto earlier =
                report.earlierBackup != juce::File() ? report.earlierBackup : manager.getPreviousFolder();
            EXPECT_EQ (earlier.getChildFile ("earlier.txt").loadFileAsString(), "an earlier import's");

            // The next import replaces only the folder every import names for the previous data.
            EXPECT_EQ (manager.runImport (package).result, Result::imported);

            // A folder with another name must survive the next import untouched. Under the usual
            // name the data is moved on by that import, so it is not compared there.
            if (report.previousData != juce::File() && report.previousData != manager.getPreviousFolder())
            {
                EXPECT_EQ (contentsOf (report.previousData), before) << report.previousData.getFullPathName();
            }
        }
    }
}

TEST_F (LocalDataImportTest, AnApplicationDataFolderBehindALinkTakesImports)
{
    // Many keep ~/.config as a link into a folder of their own.
    const auto link = tempHome.home().getChildFile ("linked-data");
    ASSERT_TRUE (appData.createSymbolicLink (link, true));
    // The import works through the link, while the checks below look through the real path: the
    // data must be replaced in the folder the link leads to.
    const LocalDataManager linked (link);
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");

    EXPECT_EQ (linked.runImport (package).result, Result::imported);
    EXPECT_EQ (contentsOf (maker), content);
    EXPECT_EQ (contentsOf (manager.getPreviousFolder()), original);
}

TEST_F (LocalDataImportTest, APackageWhoseSettingsFilesDoNotReadIsRefusedBeforeAnythingMoves)
{
    const auto package = tempHome.home().getChildFile ("p.zip");

    // The first two are files that makePackage writes. The third is added by the case, which shows
    // that a settings file of another name is checked as well.
    for (const juce::String name : { "global.conf", "KSN PLX Brellix.conf", "Another Product.conf" })
    {
        for (const auto& c : kestrune::test::unreadableSettingsCases())
        {
            SCOPED_TRACE (name + ": " + c.name);
            makePackage (package, "P");
            const auto staging = tempHome.home().getChildFile ("staging-P");
            // Removed first, as a case may put something other than a file under the name.
            staging.getChildFile (name).deleteFile();
            c.write (staging.getChildFile (name));
            RawZip zip;
            zip.addFilesOf (staging);
            zip.writeTo (package);

            const auto report = manager.runImport (package);

            // A folder named "global.conf" leaves the package without the file that marks it as
            // one, so it is refused earlier and with another result. The same case under the other
            // names counts as a settings file that does not read.
            if (name == "global.conf" && staging.getChildFile (name).isDirectory())
            {
                EXPECT_EQ (report.result, Result::invalidPackage) << "no top-level global.conf";
            }
            else
            {
                EXPECT_EQ (report.result, Result::unreadableSettings);
                const auto message = manager.describe (report);
                EXPECT_EQ (message.title, "Invalid local data package");
                EXPECT_EQ (message.text,
                           "The settings file \"" + name + "\" in the package cannot be read. Nothing was imported.");
            }

            EXPECT_EQ (contentsOf (maker), original);
            EXPECT_FALSE (manager.getPreviousFolder().exists());
            EXPECT_EQ (leftovers(), juce::StringArray());
        }
    }
}

TEST_F (LocalDataImportTest, AFullDiskAndAFolderTheUserMayNotWriteAreSaidAsSuch)
{
    // Root writes everywhere and alone can mount a small file system: the probe does both.
    const juce::File setpriv ("/usr/bin/setpriv");

    if (::geteuid() != 0 || !setpriv.existsAsFile())
        GTEST_SKIP() << "needs root, and setpriv to import as another user";

    const auto package = tempHome.home().getChildFile ("big.zip");
    RawZip big;
    big.add ("global.conf", "<Kestrune/>");
    // Four times what the small file system can hold, so the unpacking has to fail whatever else
    // takes up space there.
    big.add ("large.bin", std::string (1024 * 1024, 'x'));
    big.writeTo (package);
    // The other user has to get through the home folder and read the package; otherwise the import
    // would fail for a reason other than the one tested.
    ASSERT_EQ (::chmod (tempHome.home().getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (package.getFullPathName().toRawUTF8(), 0644), 0);

    // The folder stays root's with mode 0755: "nobody" can look into it but not make the scratch
    // folder or the lock file there.
    ASSERT_EQ (::chmod (appData.getFullPathName().toRawUTF8(), 0755), 0);
    ProbeProcess nobody (juce::StringArray{ setpriv.getFullPathName(), "--reuid=65534", "--regid=65534",
                                            "--clear-groups", KESTRUNE_LOCAL_DATA_PROBE, appData.getFullPathName(),
                                            package.getFullPathName() });
    ASSERT_TRUE (nobody.started);
    nobody.send ("import");
    const ProbeLine line (nobody.readLine());
    EXPECT_EQ (nobody.finish(), 0);
    EXPECT_EQ (line.result, (int) Result::notPermitted) << line.text;
    EXPECT_EQ (line.title, "Opening file failed");
    EXPECT_EQ (line.text, "You may not write to the folder \"" + appData.getFullPathName() + "\".");
    EXPECT_EQ (contentsOf (maker), original);

    // A file system of 256 KiB, in the probe's own mount namespace, and 1 MiB to unpack.
    const auto disk = tempHome.home().getChildFile ("small-disk");
    ProbeProcess full (probe ({ "--small-disk", "256", disk.getFullPathName(), package.getFullPathName() }));
    ASSERT_TRUE (full.started);
    // The probe prints the import's result first and then what its own global.conf holds. That
    // second line is the only view of the small disk, which this process cannot see.
    const ProbeLine fullLine (full.readLine());
    const auto makerAfter = full.readLine();
    const int status = full.finish();

    // Exit status 77 means that the probe could not mount its disk, and then the lines read are
    // empty, so this comes before they are compared. The part about permissions has been checked
    // by then.
    if (status == 77)
        GTEST_SKIP() << "no file system can be mounted here: the full disk is not tried";

    EXPECT_EQ (status, 0);
    EXPECT_EQ (fullLine.result, (int) Result::noSpace) << fullLine.text;
    EXPECT_EQ (fullLine.title, "Opening file failed");
    EXPECT_EQ (fullLine.text, "There is not enough space on the disk to unpack the package.");
    EXPECT_EQ (makerAfter, "<Kestrune/>") << "the maker folder is as it was";
}

TEST_F (LocalDataImportTest, ADamagedPackageIsRefusedNamingTheEntryAndNothingIsReplaced)
{
    // A preset file long enough to be deflated in blocks of its own.
    maker.getChildFile ("presets/bank.txt")
        .replaceWithText (juce::String::repeatedString ("<preset gain=\"0.5\"/>\n", 400));
    // Taken at the moment of the export, before the maker folder is changed below: this is what an
    // undamaged package must bring back at the end.
    const auto exported = contentsOf (maker);
    const auto package = tempHome.home().getChildFile ("p.zip");
    ASSERT_EQ (manager.exportPackage (package), LocalDataManager::ExportResult::exported);
    juce::MemoryBlock stored;
    ASSERT_TRUE (package.loadFileAsData (stored));

    // The same files deflated, as another zip program would pack them again.
    juce::MemoryBlock deflated;
    {
        // Compression level 9 gives deflated entries, so damage is tried in compressed data as
        // well as in bytes that are stored as they are.
        juce::ZipFile::Builder builder;
        for (const auto& file : maker.findChildFiles (juce::File::findFiles, true, "*"))
            builder.addFile (file, 9, file.getRelativePathFrom (maker));
        juce::MemoryOutputStream out (deflated, false);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    // Makes the maker folder differ from the package, so that an import that wrongly went through,
    // even in part, would show in the comparison with before.
    maker.getChildFile ("global.conf").replaceWithText ("<Kestrune refreshRate=\"50\"/>");
    maker.getChildFile ("stray.txt").replaceWithText ("stray");
    const auto before = contentsOf (maker);

    const auto entryDamaged = [] (const juce::String& entry) {
        return "The package cannot be imported: the entry \"" + entry +
               "\": its data is damaged. Nothing was imported.";
    };
    const juce::String cutShort = "The package cannot be imported: the package is damaged (it is cut short). Nothing "
                                  "was imported.";
    // Makes a damage that shortens the archive to the offset chosen by where. The offset comes
    // from the layout of the whole archive, since a cut one could not be measured.
    const auto cutAt = [] (std::function<size_t (const ZipLayout&)> where)
    { return [where] (juce::MemoryBlock& zip, const ZipLayout& layout) { zip.setSize (where (layout)); }; };
    // Makes a damage to one byte at the chosen offset. An exclusive or with a value other than 0
    // always changes the byte, whatever it held.
    const auto flip = [] (std::function<size_t (const ZipLayout&)> where)
    { return [where] (juce::MemoryBlock& zip, const ZipLayout& layout) { zip[where (layout)] ^= 0x5a; }; };

    // Each case names a source archive, the damage and the expected text. Offset 16 of a directory
    // record is the entry's checksum, and offset 30 of a local header is the first letter of its
    // name. The cut at directory + 50 falls 4 letters into the first name, after the 46 fixed
    // bytes; the cut at endRecord + 12 leaves 12 of 22 bytes. A cut at 10 keeps the signature at
    // the start, by which the file can still be told for a zip.
    const struct
    {
        const char* what;
        const juce::MemoryBlock& package;
        std::function<void (juce::MemoryBlock&, const ZipLayout&)> damage;
        juce::String text;
    } cases[] = {
        { "a stored value changed, the file still reads", stored,
          [] (juce::MemoryBlock& zip, const ZipLayout&)
          {
              // The export stores its entries uncompressed, so the attribute can be found as plain
              // text in the archive.
              const auto at = std::string (static_cast<const char*> (zip.getData()), zip.getSize()).find ("a=\"1\"");
              ASSERT_NE (at, std::string::npos);
              // The digit is the fourth character of a="1". The changed file is still well-formed
              // XML, so reading it would show nothing and only the checksum gives the damage away.
              zip[at + 3] = '2';
          },
          entryDamaged ("KSN PLX Brellix.conf") },
        { "a byte of a stored entry", stored,
          flip ([] (auto& l) { return l.entries.at ("presets/bank.txt").data + 100; }),
          entryDamaged ("presets/bank.txt") },
        { "a byte of a deflated entry", deflated,
          flip (
              [] (auto& l)
              {
                  // Half the compressed size past the start is inside the entry's deflated data,
                  // well away from the headers on either side.
                  const auto& e = l.entries.at ("presets/bank.txt");
                  return e.data + e.compressedSize / 2;
              }),
          entryDamaged ("presets/bank.txt") },
        { "a checksum in the directory", stored,
          flip ([] (auto& l) { return l.entries.at ("global.conf").directoryRecord + 16; }),
          entryDamaged ("global.conf") },
        { "a name in a local header", stored,
          flip ([] (auto& l) { return l.entries.at ("global.conf").localHeader + 30; }), entryDamaged ("global.conf") },
        { "cut in the first local header", stored, cutAt ([] (auto&) { return (size_t) 10; }), cutShort },
        { "cut in an entry", stored, cutAt ([] (auto& l) { return l.entries.at ("presets/bank.txt").data + 100; }),
          cutShort },
        { "cut in a deflated entry", deflated,
          cutAt ([] (auto& l) { return l.entries.at ("presets/bank.txt").data + 10; }), cutShort },
        { "cut in the directory", stored, cutAt ([] (auto& l) { return l.directory + 50; }), cutShort },
        { "cut just before the end record", stored, cutAt ([] (auto& l) { return l.endRecord; }), cutShort },
        { "cut in the end record", stored, cutAt ([] (auto& l) { return l.endRecord + 12; }), cutShort },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A copy is damaged, as the source archives are shared between the cases and imported
        // whole at the end.
        auto bytes = c.package;
        // The layout is read from the undamaged archive, so the offsets hold even for a damage
        // that removes the directory.
        c.damage (bytes, ZipLayout (c.package));
        ASSERT_TRUE (package.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto report = manager.runImport (package);
        EXPECT_EQ (report.result, Result::damagedPackage);
        const auto message = manager.describe (report);
        EXPECT_EQ (message.title, "Damaged local data package");
        EXPECT_EQ (message.text, c.text);
        EXPECT_EQ (contentsOf (maker), before);
        EXPECT_FALSE (manager.getPreviousFolder().exists());
        EXPECT_EQ (leftovers(), juce::StringArray());
    }

    // A file that is whole but no package of ours is still told so.
    ASSERT_TRUE (package.replaceWithText ("this is no zip file"));
    EXPECT_TRUE (manager.describe (manager.runImport (package))
                     .text.endsWith ("Only packages created via the export function can be imported."));

    // Untouched, both import.
    for (const auto* whole : { &deflated, &stored })
    {
        // The two archives differ only in how they are packed, and both import: the refusals above
        // come from the damage and not from the way of packing.
        ASSERT_TRUE (package.replaceWithData (whole->getData(), whole->getSize()));
        EXPECT_EQ (manager.runImport (package).result, Result::imported);
        EXPECT_EQ (contentsOf (maker), exported);
    }
}
} // namespace kestrune

namespace kestrune
{
TEST_F (LocalDataImportTest, EveryImportKeepsTheDataBeforeItAndNoEarlierBackupIsLost)
{
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto previous = manager.getPreviousFolder();
    std::map<juce::String, juce::String> before = original;
    juce::StringArray texts;

    // After A, "Kestrune.old" holds the original data. B moves that to "Kestrune.old-2" and puts
    // A's data in its place; C moves A's data to yet another name and leaves "Kestrune.old-2"
    // alone.
    for (const juce::String tag : { "A", "B", "C" })
    {
        SCOPED_TRACE (tag);
        const auto content = makePackage (package, tag, 2);
        // Read before the import, which moves this folder. On the first pass there is no such
        // folder and nothing of it is compared.
        const auto earlier = contentsOf (previous);
        const auto report = manager.runImport (package);
        ASSERT_EQ (report.result, Result::imported);
        EXPECT_EQ (contentsOf (maker), content);
        EXPECT_EQ (contentsOf (previous), before) << "the data right before this import";

        // What "Kestrune.old" held is where the text says, whole.
        const auto text = manager.describe (report).text;
        texts.add (text);

        if (tag == "A")
        {
            EXPECT_EQ (report.earlierBackup, juce::File());
            EXPECT_EQ (text, importedText());
        }
        else
        {
            ASSERT_NE (report.earlierBackup, juce::File());
            EXPECT_EQ (contentsOf (report.earlierBackup), earlier);
            EXPECT_EQ (text, importedText() + " The local data kept by an earlier import is now in the folder \"" +
                                 report.earlierBackup.getFullPathName() + "\".");
        }

        // The package just imported is the data that the next import has to keep.
        before = content;
    }

    // The user's presets from before the first import are still in a file.
    EXPECT_EQ (contentsOf (appData.getChildFile ("Kestrune.old-2")), original);
    // The first text speaks of no earlier backup and the second does, so the user can tell that
    // one was moved.
    EXPECT_NE (texts[0], texts[1]);
}

TEST_F (LocalDataImportTest, ABackupTheUserMayNotDeleteStaysWholeAndTheDataBeforeTheImportIsKeptToo)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "needs root, and setpriv to import as another user";

    // An earlier backup holding a folder of root's, which "nobody" may not empty.
    const auto old = manager.getPreviousFolder();
    ASSERT_TRUE (old.getChildFile ("locked").createDirectory());
    old.getChildFile ("locked/kept.txt").replaceWithText ("root's");
    old.getChildFile ("mine.txt").replaceWithText ("the earlier presets");
    const auto earlier = contentsOf (old);
    // All but the locked subfolder goes to "nobody". That user can rename the backup as a whole
    // but cannot delete the file in the subfolder, so an import that deleted the backup would
    // leave it half empty.
    giveToNobody (appData, old.getChildFile ("locked"));
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");

    const auto line = importAsNobody (package);
    ASSERT_EQ (line.result, (int) Result::imported) << line.text;
    // The import succeeds all the same: moving the earlier backup aside needs no right to what is
    // inside it.
    EXPECT_EQ (contentsOf (maker), content);
    EXPECT_EQ (line.previous, old.getFullPathName());
    EXPECT_EQ (contentsOf (old), original);
    const auto moved = appData.getChildFile ("Kestrune.old-2");
    EXPECT_EQ (contentsOf (moved), earlier) << "nothing of the earlier backup was deleted";
    EXPECT_TRUE (line.text.endsWith ("The local data kept by an earlier import is now in the folder \"" +
                                     moved.getFullPathName() + "\"."))
        << line.text;
}

TEST_F (LocalDataImportTest, WhatIsNoPackageIsSaidWhatItIsAndALinkToAPackageImports)
{
    const auto chosen = tempHome.home().getChildFile ("chosen.zip");
    // Each case puts something other than a file at the path, so the message has to name what is
    // there. The maker folder is compared after each one.
    kestrune::test::forEachNotAFileAt (
        chosen, kestrune::test::notAFileCases(),
        [&] (const auto& c)
        {
            const auto message = manager.describe (manager.runImport (chosen));
            EXPECT_EQ (message.title, "Invalid local data package");
            EXPECT_EQ (message.text, "The package cannot be imported: \"chosen.zip\" is " + juce::String (c.what) +
                                         ", not a file. Nothing was imported.");
            EXPECT_EQ (contentsOf (maker), original);
        });

    // A device outside the folders the tests make, as a user could choose it.
    EXPECT_EQ (manager.describe (manager.runImport (juce::File ("/dev/zero"))).text,
               "The package cannot be imported: \"zero\" is a device, not a file. Nothing was imported.");

    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");
    const auto link = tempHome.home().getChildFile ("link.zip");
    ASSERT_TRUE (package.createSymbolicLink (link, true));
    // A link is judged by what it leads to: here a file, so it imports like the package itself.
    EXPECT_EQ (manager.runImport (link).result, Result::imported);
    EXPECT_EQ (contentsOf (maker), content);
}

TEST_F (LocalDataImportTest, ALockFileThatCannotServeStopsTheImportAndIsNamed)
{
    const auto package = tempHome.home().getChildFile ("p.zip");
    makePackage (package, "P");
    const auto lock = manager.getLockFile();
    // An existing file for the link case to lead to. The link is refused as a lock file even
    // though it could be opened, unlike a link to a package, which is followed.
    const auto target = tempHome.home().getChildFile ("elsewhere");
    ASSERT_TRUE (target.create());

    kestrune::test::forEachNotAFileAt (
        lock, kestrune::test::notAFileOrLinkCases (target),
        [&] (const auto& c)
        {
            const auto report = manager.runImport (package);
            EXPECT_EQ (report.result, Result::lockFileUnusable);
            const auto message = manager.describe (report);
            EXPECT_EQ (message.title, "Local data import failed");
            EXPECT_EQ (message.text, "The lock file \"" + lock.getFullPathName() + "\" is " + juce::String (c.what) +
                                         ", not a file: please remove it. Nothing was imported.");
            EXPECT_EQ (contentsOf (maker), original);
            EXPECT_EQ (leftovers(), juce::StringArray());

            // An export says the same of it.
            const auto exported = manager.runExport (tempHome.home().getChildFile ("e.zip"));
            EXPECT_EQ (exported.result, LocalDataManager::ExportResult::lockFileUnusable);
            EXPECT_EQ (manager.describe (exported).text,
                       "The lock file \"" + lock.getFullPathName() + "\" is " + juce::String (c.what) +
                           ", not a file: please remove it. The local data package was not written.");
        });

    if (!canRunAsNobody())
        GTEST_SKIP() << "needs root, and setpriv to import as another user";

    // Another user's lock file, in folders the user may write.
    giveToNobody (appData);
    ASSERT_TRUE (lock.replaceWithText (""));
    // With mode 0600 only root can open it, so the refusal comes from the file itself and not from
    // the folder around it.
    ASSERT_EQ (::chmod (lock.getFullPathName().toRawUTF8(), 0600), 0);
    const auto line = importAsNobody (package);
    EXPECT_EQ (line.result, (int) Result::lockFileUnusable) << line.text;
    EXPECT_EQ (line.text, "The lock file \"" + lock.getFullPathName() +
                              "\" belongs to another user, and you may not open it: please remove it. Nothing was "
                              "imported.");
    EXPECT_EQ (contentsOf (maker), original);

    // Run without importAsNobody, which knows only the import: the export takes its own arguments
    // and needs no line on its input.
    ProbeProcess exporting (juce::StringArray{ "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                               KESTRUNE_LOCAL_DATA_PROBE, "--export", appData.getFullPathName(),
                                               appData.getChildFile ("e.zip").getFullPathName() });
    ASSERT_TRUE (exporting.started);
    const ProbeLine exported (exporting.readLine());
    EXPECT_EQ (exporting.finish(), 0);
    EXPECT_EQ (exported.text, "The lock file \"" + lock.getFullPathName() +
                                  "\" belongs to another user, and you may not open it: please remove it. The local "
                                  "data package was not written.");
}
} // namespace kestrune

namespace kestrune
{
TEST_F (LocalDataImportTest, NoCleanUpDeletesWhatAnotherFileSystemInAScratchFolderHolds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount file systems";

    const auto package = tempHome.home().getChildFile ("p.zip");
    makePackage (package, "P");
    // The probe binds its folders in a mount namespace of its own, so nothing stays mounted here
    // when it ends, and the outside folders can be looked at directly below.
    const kestrune::test::KeptProbeRun run (
        probe ({ "--clean-up-mounted", appData.getFullPathName(), package.getFullPathName() }));
    ASSERT_TRUE (run.started);
    if (run.status == 77)
        GTEST_SKIP() << "no file system can be mounted here";
    ASSERT_EQ (run.status, 0);

    // A scratch folder an earlier import left, then the import's own after its swap failed.
    EXPECT_EQ (run.line.result, (int) Result::swapFailed) << run.line.text;
    EXPECT_EQ (run.kept, "kept kept");
    EXPECT_TRUE (appData.getChildFile ("outside-left/kept").existsAsFile());
    EXPECT_TRUE (appData.getChildFile ("outside-failed/kept").existsAsFile());
    EXPECT_EQ (contentsOf (maker), original);
}

TEST_F (LocalDataImportTest, NoCleanUpOfALeftoverScratchFolderFollowsASubfolderSwappedForALink)
{
    // Named as the files in the swapped subfolder: a deletion led here by a path finds them.
    const auto outside = tempHome.home().getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (outside.getChildFile ("file-" + juce::String (i)).replaceWithText ("outside"));
    const auto outsideContent = contentsOf (outside);

    // The outcome depends on when the swap falls within the deletion, so it is tried 50 times,
    // each with a scratch folder of its own name.
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        // Left by an import that never ended, claimed as an import claims its own.
        const auto scratch = appData.getChildFile ("Kestrune.import-" + juce::String (round).paddedLeft ('0', 6));
        // Without the claim beside it the folder would be taken for the user's own and left alone,
        // and the deletion under test would not happen.
        ASSERT_TRUE (LocalDataRecovery::claimOf (scratch).create());
        for (const auto* name : { "a", "b", "c", "d" })
        {
            const auto sub = scratch.getChildFile (name);
            ASSERT_TRUE (sub.createDirectory());
            for (int i = 0; i < 8; ++i)
                ASSERT_TRUE (sub.getChildFile ("file-" + juce::String (i)).replaceWithText ("x"));
        }

        {
            // Declared before the lock and so destroyed after it: the swapping goes on for as long
            // as the clean-up runs.
            const LinkSwapper swapper (scratch.getChildFile ("b"), outside);
            if (!swapper.exchanges())
                GTEST_SKIP() << "the file system here exchanges no names";
            // The next change takes the lock, which removes leftover scratch folders.
            const LocalDataLock lock (manager.getLockFile());
            EXPECT_TRUE (lock.isHeld());
        }

        // What the outside files hold is the only thing checked in a round. What is left under the
        // scratch name depends on the last swap.
        ASSERT_EQ (contentsOf (outside), outsideContent);
    }

    EXPECT_EQ (contentsOf (maker), original);
}

TEST_F (LocalDataImportTest, AnImportThatEndsInTheMiddleIsPutRightByTheNextHolderOfTheLock)
{
    // stopAt counts renames from 0, so the two ways reach the same situation at different numbers:
    // the package is in place from 2 on with two renames, but from 1 on with the exchange. The
    // last flag stops after the rename instead of before it.
    const Interruption cases[] = {
        { false, 0, "two renames, before the first", false },
        { false, 1, "two renames, between them: no maker folder", false },
        { false, 2, "two renames, before the earlier backup moves", true },
        { false, 3, "two renames, with the earlier backup moved", true },
        { true, 0, "one step, before anything moved", false },
        { true, 0, "one step, the package renamed, before the exchange", false, true },
        { true, 1, "one step, after the exchange", true },
        { true, 2, "one step, with the earlier backup moved", true },
    };
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");
    const auto earlierBackup = manager.getPreviousFolder().getSiblingFile ("Kestrune.old-2");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from nothing but data and one earlier backup, as the case before it has
        // moved both.
        appData.deleteRecursively();
        ASSERT_TRUE (maker.createDirectory() && manager.getPreviousFolder().createDirectory());
        maker.getChildFile ("marker.txt").replaceWithText ("before");
        manager.getPreviousFolder().getChildFile ("earlier.txt").replaceWithText ("an earlier import's");
        const auto before = contentsOf (maker);
        const auto earlier = contentsOf (manager.getPreviousFolder());

        importStoppedAt (manager, package, c.oneStep, c.stopAt, c.afterTheRename);

        // The next change, in any process, takes the lock first.
        {
            // Taking the lock is all that is done here: the recovery runs within it and is
            // finished when the constructor returns.
            const LocalDataLock lock (manager.getLockFile());
            ASSERT_TRUE (lock.isHeld());
        }

        // Once the package has arrived the recovery finishes the import; before that it takes the
        // import back. Which of the two applies depends only on the maker folder.
        EXPECT_EQ (contentsOf (maker), c.imported ? content : before);

        if (c.imported)
        {
            // As the import's message would have said.
            EXPECT_EQ (contentsOf (manager.getPreviousFolder()), before);
            // The earlier backup is moved on even where the import stopped before doing so, since
            // "Kestrune.old" has to be free for the data just replaced.
            EXPECT_EQ (contentsOf (earlierBackup), earlier);
        }
        else
        {
            EXPECT_EQ (contentsOf (manager.getPreviousFolder()), earlier);
            EXPECT_FALSE (earlierBackup.exists());
        }

        EXPECT_EQ (leftovers(), juce::StringArray());
    }
}

TEST_F (LocalDataImportTest, AStartAfterAnImportEndedBetweenItsRenamesReadsTheUsersData)
{
    // The user's own application data folder, where a starting product looks.
    LocalDataManager user (DataFolder::applicationData());
    ASSERT_TRUE (user.getMakerFolder().createDirectory());
    ASSERT_TRUE (user.getMakerFolder()
                     .getChildFile (DataFolder::globalSettingsName)
                     .replaceWithText ("<Kestrune refreshRate=\"25\"/>"));
    const auto package = tempHome.home().getChildFile ("p.zip");
    makePackage (package, "P");

    // Ends as a killed process would, with the maker folder moved and the package not yet there.
    importStoppedAt (user, package, false, 1);
    // Makes sure of the gap: without the maker folder a start that did not recover first would
    // find no settings and print "-".
    ASSERT_FALSE (user.getMakerFolder().exists());

    // The start mode takes no lock of its own and only asks for the maker folder and reads
    // global.conf, so the recovery has to happen within those calls.
    ProbeProcess start (probe ({ "--start" }));
    ASSERT_TRUE (start.started);
    EXPECT_EQ (start.readLine(), "<Kestrune refreshRate=\"25\"/>");
    EXPECT_EQ (start.finish(), 0);
}

TEST_F (LocalDataImportTest, DataAnInterruptedImportLeftThatCannotBePutBackIsNamedOnTheBanner)
{
    const auto package = tempHome.home().getChildFile ("p.zip");
    makePackage (package, "P");
    importStoppedAt (manager, package, false, 1);
    const auto held = appData.getChildFile ("Kestrune.previous");
    ASSERT_EQ (contentsOf (held), original);

    // Nothing can be renamed in the application data folder, even by root.
    test::ImmutableFlag immutable (appData);
    if (!immutable.isSet())
        GTEST_SKIP() << "the file system here has no immutable folders (or the test is not root)";

    UnreadableSettings::Notice notice;
    // Empties the waiting notices, so that the one taken below comes from the two starts that
    // follow.
    while (UnreadableSettings::takeNotice (notice))
        continue;

    // Both starts fail to put the data back, but the second must not repeat the notice. The lock
    // can still be taken because its file exists already: the folder only refuses new, renamed and
    // deleted names.
    for (int start = 0; start < 2; ++start)
    {
        const LocalDataLock lock (manager.getLockFile());
        EXPECT_TRUE (lock.isHeld());
    }

    // Cleared before the assertions that can end the test, and needed for the data to be put back
    // further down.
    immutable.clear();

    // Said once, where the data is.
    ASSERT_TRUE (UnreadableSettings::takeNotice (notice));
    EXPECT_EQ (UnreadableSettings::noticeText (notice),
               "The local data could not be put back after an interrupted import; it is in the folder \"" +
                   held.getFullPathName() + "\".");
    EXPECT_FALSE (UnreadableSettings::takeNotice (notice));
    EXPECT_EQ (contentsOf (held), original);

    // Once it can, the next holder of the lock puts it back.
    {
        // The failed attempts kept what the recovery needs, so it succeeds as soon as renaming
        // works again.
        const LocalDataLock lock (manager.getLockFile());
        EXPECT_TRUE (lock.isHeld());
    }
    EXPECT_EQ (contentsOf (maker), original);
    EXPECT_EQ (leftovers(), juce::StringArray());
}

// After a restore the maker folder can have the inode that the held folder had. A recovery that
// went by inode numbers would then mix the two up, so the package must be known by something that
// is restored with it.
TEST_F (LocalDataImportTest, AnInterruptedImportKnowsItsPackageWhereverARestoreGaveTheInodeNumbers)
{
    struct Case
    {
        const char* what;
        bool oneStep;
        int stopAt; // the package is in the maker folder, the data in "Kestrune.previous"
    };
    const Case cases[] = {
        { "one step, after the exchange", true, 1 },
        { "two renames, after both", false, 2 },
    };
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");
    const auto held = appData.getChildFile ("Kestrune.previous");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        appData.deleteRecursively();
        ASSERT_TRUE (maker.createDirectory());
        // There is no earlier backup in this test, so after the recovery the previous folder can
        // hold only this file.
        maker.getChildFile ("data.txt").replaceWithText ("the user's");
        const auto before = contentsOf (maker);

        importStoppedAt (manager, package, c.oneStep, c.stopAt);
        ASSERT_EQ (contentsOf (held), before);
        // The config folder restored from a backup before the next start.
        restoreGivingHeldsInodeToTheMakerFolder (held);

        {
            const LocalDataLock lock (manager.getLockFile());
            ASSERT_TRUE (lock.isHeld());
        }

        EXPECT_EQ (contentsOf (maker), content);
        EXPECT_EQ (contentsOf (manager.getPreviousFolder()), before);
        EXPECT_EQ (leftovers(), juce::StringArray());
    }
}

TEST_F (LocalDataImportTest, AJournalThatTellsNoPackageFromTheDataDeletesNothingAndTheBannerNamesBothFolders)
{
    struct stat info
    {
    };
    // The device and inode are the maker folder's real ones, so the first journal below is right
    // by its own measure and still must not lead to a deletion.
    ASSERT_EQ (::lstat (maker.getFullPathName().toRawUTF8(), &info), 0);
    const struct
    {
        const char* what;
        juce::String secondLine;
        const char* held; // a folder an import's message named, where the user keeps data
    } cases[] = {
        { "an older journal, naming the maker folder by device and inode",
          juce::String ((juce::uint64) info.st_dev) + ":" + juce::String ((juce::uint64) info.st_ino),
          "Kestrune.previous" },
        { "a journal whose token no folder holds", "0123456789abcdef0123456789abcdef", "Kestrune.previous2" },
    };
    const auto journal = appData.getChildFile ("Kestrune.import-a1b2c3.swap");
    const auto movedAway = tempHome.home().getChildFile ("moved away");
    takeNotices();

    // The two cases use different held folders, as the banner names a folder only once in a
    // process.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto held = appData.getChildFile (c.held);
        ASSERT_TRUE (held.createDirectory());
        ASSERT_TRUE (held.getChildFile ("kept.txt").replaceWithText ("the user's too"));
        const auto heldBefore = contentsOf (held);
        // A journal holds two lines: the name of the folder where the data was put, and what tells
        // the package from it.
        ASSERT_TRUE (journal.replaceWithText (juce::String (c.held) + "\n" + c.secondLine + "\n"));

        // Taken twice to show that the second start neither deletes what the first one kept nor
        // repeats the notice.
        for (int start = 0; start < 2; ++start)
        {
            const LocalDataLock lock (manager.getLockFile());
            ASSERT_TRUE (lock.isHeld());
        }

        EXPECT_EQ (contentsOf (maker), original);
        EXPECT_EQ (contentsOf (held), heldBefore);
        EXPECT_FALSE (manager.getPreviousFolder().exists());
        // Said once; the journal stays until the user moves a folder away.
        EXPECT_EQ (takeNotices(), juce::StringArray ("An interrupted import left the folders \"" +
                                                     maker.getFullPathName() + "\" and \"" + held.getFullPathName() +
                                                     "\", and which of them holds your previous local data cannot "
                                                     "be told: both were kept."));
        EXPECT_TRUE (journal.existsAsFile());

        // With one of the two folders gone there is nothing left to choose between, so the next
        // start drops the journal and leaves the maker folder alone.
        ASSERT_TRUE (held.moveFileTo (movedAway));
        {
            const LocalDataLock lock (manager.getLockFile());
            ASSERT_TRUE (lock.isHeld());
        }
        EXPECT_FALSE (journal.exists());
        EXPECT_EQ (contentsOf (maker), original);
        EXPECT_EQ (contentsOf (movedAway), heldBefore);
        // Frees the name for the next case, whose held folder is moved to the same place.
        ASSERT_TRUE (movedAway.deleteRecursively());
    }
}

// When the maker folder is a link, the link is what gets moved and kept. The recovery must put
// back or keep the link itself and must never touch the files it leads to.
TEST_F (LocalDataImportTest, AMakerFolderThatIsALinkIsTheUsersDataToTheRecoveryOfAnInterruptedImport)
{
    const Interruption cases[] = {
        { false, 1, "two renames, between them: the link moved, no maker folder", false },
        { false, 2, "two renames, after both", true },
        { true, 0, "one step, the package renamed, before the exchange", false, true },
        { true, 1, "one step, after the exchange", true },
    };
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");
    // ~/.config/Kestrune -> ~/Sync/Kestrune
    const auto synced = tempHome.home().getChildFile ("Sync/Kestrune");
    ASSERT_TRUE (synced.getParentDirectory().createDirectory());
    ASSERT_TRUE (maker.moveFileTo (synced));
    // Asks for the link and its target, since a comparison of contents alone would also accept a
    // copy of the data in the link's place.
    const auto isLinkToSynced = [&synced] (const juce::File& f)
    { return f.isSymbolicLink() && f.getLinkedTarget() == synced; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The deletion does not follow links, so the synced folder keeps the data from one case to
        // the next.
        appData.deleteRecursively();
        ASSERT_TRUE (appData.createDirectory());
        ASSERT_TRUE (synced.createSymbolicLink (maker, false));

        importStoppedAt (manager, package, c.oneStep, c.stopAt, c.afterTheRename);

        {
            const LocalDataLock lock (manager.getLockFile());
            ASSERT_TRUE (lock.isHeld());
        }

        if (c.imported)
        {
            EXPECT_FALSE (maker.isSymbolicLink());
            EXPECT_EQ (contentsOf (maker), content);
            // As the import's message would have said: the link itself is kept.
            EXPECT_TRUE (isLinkToSynced (manager.getPreviousFolder()));
        }
        else
        {
            EXPECT_TRUE (isLinkToSynced (maker));
            EXPECT_FALSE (manager.getPreviousFolder().exists());
        }

        // Compared in every case, whether the import was finished or taken back: the files behind
        // the link stay where the user put them.
        EXPECT_EQ (contentsOf (synced), original);
        EXPECT_EQ (leftovers(), juce::StringArray());
    }
}
} // namespace kestrune

namespace kestrune
{
namespace
{
/** What a folder holds, at any depth, folders included: the names and bytes of a state of the
    local data, with what is new in every import (the scratch folder's ending, the package's
    token) the same in all. */
juce::String stateOf (const juce::File& folder)
{
    juce::StringArray entries;

    // The lock file is left out, as whether it exists says nothing about the state of the data.
    // Links are not entered, so nothing outside the folder counts.
    for (const auto& f :
         folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        if (f.getFileName() != "Kestrune.lock")
            entries.add (f.getRelativePathFrom (folder) + (f.isDirectory() ? "/" : " = " + f.loadFileAsString()));

    // The order in which a folder lists its files is not fixed, so without sorting two equal
    // states could give different texts.
    entries.sort (false);
    auto text = entries.joinIntoString ("\n").toStdString();
    // A name such as "Kestrune.import-a1B2c3.swap" becomes "Kestrune.import-*.swap", and a token
    // of 32 hexadecimal digits becomes "<token>". Both are new in every import, so without this no
    // two states would ever be equal.
    text = std::regex_replace (text, std::regex ("Kestrune\\.import-[A-Za-z0-9]{6}"), "Kestrune.import-*");
    text = std::regex_replace (text, std::regex ("[0-9a-f]{32}"), "<token>");
    return juce::String (text);
}

/** The lines a probe prints until it ends. */
juce::StringArray linesOf (kestrune::test::ProbeProcess& process)
{
    juce::StringArray lines;

    // Stops at the first empty line or at the end of the output. The line for no notices still
    // holds its label and a tab, so it does not end the reading.
    for (auto line = process.readLine(); line.isNotEmpty(); line = process.readLine())
        lines.add (line);

    return lines;
}
} // namespace

TEST_F (LocalDataImportTest, ARecoveryKilledAtAnyOfItsCallsEndsAsOneThatRanThrough)
{
    // The import killed (SIGKILL, in a process of its own) at each of its calls that change the
    // disk, both ways of swapping; from every state that leaves, the start's recovery killed at
    // each of its own calls, and the next start after it. Each ends as the recovery that ran
    // through from that state, which ends as the import promised.
    const auto package = tempHome.home().getChildFile ("p.zip");
    // One file beside the settings files is enough here, and it keeps down the number of calls at
    // which the import is killed.
    const auto content = makePackage (package, "P", 1);
    const auto previous = manager.getPreviousFolder();
    ASSERT_TRUE (previous.createDirectory());
    ASSERT_TRUE (previous.getChildFile ("earlier.txt").replaceWithText ("an earlier import's"));
    const auto earlier = contentsOf (previous);
    const auto pristine = tempHome.home().getChildFile ("pristine");
    // A copy of the state before any import. Every kill starts from it again, so the call numbers
    // counted once hold for each later run.
    ASSERT_TRUE (appData.copyDirectoryTo (pristine));
    const auto reset = [&] { ASSERT_TRUE (appData.deleteRecursively() && pristine.copyDirectoryTo (appData)); };
    // The states reached: the data still in place, and the package in place.
    bool dataInPlace = false, packageInPlace = false;
    // Both ways begin alike: a state already tried (the call before changed nothing on the disk,
    // or the other way left it too) ends the same.
    std::set<juce::String> states;

    for (const juce::String way : { "one-step", "two-renames" })
    {
        SCOPED_TRACE (way);
        reset();
        // Killed at call 0 means never: this run lives and lists its calls in order, which gives
        // the numbers for the kills below.
        ProbeProcess counting (
            probe ({ "--import-killed-at", "0", way, appData.getFullPathName(), package.getFullPathName() }));
        const auto calls = linesOf (counting);
        ASSERT_EQ (counting.finish(), 0);
        // From the first name of the import's own (its scratch folder's claim) on: before it, the
        // import left nothing. The unpacking's states are alike (a claimed scratch folder holding
        // part of the package): the first file begun stands for the rest, up to the mark.
        const auto firstOf = [&calls] (const juce::String& name)
        {
            // Gives the number of calls when no line holds the name, which the assertion on mark
            // catches.
            int i = 0;
            while (i < calls.size() && !calls[i].contains (name))
                ++i;
            return i;
        };
        const int first = firstOf ("/Kestrune.import-"), mark = firstOf ("/.Kestrune.import-mark");
        ASSERT_LT (mark, calls.size()) << calls.joinIntoString ("\n");
        // A call line is a word, a space and a path. The path of the claim without its ".scratch"
        // ending is the scratch folder's own path.
        const auto scratch =
            calls[first].fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (".scratch", false, false);
        const int unpacked = firstOf (scratch + "/");

        // Calls are numbered from 1 and the list from 0, so a kill at killAt happens at
        // calls[killAt - 1], with calls[killAt - 2] the last one made. If the claim is at index 3,
        // the first kill is at 5, just after it. The notices line ends the loop, as it is no call.
        for (int killAt = first + 2; killAt <= calls.size() && !calls[killAt - 1].startsWith ("notices\t"); ++killAt)
        {
            // After a call that changed nothing the disk is as it was before it: that kill was made.
            const int made = killAt - 2;
            // Of the unpacking only the first call inside the scratch folder is tried; the calls
            // after it are passed over until the mark is made.
            if (!test::KillAtCall::changesTheDisk (calls[made].toStdString()) || (unpacked < made && made < mark))
                continue;

            SCOPED_TRACE ("the import killed at its call " + juce::String (killAt) + ", " + calls[killAt - 1]);
            reset();
            ProbeProcess import (probe ({ "--import-killed-at", juce::String (killAt), way, appData.getFullPathName(),
                                          package.getFullPathName() }));
            linesOf (import);
            // The probe has to have died by the signal. An ordinary exit would mean that the call
            // numbers have shifted and that this state is not the one meant.
            ASSERT_EQ (import.finish(), -1) << "killed";

            // insert tells whether the state is new. A known one needs no second recovery, which
            // would itself be killed at each of its calls.
            if (!states.insert (stateOf (appData)).second)
                continue;

            ProbeProcess recovering (probe ({ "--recovery-killed-at-each-call", appData.getFullPathName() }));
            const auto lines = linesOf (recovering);
            ASSERT_EQ (recovering.finish(), 0);
            ASSERT_GE (lines.size(), 2);
            // The probe prints two lines for the run through, its notices and the tree it left,
            // and then two such lines for each kill.
            ASSERT_TRUE (lines[1].startsWith ("through\t")) << lines.joinIntoString ("\n");
            EXPECT_EQ (lines[0], "notices\t") << "nothing to tell of an import of ours";
            const auto through = lines[1].fromFirstOccurrenceOf ("\t", false, false);

            // Goes through the pairs: the notices of the start after the kill, and then the line
            // with the call and the tree, which must equal the tree of the run through.
            for (int i = 2; i + 1 < lines.size(); i += 2)
            {
                // Split at the tabs, the parts are the word "after", the number and name of the
                // call, and the tree.
                const auto after = juce::StringArray::fromTokens (lines[i + 1], "\t", {});
                SCOPED_TRACE ("the recovery killed at its call " + after[1]);
                EXPECT_EQ (lines[i], lines[0]);
                EXPECT_EQ (after[2], through);
            }

            // What the run through left, as the import promised: no journal, claim, scratch
            // folder, mark or held folder, and the package in place only once it was exchanged.
            EXPECT_EQ (leftovers(), juce::StringArray());
            EXPECT_FALSE (maker.getChildFile (".Kestrune.import-mark").exists());

            // The package being in place decides what the rest must look like: the import
            // completed with both backups moved on, or everything as it was before it.
            if (contentsOf (maker) == content)
            {
                packageInPlace = true;
                EXPECT_EQ (contentsOf (previous), original);
                EXPECT_EQ (contentsOf (appData.getChildFile ("Kestrune.old-2")), earlier);
            }
            else
            {
                dataInPlace = true;
                EXPECT_EQ (contentsOf (maker), original);
                EXPECT_EQ (contentsOf (previous), earlier);
            }
        }
    }

    EXPECT_TRUE (dataInPlace && packageInPlace) << "kills before the swap and after it";
}
} // namespace kestrune

namespace kestrune
{
TEST_F (LocalDataImportTest, OnlyScratchFoldersAnImportOfOursClaimedAreDeleted)
{
    // The user's own folders, named as a scratch folder is.
    const juce::File theirs[] = { appData.getChildFile ("Kestrune.import-backup"),
                                  appData.getChildFile ("Kestrune.import-a1B2c3") };

    // Both names have the six characters of a scratch folder's ending, so the name alone cannot
    // tell them from an import's own. The missing claim is what protects them.
    for (const auto& folder : theirs)
    {
        ASSERT_TRUE (folder.getChildFile ("presets").createDirectory());
        ASSERT_TRUE (folder.getChildFile ("global.conf").replaceWithText ("<Kestrune kept=\"1\"/>"));
        ASSERT_TRUE (folder.getChildFile ("presets/mine.txt").replaceWithText ("the user's"));
    }

    const auto kept = contentsOf (theirs[0]);
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");

    {
        // The lock is taken once by itself and once by the import below, as either of them could
        // clear away folders it takes for leftovers.
        const LocalDataLock lock (manager.getLockFile());
        ASSERT_TRUE (lock.isHeld());
    }
    ASSERT_EQ (manager.runImport (package).result, Result::imported);

    for (const auto& folder : theirs)
        EXPECT_EQ (contentsOf (folder), kept) << folder.getFileName();

    EXPECT_EQ (contentsOf (maker), content);
    // The user's two folders are still found by their names, so finding a folder does not mean
    // that it may be deleted.
    EXPECT_EQ (manager.findScratchFolders().size(), 2);

    // An older build claimed nothing: a package it left under its scratch name, beside the
    // journal that names it by its mark, is known by that mark.
    const juce::String token = "0123456789abcdef0123456789abcdef";
    const auto older = appData.getChildFile ("Kestrune.import-Old123");
    ASSERT_TRUE (older.getChildFile ("global.conf").create());
    ASSERT_TRUE (older.getChildFile (".Kestrune.import-mark").replaceWithText (token));
    // The journal and the mark inside the folder hold the same token, and that match stands in for
    // the claim. The folder's name alone would not do, as the two folders above show.
    ASSERT_TRUE (LocalDataRecovery::journalOf (older).replaceWithText ("Kestrune.previous\n" + token + "\n"));
    {
        const LocalDataLock lock (manager.getLockFile());
        ASSERT_TRUE (lock.isHeld());
    }
    EXPECT_FALSE (localdata::pathExists (older));
    EXPECT_FALSE (localdata::pathExists (LocalDataRecovery::journalOf (older)));
    EXPECT_FALSE (localdata::pathExists (LocalDataRecovery::claimOf (older)));
    // The two folders of the user are still there after a clean-up that did delete a third one
    // beside them.
    EXPECT_EQ (manager.findScratchFolders().size(), 2);
}

TEST_F (LocalDataImportTest, AJournalThatDoesNotReadLeavesEveryFolderAnImportMayHaveLeftAndNamesIt)
{
    const auto journal = appData.getChildFile ("Kestrune.import-a1b2c3.swap");
    // What a link in the journal's place leads to: never read, never removed.
    const auto elsewhere = tempHome.home().getChildFile ("elsewhere.swap");
    ASSERT_TRUE (elsewhere.replaceWithText ("Kestrune.previous\n0123456789abcdef0123456789abcdef\n"));
    const auto linked = elsewhere.loadFileAsString();
    const auto movedAway = tempHome.home().getChildFile ("moved away");
    int number = 2;
    takeNotices();

    // Each case its own folder: the banner names a folder once a process.
    const auto check = [&] (bool isFile)
    {
        // The number rises with each call, giving "Kestrune.previous2", then "Kestrune.previous3"
        // and so on.
        const auto held = appData.getChildFile ("Kestrune.previous" + juce::String (number++));
        ASSERT_TRUE (held.createDirectory());
        ASSERT_TRUE (held.getChildFile ("data.txt").replaceWithText ("the user's"));

        for (int start = 0; start < 2; ++start)
        {
            const LocalDataLock lock (manager.getLockFile());
            ASSERT_TRUE (lock.isHeld());
        }

        EXPECT_EQ (held.getChildFile ("data.txt").loadFileAsString(), "the user's");
        EXPECT_EQ (contentsOf (maker), original);
        EXPECT_EQ (takeNotices(),
                   juce::StringArray ("An interrupted import left the folder \"" + held.getFullPathName() +
                                      "\", and its record \"" + journal.getFileName() +
                                      "\" cannot be read: the folder was kept, and may hold your previous local "
                                      "data."));

        // Once no such folder is left, a journal of ours goes; anything else stays.
        ASSERT_TRUE (held.moveFileTo (movedAway));
        {
            const LocalDataLock lock (manager.getLockFile());
            ASSERT_TRUE (lock.isHeld());
        }
        // A regular file under the journal's name is removed once no held folder is left. A link,
        // a folder or anything else there stays, as no import makes such a thing.
        EXPECT_EQ (localdata::pathExists (journal), !isFile);
        EXPECT_EQ (takeNotices(), juce::StringArray());
        EXPECT_EQ (movedAway.getChildFile ("data.txt").loadFileAsString(), "the user's");
        ASSERT_TRUE (movedAway.deleteRecursively());
    };

    // An empty journal, one with other text, one cut off within the folder's name, and one with a
    // tab where the line should end.
    for (const char* text : { "", "garbage\n", "Kestrune.prev", "Kestrune.previous\t1\n" })
    {
        SCOPED_TRACE ("\"" + juce::String (text) + "\"");
        ASSERT_TRUE (journal.replaceWithText (text));
        check (true);
    }

    // The link among these leads to a journal that would read well. Were it followed, the folder
    // named in it would be acted on, so it has to count as unreadable too.
    kestrune::test::forEachNotAFileAt (journal, kestrune::test::notAFileOrLinkCases (elsewhere),
                                       [&] (const auto&) { check (false); });

    // The link's target still has its content, so neither reading nor removing went through the
    // link.
    EXPECT_EQ (elsewhere.loadFileAsString(), linked);
}

TEST_F (LocalDataImportTest, TwoJournalsARestoreBroughtBackSettleInOneStartWithoutABanner)
{
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");
    // Ended after its exchange: the package in place, the data in "Kestrune.previous".
    importStoppedAt (manager, package, true, 1);
    // Makes sure that the stopped import left its own journal, so that two are there once the
    // earlier one is added.
    const auto journals = appData.findChildFiles (juce::File::findFiles, false, "*.swap");
    ASSERT_EQ (journals.size(), 1);

    // An earlier import's journal naming the same folder (it too kept its data there before it
    // was moved on), brought back by a restore: it sorts first, so it is looked at first.
    const auto earlierJournal = appData.getChildFile ("Kestrune.import-000000.swap");
    // The token in this journal is in no folder, so taken alone it could not be settled and would
    // bring up the banner. The other journal can settle the same held folder, so nothing may be
    // announced before both have been looked at.
    ASSERT_TRUE (earlierJournal.replaceWithText ("Kestrune.previous\nfedcba9876543210fedcba9876543210\n"));
    takeNotices();

    {
        const LocalDataLock lock (manager.getLockFile());
        ASSERT_TRUE (lock.isHeld());
    }

    EXPECT_EQ (takeNotices(), juce::StringArray());
    EXPECT_EQ (contentsOf (maker), content);
    // The data went from the held folder to its usual backup name, as after an import that ran to
    // its end, although the first journal could not say which folder held it.
    EXPECT_EQ (contentsOf (manager.getPreviousFolder()), original);
    EXPECT_FALSE (earlierJournal.exists());
    EXPECT_EQ (leftovers(), juce::StringArray());
}
} // namespace kestrune
