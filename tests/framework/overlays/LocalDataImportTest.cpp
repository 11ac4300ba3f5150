#include "LocalDataTestSupport.h"

#include "framework/overlays/LocalDataManager.h"
#include "support/ProbeProcess.h"
#include "support/UnreadableSettingsFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kestrune
{
namespace
{
using kestrune::test::contentsOf;
using kestrune::test::ProbeProcess;
using kestrune::test::RawZip;
using Result = LocalDataManager::ImportResult;

/** What the probe said of one import. */
struct ProbeLine
{
    explicit ProbeLine (const juce::String& line)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});

        if (fields.size() == 4)
        {
            result = fields[0].getIntValue();
            previous = fields[1];
            title = fields[2];
            text = fields[3];
        }
    }

    int result = -1;
    juce::String previous, title, text;
};

juce::StringArray probe (std::initializer_list<juce::String> arguments)
{
    juce::StringArray argv;
    argv.add (KESTRUNE_LOCAL_DATA_PROBE);

    for (const auto& a : arguments)
        argv.add (a);

    return argv;
}

class LocalDataImportTest : public kestrune::test::LocalDataFixture
{
protected:
    /** A package of the maker's files, each holding tag, and what unpacks from it. */
    std::map<juce::String, juce::String> makePackage (const juce::File& package, const juce::String& tag, int files = 8)
    {
        const auto staging = tempHome.home().getChildFile ("staging-" + tag);
        staging.deleteRecursively();
        EXPECT_TRUE (staging.getChildFile ("presets").createDirectory());
        staging.getChildFile ("global.conf").replaceWithText ("<Kestrune package=\"" + tag + "\"/>");
        staging.getChildFile ("KSN PLX Brellix.conf")
            .replaceWithText ("<Kestrune><presets package=\"" + tag + "\"/></Kestrune>");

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
        return "The local data package has been imported. Your previous local data is in the folder \"" +
               manager.getPreviousFolder().getFullPathName() + "\".";
    }

    /** Folders an import made and should not have left. */
    juce::StringArray leftovers() const
    {
        juce::StringArray names;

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
    ProbeProcess probes[] = { ProbeProcess (probe ({ appData.getFullPathName(), packageA.getFullPathName() })),
                              ProbeProcess (probe ({ appData.getFullPathName(), packageB.getFullPathName() })) };
    ASSERT_TRUE (probes[0].started && probes[1].started);

    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));

        // Both start at once; the round ends when both have answered.
        probes[0].send ("import");
        probes[1].send ("import");
        const ProbeLine lines[] = { ProbeLine (probes[0].readLine()), ProbeLine (probes[1].readLine()) };

        for (const auto& line : lines)
        {
            ASSERT_EQ (line.result, (int) Result::imported) << line.text;
            EXPECT_EQ (line.title, "Local data import complete");
            EXPECT_EQ (line.text, importedText());
        }

        // The later import's package is in place, whole; the earlier one's is what it names.
        const auto now = contentsOf (maker);
        const int later = now == packages[0] ? 0 : 1;
        ASSERT_TRUE (now == packages[later])
            << "the maker folder holds one package whole, not " << now.size() << " files of them";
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
    ASSERT_EQ (::flock (other, LOCK_EX), 0);

    auto waiting = manager;
    waiting.lockWaitMs = 50;
    const auto report = waiting.runImport (package);
    EXPECT_EQ (report.result, Result::busy);
    const auto message = waiting.describe (report);
    EXPECT_EQ (message.title, "Local data import failed");
    EXPECT_EQ (message.text, "Another local data import is running. Please try again when it has finished.");
    EXPECT_EQ (contentsOf (maker), original);

    ::close (other);
    EXPECT_EQ (waiting.runImport (package).result, Result::imported);
    EXPECT_EQ (contentsOf (maker), content);
}

TEST_F (LocalDataImportTest, WhicheverRenameFailsTheTextNamesTheDataAndNoImportDeletesIt)
{
    const auto package = tempHome.home().getChildFile ("p.zip");
    const auto content = makePackage (package, "P");

    for (const bool oneStep : { true, false })
    {
        for (int failFrom = 0; failFrom < 4; ++failFrom)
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
            failing.refuseRename = [&] (const juce::File&, const juce::File&) { return renames++ >= failFrom; };
            const auto report = failing.runImport (package);
            const auto text = failing.describe (report).text;

            if (report.result == Result::swapFailed)
            {
                EXPECT_EQ (text, "The local data could not be replaced. Your previous local data is unchanged.");
                EXPECT_EQ (contentsOf (maker), before);
            }
            else
            {
                ASSERT_NE (report.previousData, juce::File());
                EXPECT_TRUE (text.endsWith ("Your previous local data is in the folder \"" +
                                            report.previousData.getFullPathName() + "\"."))
                    << text;
                EXPECT_EQ (contentsOf (report.previousData), before);

                if (report.result == Result::imported)
                {
                    EXPECT_EQ (contentsOf (maker), content);
                }
            }

            // The next import replaces only the folder every import names for the previous data.
            EXPECT_EQ (manager.runImport (package).result, Result::imported);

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

    for (const juce::String name : { "global.conf", "KSN PLX Brellix.conf", "Another Product.conf" })
    {
        for (const auto& c : kestrune::test::unreadableSettingsCases())
        {
            SCOPED_TRACE (name + ": " + c.name);
            makePackage (package, "P");
            const auto staging = tempHome.home().getChildFile ("staging-P");
            staging.getChildFile (name).deleteFile();
            c.write (staging.getChildFile (name));
            RawZip zip;
            zip.addFilesOf (staging);
            zip.writeTo (package);

            const auto report = manager.runImport (package);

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
    big.add ("large.bin", std::string (1024 * 1024, 'x'));
    big.writeTo (package);
    ASSERT_EQ (::chmod (tempHome.home().getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (package.getFullPathName().toRawUTF8(), 0644), 0);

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
    const ProbeLine fullLine (full.readLine());
    const auto makerAfter = full.readLine();
    const int status = full.finish();

    if (status == 77)
        GTEST_SKIP() << "no file system can be mounted here: the full disk is not tried";

    EXPECT_EQ (status, 0);
    EXPECT_EQ (fullLine.result, (int) Result::noSpace) << fullLine.text;
    EXPECT_EQ (fullLine.title, "Opening file failed");
    EXPECT_EQ (fullLine.text, "There is not enough space on the disk to unpack the package.");
    EXPECT_EQ (makerAfter, "<Kestrune/>") << "the maker folder is as it was";
}
} // namespace kestrune
