/*
 * Exports, imports and deletes a folder of local data inside a temporary home, then compares what
 * is on disk with snapshots taken by contentsOf(), mostly against the fixture's "original". The
 * manager is called directly where the test's own process will do. Cases that need another user, a
 * mount or a full disk run a probe process instead, which prints its outcome as lines that the
 * test reads before it collects the exit status. A report usually passes through describe(), so
 * the wording shown to the user is checked along with the files. Tests that lack root, a tool or a
 * file system feature skip themselves.
 */
#include "LocalDataTestSupport.h"

#include "framework/files/LocalDataRecovery.h"
#include "framework/overlays/LocalDataManager.h"
#include "support/FakePlatform.h"
#include "support/ProbeProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
using kestrune::test::contentsOf;
using kestrune::test::probe;
using kestrune::test::ProbeLine;
using kestrune::test::ProbeProcess;
using kestrune::test::RawZip;

// Adds nothing to the shared fixture, but gives the suite its name and the parameterised race
// suite below a base to derive from.
class LocalDataManagerTest : public kestrune::test::LocalDataFixture
{
};
} // namespace

TEST_F (LocalDataManagerTest, ExportThenImportRestoresTheFolderByteForByte)
{
    const auto package = tempHome.home().getChildFile ("local.zip");
    ASSERT_EQ (manager.exportPackage (package), LocalDataManager::ExportResult::exported);

    juce::ZipFile zip (package);
    juce::StringArray names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add (zip.getEntry (i)->filename);
    // Sorting makes the comparison independent of the order in the package. It respects case, so
    // "KSN" comes before "global.conf", as 'K' has a lower code than 'g'.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "KSN PLX Brellix.conf", "global.conf", "presets/.hidden" }));

    // One file is changed and one added, so the import has to put back old contents and also drop
    // a file that the package does not hold. Merging the package into the folder would leave
    // "stray.txt" and fail.
    maker.getChildFile ("global.conf").replaceWithText ("changed");
    maker.getChildFile ("stray.txt").replaceWithText ("stray");
    const auto beforeImport = contentsOf (maker);

    ASSERT_EQ (manager.importPackage (package), LocalDataManager::ImportResult::imported);
    EXPECT_EQ (contentsOf (maker), original);
    // The replaced data is kept whole, with the changed "global.conf" and the stray file.
    EXPECT_EQ (contentsOf (manager.getPreviousFolder()), beforeImport);
    EXPECT_TRUE (manager.findScratchFolders().isEmpty());
}

/** Another of the maker's products keeps recreating the maker folder and writing into it while
    imports run: with the one-step exchange and with the checked renames. */
class LocalDataManagerRaceTest : public LocalDataManagerTest, public ::testing::WithParamInterface<bool>
{
};

// The parameter goes into manager.exchangeInOneStep, so the same race runs once for each way of
// swapping the folders.
INSTANTIATE_TEST_SUITE_P (Swap, LocalDataManagerRaceTest, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "OneStep" : "TwoRenames"; });

// Each round puts a fresh marker file into the maker folder and imports over it while the writer
// thread interferes. Whatever the result, the marker must be in the place that the result points
// to: still in the maker folder after swapFailed, otherwise in the folder returned through
// "previous".
TEST_P (LocalDataManagerRaceTest, NoImportLosesThePreviousDataOrSaysWrongWhereItIs)
{
    const auto package = tempHome.home().getChildFile ("local.zip");
    ASSERT_EQ (manager.exportPackage (package), LocalDataManager::ExportResult::exported);
    manager.exchangeInOneStep = GetParam();

    std::atomic<bool> done{ false };
    std::thread writer (
        [&]
        {
            // Plain system calls: the folder may vanish at any moment under them.
            const auto folder = maker.getFullPathName().toStdString();
            const auto file = folder + "/racer.conf";

            while (!done.load())
            {
                ::mkdir (folder.c_str(), 0700);

                // The folder can be moved away between mkdir and fopen. The open then fails, and
                // the loop simply tries again.
                if (auto* f = std::fopen (file.c_str(), "w"))
                    std::fclose (f);
            }
        });

    int oldMarker = -1; // the marker "Kestrune.old" holds
    // Counts both kinds of failed swap. They are allowed with the two renames, but not with the
    // one-step exchange.
    int failures = 0;

    for (int i = 0; i < 300; ++i)
    {
        // The number makes the marker unique to its round, so a file left by an earlier import
        // cannot satisfy the checks.
        const auto marker = "marker-" + juce::String (i);
        // A failed swap may have left no maker folder, and the marker needs one to be written
        // into.
        maker.createDirectory();
        ASSERT_TRUE (maker.getChildFile (marker).replaceWithText (marker));

        juce::File previous;
        const auto result = manager.importPackage (package, &previous);
        SCOPED_TRACE (marker + " " + juce::String ((int) result));

        // With this result nothing was moved, so the marker is looked for where it was written.
        // All other results go to the else branch and have to name a folder, even those that mean
        // failure.
        if (result == LocalDataManager::ImportResult::swapFailed)
        {
            ++failures;
            EXPECT_TRUE (maker.getChildFile (marker).existsAsFile());
        }
        else
        {
            // A default File means that no place was reported. The test stops here, because
            // looking for the marker below it would say nothing.
            ASSERT_NE (previous, juce::File());
            EXPECT_TRUE (previous.getChildFile (marker).existsAsFile());
        }

        if (result == LocalDataManager::ImportResult::imported)
        {
            // Only this file is compared, not the whole folder, because the writer may already
            // have added "racer.conf" to the imported data.
            EXPECT_EQ (maker.getChildFile ("global.conf").loadFileAsString(), original["global.conf"]);

            // An import may report another folder than the usual one. The usual folder then still
            // holds the older marker, so oldMarker must not move on.
            if (previous == manager.getPreviousFolder())
                oldMarker = i;
        }
        else if (result == LocalDataManager::ImportResult::swapFailedMoved)
        {
            ++failures;
        }

        // An earlier import's previous data is replaced only by a complete import.
        if (oldMarker >= 0)
        {
            // For example, if round 7 put its data in the usual folder and round 8 fails to swap,
            // "marker-7" must still be there after round 8.
            EXPECT_TRUE (
                manager.getPreviousFolder().getChildFile ("marker-" + juce::String (oldMarker)).existsAsFile());
        }

        // Exchanged in one step, nothing can come between.
        if (GetParam())
        {
            EXPECT_EQ (failures, 0);
        }
    }

    // The flag has to be set before the join, since the writer loops until it sees it. The join
    // has to come before the end of the test, because the thread uses local variables by
    // reference.
    done = true;
    writer.join();
}

// Every package also holds a valid "global.conf", so a refusal can only come from what the case
// adds. After each one the maker folder must be unchanged, with no scratch folder and no previous
// folder, which shows that the refusal came before the swap.
TEST_F (LocalDataManagerTest, HostilePackagesAreRefusedBeforeAnythingIsWritten)
{
    const auto outside = tempHome.home().getChildFile ("x");
    const struct
    {
        const char* what;
        // Adds the bad entry or entries. Mode 0120777 marks an entry as a symbolic link, whose
        // data is the link's target. The name with a NUL is given the length 16 (11 letters, the
        // NUL and 4 more), since a plain C string would end after "global.conf" and look harmless.
        std::function<void (RawZip&)> build;
    } cases[] = {
        { "climbing name", [] (RawZip& z) { z.add ("../x", "evil"); } },
        { "deeper climbing name", [] (RawZip& z) { z.add ("presets/../../x", "evil"); } },
        { "absolute name", [] (RawZip& z) { z.add ("/etc/x", "evil"); } },
        { "a name JUCE takes for one at home", [] (RawZip& z) { z.add ("~/x", "evil"); } },
        { "backslash", [] (RawZip& z) { z.add ("..\\x", "evil"); } },
        { "NUL in the name", [] (RawZip& z) { z.add (std::string ("global.conf\0../x", 16), "evil"); } },
        { "link to a file", [] (RawZip& z) { z.add ("hostname", "/etc/hostname", 0120777); } },
        { "link to a folder", [] (RawZip& z) { z.add ("etc", "/etc", 0120777); } },
        { "too many entries",
          [] (RawZip& z)
          {
              // The loop includes maxEntries itself, so it adds maxEntries + 1 entries, and
              // "global.conf" makes one more.
              for (int i = 0; i <= LocalDataManager::maxEntries; ++i)
                  z.add ("f" + std::to_string (i), "");
          } },
        { "too much data",
          [] (RawZip& z) { z.add ("big", "small", 0100644, LocalDataManager::maxUnpackedBytes + 1); } },
    };

    for (const auto& c : cases)
    {
        RawZip zip;
        zip.add ("global.conf", "<Kestrune/>");
        c.build (zip);
        const auto package = tempHome.home().getChildFile ("hostile.zip");
        zip.writeTo (package);

        // The reason is fetched on its own first, so that the message of the real import can be
        // searched for the same words. An empty reason would mean that the package was accepted.
        const auto reason = LocalDataManager::checkPackageEntries (package);
        EXPECT_FALSE (reason.isEmpty()) << c.what;
        const auto report = manager.runImport (package);
        EXPECT_EQ (report.result, LocalDataManager::ImportResult::refusedPackage) << c.what;
        // The box says which entry and why.
        EXPECT_TRUE (manager.describe (report).text.contains (reason)) << c.what;
        EXPECT_EQ (contentsOf (maker), original) << c.what;
        EXPECT_FALSE (outside.exists()) << c.what;
        EXPECT_TRUE (manager.findScratchFolders().isEmpty()) << c.what;
        EXPECT_FALSE (manager.getPreviousFolder().exists()) << c.what;
    }
}

// Unlike a refused package, these are files that hold no usable local data at all. The import
// answers invalidPackage and leaves the maker folder alone.
TEST_F (LocalDataManagerTest, APackageWithoutATopLevelGlobalConfIsInvalid)
{
    const auto package = tempHome.home().getChildFile ("p.zip");
    // In turn: a "global.conf" one folder too deep, a "global.conf" that is itself a folder, a
    // file that is no zip, and an empty file. All write to the same path, so the last one is still
    // in place for the stale folder check after the loop.
    const std::function<void()> writers[] = {
        [&]
        {
            RawZip z;
            z.add ("Kestrune/global.conf", "<Kestrune/>");
            z.writeTo (package);
        },
        [&]
        {
            RawZip z;
            // The slash and the mode 040755 make this entry a folder, so the right name is present
            // at the top level but is not a file.
            z.add ("global.conf/", "", 040755);
            z.add ("global.conf/a", "a");
            z.writeTo (package);
        },
        [&] { package.replaceWithText ("this is no zip file"); },
        [&] { package.replaceWithText (""); },
    };
    for (const auto& write : writers)
    {
        write();
        EXPECT_EQ (manager.importPackage (package), LocalDataManager::ImportResult::invalidPackage);
        EXPECT_EQ (contentsOf (maker), original);
    }

    // A scratch folder left behind by an import that never ended (claimed, as every import
    // claims its own) cannot lend its "global.conf", and is removed by the next import.
    const auto stale = appData.getChildFile ("Kestrune.import-stale");
    ASSERT_TRUE (stale.getChildFile ("global.conf").create());
    ASSERT_TRUE (LocalDataRecovery::claimOf (stale).create());
    // The package is still the empty one from the last writer. If the stale folder were taken for
    // the unpacked package, its "global.conf" would make this import look valid.
    EXPECT_EQ (manager.importPackage (package), LocalDataManager::ImportResult::invalidPackage);
    EXPECT_TRUE (manager.findScratchFolders().isEmpty());
    EXPECT_FALSE (LocalDataRecovery::claimOf (stale).exists());
}

// The package is written into the very folder being exported, over an older file of the same name,
// which is the case where an export could pack itself.
TEST_F (LocalDataManagerTest, ExportSkipsLinksNeverHoldsItselfAndReportsFailure)
{
    ASSERT_TRUE (juce::File ("/etc/hostname").createSymbolicLink (maker.getChildFile ("link"), true));
    const auto inside = maker.getChildFile ("backup.zip");
    inside.replaceWithText ("an older package");

    ASSERT_EQ (manager.exportPackage (inside), LocalDataManager::ExportResult::exported);
    juce::ZipFile zip (inside);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        EXPECT_NE (zip.getEntry (i)->filename, "link");
        EXPECT_NE (zip.getEntry (i)->filename, "backup.zip");
    }
    // Exactly the three original files. The link and "backup.zip" would have made it five.
    EXPECT_EQ (zip.getNumEntries(), 3);

    // The parent folder does not exist, so the package cannot be created, and the failed export
    // must not leave one behind.
    const auto unwritable = tempHome.home().getChildFile ("missing-folder/p.zip");
    EXPECT_EQ (manager.exportPackage (unwritable), LocalDataManager::ExportResult::writeFailed);
    EXPECT_FALSE (unwritable.exists());

    // The other files are still there: a missing "global.conf" alone is enough for the export to
    // find no local data.
    maker.getChildFile ("global.conf").deleteFile();
    EXPECT_EQ (manager.exportPackage (tempHome.home().getChildFile ("q.zip")),
               LocalDataManager::ExportResult::noLocalData);
}

TEST_F (LocalDataManagerTest, ADeletionReachesAnyDepthAndNeverFollowsALink)
{
    // A tree deeper than a path may be long: only descriptors reach its bottom.
    const std::string level (100, 'd');
    int fd = ::open (maker.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    // Fifty names of 100 characters with their slashes come to 5050, more than the 4096 that Linux
    // allows for a path. Each level is therefore made and opened relative to its parent's
    // descriptor. A failed open ends the loop with a negative fd, which the check after it
    // catches.
    for (int depth = 0; depth < 50 && fd >= 0; ++depth)
    {
        ASSERT_EQ (::mkdirat (fd, level.c_str(), 0755), 0);
        // The child is opened before the parent is closed, as it can only be reached through the
        // parent. Just one level stays open from step to step.
        const int child = ::openat (fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close (fd);
        fd = child;
    }
    ASSERT_GE (fd, 0);
    const int bottom = ::openat (fd, "bottom", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE (bottom, 0);
    ::close (bottom);
    ::close (fd);

    // A socket, which JUCE takes for a folder, and links to what is not the user's local data.
    const int server = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto socketPath = maker.getChildFile ("presets/socket").getFullPathName().toStdString();
    // Strictly less, so that strcpy has room for the terminating zero.
    ASSERT_LT (socketPath.size(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socketPath.c_str());
    ASSERT_EQ (::bind (server, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    const auto outside = tempHome.home().getChildFile ("outside");
    ASSERT_TRUE (outside.getChildFile ("keep").create());
    // Both links point at "keep" or its folder. A deletion that followed either one would remove
    // "keep", which is checked at the end.
    ASSERT_TRUE (outside.createSymbolicLink (maker.getChildFile ("linked-folder"), true));
    ASSERT_TRUE (outside.getChildFile ("keep").createSymbolicLink (maker.getChildFile ("linked-file"), true));

    const auto report = manager.runDeletion();
    ::close (server);
    EXPECT_TRUE (report.complete()) << report.kept.joinIntoString ("\n");
    const auto message = manager.describe (report);
    EXPECT_EQ (message.title, "Local data deleted");
    EXPECT_EQ (message.text, "Local data has been deleted.");
    EXPECT_FALSE (juce::File (maker).exists());
    EXPECT_TRUE (outside.getChildFile ("keep").existsAsFile());
}

TEST_F (LocalDataManagerTest, WhatCannotBeDeletedIsNamedAndTheRestGoes)
{
    // An immutable file cannot be deleted even by root, where the file system has the flag.
    const auto stuck = maker.getChildFile ("presets/stuck.txt");
    ASSERT_TRUE (stuck.replaceWithText ("stuck"));
    test::ImmutableFlag immutable (stuck);
    if (!immutable.isSet())
        GTEST_SKIP() << "the file system here has no immutable files (or the test is not root)";

    const auto report = manager.runDeletion();
    // The flag is dropped right after the run, before any check, because the file cannot be
    // removed while it is set.
    immutable.clear();

    const auto message = manager.describe (report);
    EXPECT_EQ (message.title, "Local data not completely deleted");
    EXPECT_EQ (message.text, "Some of the local data could not be deleted and is still in the folder \"" +
                                 maker.getFullPathName() +
                                 "\":\n\"presets/stuck.txt\" (you may not delete it)\n\nThe rest of the local data "
                                 "was deleted.");
    // "presets" survives only because it still holds the stuck file. The hidden file beside it and
    // everything else is gone.
    EXPECT_EQ (contentsOf (maker), (std::map<juce::String, juce::String>{ { "presets/stuck.txt", "stuck" } }));
}

// Root is not held back by file permissions, so the export and the deletion run in a probe as user
// 65534. The ownership set up here decides which entries each of them has to name.
TEST_F (LocalDataManagerTest, AsAUserWhoMayNotReadAllOfItTheBoxesNameWhat)
{
    const juce::File setpriv ("/usr/bin/setpriv");
    if (::geteuid() != 0 || !setpriv.existsAsFile())
        GTEST_SKIP() << "needs root, and setpriv to export and delete as another user";

    // The user's own data, with a file and folders the user may not read or change.
    for (const auto& [name, text] : { std::pair ("presets/secret.txt", "root's"), std::pair ("other/x", "root's"),
                                      std::pair ("locked/y", "the user's") })
        ASSERT_TRUE (maker.getChildFile (name).create() && maker.getChildFile (name).replaceWithText (text));
    // Created here so that it can be handed to the other user below, who has to be able to use it.
    ASSERT_TRUE (manager.getLockFile().create());
    // Returns nothing because gtest's ASSERT macros need a void function. A failure in here leaves
    // the lambda, not the whole test.
    const auto own = [] (const juce::File& file, int mode, uid_t user)
    {
        ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), user, user), 0) << file.getFullPathName();
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
    };
    const uid_t nobody = 65534;
    own (tempHome.home(), 0755, 0);
    for (const auto& file :
         { appData, maker, manager.getLockFile(), maker.getChildFile ("global.conf"),
           maker.getChildFile ("KSN PLX Brellix.conf"), maker.getChildFile ("presets"),
           maker.getChildFile ("presets/.hidden"), maker.getChildFile ("locked"), maker.getChildFile ("locked/y") })
        own (file, file.isDirectory() ? 0755 : 0644, nobody);
    // The user cannot read this file but owns the folder around it. Deleting needs rights on the
    // folder and not on the file, so the export names it while the deletion removes it.
    own (maker.getChildFile ("presets/secret.txt"), 0600, 0);
    // The other way round: the file inside can be read, but its folder belongs to root and cannot
    // be changed by the user, so the deletion has to name the file.
    own (maker.getChildFile ("other"), 0755, 0);
    own (maker.getChildFile ("other/x"), 0644, 0);

    // Runs the probe with the other user and group, and without root's extra groups, which might
    // still grant access. The line is read first and the exit status collected afterwards.
    const auto asNobody = [&] (std::initializer_list<juce::String> arguments)
    {
        juce::StringArray argv{ setpriv.getFullPathName(), "--reuid=65534", "--regid=65534", "--clear-groups",
                                KESTRUNE_LOCAL_DATA_PROBE };
        for (const auto& a : arguments)
            argv.add (a);
        ProbeProcess process (argv);
        EXPECT_TRUE (process.started);
        const ProbeLine line (process.readLine());
        EXPECT_EQ (process.finish(), 0);
        return line;
    };

    const auto exported =
        asNobody ({ "--export", appData.getFullPathName(), appData.getChildFile ("p.zip").getFullPathName() });
    EXPECT_EQ (exported.title, "Local data export failed");
    EXPECT_EQ (exported.text, "\"presets/secret.txt\" in the local data could not be read. The local data "
                              "package was not written.");
    EXPECT_FALSE (appData.getChildFile ("p.zip").exists());

    // Closed only after the export, so that "secret.txt" was the one thing the export could not
    // read. With mode 0 even the owner cannot list the folder.
    own (maker.getChildFile ("locked"), 0, nobody);
    const auto deleted = asNobody ({ "--delete", appData.getFullPathName() });
    EXPECT_EQ (deleted.title, "Local data not completely deleted");
    // The probe prints its message on a single line, with "|" in place of each line break.
    EXPECT_EQ (deleted.text, "Some of the local data could not be deleted and is still in the folder \"" +
                                 maker.getFullPathName() +
                                 "\":|\"locked\" (you may not open it)|\"other/x\" (you may not delete it)||The rest "
                                 "of the local data was deleted.");
    // The test itself runs as root, so it can look into "locked" in spite of its mode.
    EXPECT_EQ (contentsOf (maker),
               (std::map<juce::String, juce::String>{ { "locked/y", "the user's" }, { "other/x", "root's" } }))
        << "the rest is gone";
    own (maker.getChildFile ("locked"), 0755, nobody);
}

// Runs once with file systems mounted inside the maker folder and once with one mounted on the
// folder itself. What is mounted must be kept in both cases. Only in the first is there a rest
// that can be deleted.
TEST_F (LocalDataManagerTest, ADeletionNeverEntersAnotherFileSystem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount file systems";

    for (const juce::String where : { "inside", "whole" })
    {
        SCOPED_TRACE (where);
        // Builds the local data anew, since the first round deletes it.
        SetUp();
        const kestrune::test::KeptProbeRun run (probe ({ "--mounted", where, appData.getFullPathName() }));
        ASSERT_TRUE (run.started);
        const auto& line = run.line;
        const auto& kept = run.kept;
        // The probe exits with 77 when it cannot mount, and its output then says nothing about the
        // deletion. The status is therefore judged before the text.
        if (run.status == 77)
            GTEST_SKIP() << "no file system can be mounted here";
        ASSERT_EQ (run.status, 0);

        if (where == "inside")
        {
            EXPECT_EQ (line.title, "Local data not completely deleted");
            EXPECT_TRUE (line.text.contains ("|\"bound\" (another file system is mounted there)|\"mounted\" "
                                             "(another file system is mounted there)||The rest of the local data was "
                                             "deleted."))
                << line.text;
            EXPECT_EQ (kept, "kept kept");
            // Outside the probe's own mounts the rest is gone.
            EXPECT_FALSE (maker.getChildFile ("global.conf").exists());
        }
        else
        {
            EXPECT_EQ (line.title, "Local data not deleted");
            // The mount covers the folder itself, so nothing could be deleted and the title
            // differs from that of a partial deletion.
            EXPECT_EQ (line.text, "The local data could not be deleted:|\"" + maker.getFullPathName() +
                                      "\" (another file system is mounted there)||Nothing was deleted.");
            EXPECT_EQ (kept, "kept ");
        }
    }
}

// An export that meets a changing file has to give up without touching the package already at the
// target path.
TEST_F (LocalDataManagerTest, AFileThatChangesWhileItIsReadIsNamedAndNothingIsWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to bind a file whose bytes are not what its size says";

    const auto package = tempHome.home().getChildFile ("p.zip");
    ASSERT_TRUE (package.replaceWithText ("an older package"));
    ProbeProcess process (probe ({ "--export-changing", appData.getFullPathName(), package.getFullPathName() }));
    ASSERT_TRUE (process.started);
    const ProbeLine line (process.readLine());
    const int status = process.finish();
    if (status == 77)
        GTEST_SKIP() << "no file can be bound here";

    ASSERT_EQ (status, 0);
    // The probe prints the result as a number, hence the cast.
    EXPECT_EQ (line.result, (int) LocalDataManager::ExportResult::changedFile);
    EXPECT_EQ (line.text, "The file \"presets/changing\" in the local data changed while it was read. The local data "
                          "package was not written. The existing file was left as it was. Please try again.");
    EXPECT_EQ (package.loadFileAsString(), "an older package");
}

TEST_F (LocalDataManagerTest, AnExportToANearlyFullDiskLeavesTheOlderPackage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";

    // A disk with the package's whole pages free, and a package a hundred bytes longer: the
    // last write is cut short, and none fails.
    const auto pad = maker.getChildFile ("presets/pad.txt");
    const auto sizing = tempHome.home().getChildFile ("sizing.zip");
    // Sets the length of the padding file and exports for real, so the size includes all that the
    // package adds around the data.
    const auto packageSize = [&] (juce::int64 padding)
    {
        pad.replaceWithText (juce::String::repeatedString ("x", (int) padding));
        EXPECT_EQ (manager.exportPackage (sizing), LocalDataManager::ExportResult::exported);
        return sizing.getSize();
    };
    // Lengthens the padding until the package ends 100 bytes into a page. If the first export
    // leaves a remainder of 1000, 3196 bytes are added, and 4196 leaves 100. With a remainder of
    // 50 it is 4146 % 4096 = 50 more bytes. This relies on each byte of padding adding one byte to
    // the package, which the next line checks.
    const auto size = packageSize (40000 + (4096 + 100 - packageSize (40000) % 4096) % 4096);
    ASSERT_EQ (size % 4096, 100);
    // A package of 45156 bytes is 11 whole pages and 100 bytes, which gives 4 * 12 = 48 KiB: one
    // page for the older package and 11 for the new one, whose last 100 bytes do not fit.
    const auto kib = juce::String (4 * (size / 4096 + 1)); // and a page for the older package

    const auto disk = tempHome.home().getChildFile ("small-disk");
    ProbeProcess process (probe ({ "--small-disk-export", kib, appData.getFullPathName(), disk.getFullPathName() }));
    ASSERT_TRUE (process.started);
    const ProbeLine line (process.readLine());
    // The probe prints three lines in a fixed order: the outcome, the text of the older package
    // and the names on the disk. They have to be read in that order.
    const auto older = process.readLine();
    const auto names = process.readLine();
    const int status = process.finish();
    if (status == 77)
        GTEST_SKIP() << "no file system can be mounted here";

    ASSERT_EQ (status, 0);
    EXPECT_EQ (line.result, (int) LocalDataManager::ExportResult::noSpace);
    EXPECT_EQ (line.title, "Local data export failed");
    EXPECT_EQ (line.text, "There is not enough space on the disk to write \"" +
                              disk.getChildFile ("backup.zip").getFullPathName() +
                              "\". The local data package was not written. The existing file was left as it was.");
    EXPECT_EQ (older, "an older package");
    EXPECT_EQ (names, "backup.zip") << "nothing left behind";
}

TEST_F (LocalDataManagerTest, DialoguesAskTheUserAndShowTheOutcome)
{
    // Takes the place of the message boxes, file choosers and folder display. It records what is
    // shown, and the test supplies the answers.
    kestrune::test::FakePlatform fake;

    // Deletion: cancelling either confirmation keeps everything.
    manager.startDeletion (nullptr);
    ASSERT_EQ (fake.messageBoxes.boxes.size(), 1u);
    EXPECT_EQ (fake.messageBoxes.boxes[0].title, "Deletion of local data");
    EXPECT_TRUE (fake.messageBoxes.boxes[0].message.endsWith ("\".\n\nDo you really want to proceed?"));
    fake.messageBoxes.answer (false);
    EXPECT_TRUE (maker.isDirectory());

    manager.startDeletion (nullptr);
    fake.messageBoxes.answer (true);
    ASSERT_EQ (fake.messageBoxes.boxes.back().title, "Confirm deletion of local data");
    EXPECT_EQ (fake.messageBoxes.boxes.back().okText, "Yes, totally!");
    fake.messageBoxes.answer (false);
    EXPECT_TRUE (maker.isDirectory());

    // Export and import through the choosers, then deletion for real.
    const auto package = tempHome.home().getChildFile ("chosen.zip");
    // The choosers use up these answers in order, one for the export and one for the import. The
    // import further down finds none left, which counts as cancelling.
    fake.fileChoosers.answers = { package, package };
    manager.startExport (nullptr);
    EXPECT_EQ (fake.messageBoxes.boxes.back().title, "Local data export complete");
    manager.startImport (nullptr);
    EXPECT_EQ (fake.messageBoxes.boxes.back().title, "Local data import complete");
    EXPECT_EQ (fake.messageBoxes.boxes.back().message,
               "The local data package has been imported. Your previous local data is in the folder \"" +
                   manager.getPreviousFolder().getFullPathName() + "\".");
    EXPECT_EQ (fake.fileChoosers.titles,
               juce::StringArray ({ "File to be exported", "Select local data package to be imported" }));

    const auto boxesBefore = fake.messageBoxes.boxes.size();
    manager.startImport (nullptr); // cancelled chooser: nothing more
    EXPECT_EQ (fake.messageBoxes.boxes.size(), boxesBefore);

    EXPECT_TRUE (manager.revealMakerFolder());
    // Closes the boxes still open from the export and import, until there is none left to answer.
    // Otherwise the two answers after startDeletion would go to those and not to its
    // confirmations.
    while (fake.messageBoxes.answer (true))
    {
    }
    manager.startDeletion (nullptr);
    fake.messageBoxes.answer (true);
    fake.messageBoxes.answer (true);
    EXPECT_EQ (fake.messageBoxes.boxes.back().title, "Local data deleted");
    EXPECT_FALSE (maker.exists());

    EXPECT_FALSE (manager.revealMakerFolder());
    // Still the one folder from the successful call before the deletion. The failed call must not
    // show anything.
    EXPECT_EQ (fake.folderReveal.folders.size(), 1u);
    // No chooser answer is left, so this box has to appear without a file being picked.
    manager.startExport (nullptr);
    EXPECT_EQ (fake.messageBoxes.boxes.back().title, "Can't find local data");
}

TEST_F (LocalDataManagerTest, AMakerFolderThatIsALinkLosesOnlyTheLinkAndTheBoxSaysWhereTheDataIs)
{
    const auto elsewhere = tempHome.home().getChildFile ("elsewhere");
    ASSERT_TRUE (maker.moveFileTo (elsewhere));
    ASSERT_TRUE (elsewhere.createSymbolicLink (maker, true));

    const auto report = manager.runDeletion();
    // Removing the link is not a complete deletion, because the data lives on at its target.
    EXPECT_FALSE (report.complete());
    const auto message = manager.describe (report);
    EXPECT_EQ (message.title, "Local data not deleted");
    EXPECT_EQ (message.text, "The local data folder \"" + maker.getFullPathName() +
                                 "\" was a link, and only the link was removed: the local data is still in the "
                                 "folder \"" +
                                 elsewhere.getFullPathName() + "\".");
    EXPECT_FALSE (maker.isSymbolicLink());
    EXPECT_EQ (contentsOf (elsewhere), original);
}

TEST_F (LocalDataManagerTest, ADeletionThatDeletedNothingSaysSo)
{
    const juce::File setpriv ("/usr/bin/setpriv");
    if (::geteuid() != 0 || !setpriv.existsAsFile())
        GTEST_SKIP() << "needs root, and setpriv to delete as another user";

    // Another user's maker folder, in a folder (and with a lock) the user may use.
    ASSERT_EQ (::chmod (tempHome.home().getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_TRUE (manager.getLockFile().create());
    // Only the folder around the maker folder and the lock change hands. The maker folder stays
    // root's, so the user gets as far as trying but cannot remove anything in it.
    for (const auto& file : { appData, manager.getLockFile() })
        ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    ProbeProcess process (juce::StringArray{ setpriv.getFullPathName(), "--reuid=65534", "--regid=65534",
                                             "--clear-groups", KESTRUNE_LOCAL_DATA_PROBE, "--delete",
                                             appData.getFullPathName() });
    ASSERT_TRUE (process.started);
    const ProbeLine line (process.readLine());
    EXPECT_EQ (process.finish(), 0);
    EXPECT_EQ (line.title, "Local data not deleted");
    // Only the start and the end are compared. The list between them depends on which entries the
    // deletion names.
    EXPECT_TRUE (line.text.startsWith ("The local data could not be deleted:|")) << line.text;
    EXPECT_TRUE (line.text.endsWith ("||Nothing was deleted.")) << line.text;
    EXPECT_EQ (contentsOf (maker), original);
}
} // namespace kestrune
