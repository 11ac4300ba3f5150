#include "LocalDataTestSupport.h"

#include "framework/overlays/LocalDataManager.h"
#include "support/FakePlatform.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace kestrune
{
namespace
{
using kestrune::test::contentsOf;
using kestrune::test::RawZip;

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
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "KSN PLX Brellix.conf", "global.conf", "presets/.hidden" }));

    maker.getChildFile ("global.conf").replaceWithText ("changed");
    maker.getChildFile ("stray.txt").replaceWithText ("stray");
    const auto beforeImport = contentsOf (maker);

    ASSERT_EQ (manager.importPackage (package), LocalDataManager::ImportResult::imported);
    EXPECT_EQ (contentsOf (maker), original);
    EXPECT_EQ (contentsOf (manager.getPreviousFolder()), beforeImport);
    EXPECT_TRUE (manager.findScratchFolders().isEmpty());
}

/** Another of the maker's products keeps recreating the maker folder and writing into it while
    imports run: with the one-step exchange and with the checked renames. */
class LocalDataManagerRaceTest : public LocalDataManagerTest, public ::testing::WithParamInterface<bool>
{
};

INSTANTIATE_TEST_SUITE_P (Swap, LocalDataManagerRaceTest, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "OneStep" : "TwoRenames"; });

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

                if (auto* f = std::fopen (file.c_str(), "w"))
                    std::fclose (f);
            }
        });

    int oldMarker = -1; // the marker "Kestrune.old" holds
    int failures = 0;

    for (int i = 0; i < 300; ++i)
    {
        const auto marker = "marker-" + juce::String (i);
        maker.createDirectory();
        ASSERT_TRUE (maker.getChildFile (marker).replaceWithText (marker));

        juce::File previous;
        const auto result = manager.importPackage (package, &previous);
        SCOPED_TRACE (marker + " " + juce::String ((int) result));

        if (result == LocalDataManager::ImportResult::swapFailed)
        {
            ++failures;
            EXPECT_TRUE (maker.getChildFile (marker).existsAsFile());
        }
        else
        {
            ASSERT_NE (previous, juce::File());
            EXPECT_TRUE (previous.getChildFile (marker).existsAsFile());
        }

        if (result == LocalDataManager::ImportResult::imported)
        {
            EXPECT_EQ (maker.getChildFile ("global.conf").loadFileAsString(), original["global.conf"]);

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
            EXPECT_TRUE (
                manager.getPreviousFolder().getChildFile ("marker-" + juce::String (oldMarker)).existsAsFile());
        }

        // Exchanged in one step, nothing can come between.
        if (GetParam())
        {
            EXPECT_EQ (failures, 0);
        }
    }

    done = true;
    writer.join();
}

TEST_F (LocalDataManagerTest, HostilePackagesAreRefusedBeforeAnythingIsWritten)
{
    const auto outside = tempHome.home().getChildFile ("x");
    const struct
    {
        const char* what;
        std::function<void (RawZip&)> build;
    } cases[] = {
        { "climbing name", [] (RawZip& z) { z.add ("../x", "evil"); } },
        { "deeper climbing name", [] (RawZip& z) { z.add ("presets/../../x", "evil"); } },
        { "absolute name", [] (RawZip& z) { z.add ("/etc/x", "evil"); } },
        { "backslash", [] (RawZip& z) { z.add ("..\\x", "evil"); } },
        { "NUL in the name", [] (RawZip& z) { z.add (std::string ("global.conf\0../x", 16), "evil"); } },
        { "link to a file", [] (RawZip& z) { z.add ("hostname", "/etc/hostname", 0120777); } },
        { "link to a folder", [] (RawZip& z) { z.add ("etc", "/etc", 0120777); } },
        { "too many entries",
          [] (RawZip& z)
          {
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

TEST_F (LocalDataManagerTest, APackageWithoutATopLevelGlobalConfIsInvalid)
{
    const auto package = tempHome.home().getChildFile ("p.zip");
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

    // A scratch folder left behind by an import that never ended cannot lend its "global.conf",
    // and is removed by the next import.
    const auto stale = appData.getChildFile ("Kestrune.import-stale");
    ASSERT_TRUE (stale.getChildFile ("global.conf").create());
    EXPECT_EQ (manager.importPackage (package), LocalDataManager::ImportResult::invalidPackage);
    EXPECT_TRUE (manager.findScratchFolders().isEmpty());
}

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
    EXPECT_EQ (zip.getNumEntries(), 3);

    const auto unwritable = tempHome.home().getChildFile ("missing-folder/p.zip");
    EXPECT_EQ (manager.exportPackage (unwritable), LocalDataManager::ExportResult::writeFailed);
    EXPECT_FALSE (unwritable.exists());

    maker.getChildFile ("global.conf").deleteFile();
    EXPECT_EQ (manager.exportPackage (tempHome.home().getChildFile ("q.zip")),
               LocalDataManager::ExportResult::noLocalData);
}

TEST_F (LocalDataManagerTest, DialoguesAskTheUserAndShowTheOutcome)
{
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
    while (fake.messageBoxes.answer (true))
    {
    }
    manager.startDeletion (nullptr);
    fake.messageBoxes.answer (true);
    fake.messageBoxes.answer (true);
    EXPECT_EQ (fake.messageBoxes.boxes.back().title, "Local data deleted");
    EXPECT_FALSE (maker.exists());

    EXPECT_FALSE (manager.revealMakerFolder());
    EXPECT_EQ (fake.folderReveal.folders.size(), 1u);
    manager.startExport (nullptr);
    EXPECT_EQ (fake.messageBoxes.boxes.back().title, "Can't find local data");
}
} // namespace kestrune
