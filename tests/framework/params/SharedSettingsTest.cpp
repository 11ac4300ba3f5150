/*
 * Checks the process-wide settings document behind SharedSettings against a real file on disk.
 * Tests put text in the file, act through SharedSettings or a controller, then look at the result
 * twice: in memory through setting() and on disk through SettingsXml::read or fileText(). The
 * first read loads the document and later reads stay with it, while a write takes the state of the
 * file into account before it saves. The order of seeding, reading, replacing and writing is
 * therefore what each test is about, and moving one step can make it prove nothing.
 */
#include "TestPresetStore.h"

#include "framework/files/SettingsXml.h"
#include "framework/params/GlobalParamList.h"
#include "framework/params/SharedSettings.h"
#include "support/TempHome.h"
#include "support/UnreadableSettingsFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// The string is built on first use and lives until the process ends, so the reference can be
// handed to any call here.
const juce::String& fileName()
{
    static const juce::String name (testSettingsFileName);
    return name;
}

juce::String setting (const char* section, const char* key)
{
    juce::String value = "<none>";
    SharedSettings::get (fileName(), section, key, {}, value);
    return value;
}

// Goes past the document in memory, so it shows what was really saved, even when the text is not
// valid XML.
juce::String fileText()
{
    return testSettingsFile().loadFileAsString();
}
} // namespace

class SharedSettingsTest : public TempHomeTest
{
protected:
    // The document is process-wide: every test starts without one, as a fresh process would.
    void SetUp() override { SharedSettings::freeDocument(); }
    // Freed again at the end so that a document loaded from this test's file does not reach other
    // tests in the same process.
    void TearDown() override { SharedSettings::freeDocument(); }
};

TEST_F (SharedSettingsTest, FirstWriteCreatesTheFile)
{
    EXPECT_EQ (setting ("ui_scale", "scale"), "<none>");
    EXPECT_FALSE (testSettingsFile().exists()) << "reading writes nothing";

    // Taken after the read and just before the write, so only the write can raise it. The check
    // asks for a higher count, not for exactly one more.
    const int count = SharedSettings::getChangeCount();
    ASSERT_EQ (SharedSettings::set (fileName(), "ui_scale", "scale", "1.25"), SettingsXml::WriteProblem::none);
    EXPECT_GT (SharedSettings::getChangeCount(), count);
    EXPECT_EQ (setting ("UI_SCALE", "scale"), "1.25") << "sections compare ignoring case";
    EXPECT_EQ (setting ("ui_scale", "Scale"), "<none>") << "keys compare exactly";

    // Parses the file afresh, so a value that had only reached the document in memory would fail
    // here.
    const auto root = SettingsXml::read (testSettingsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "Kestrune");
    EXPECT_EQ (root->getChildByName ("ui_scale")->getStringAttribute ("scale"), "1.25");
}

TEST_F (SharedSettingsTest, FallbackKeyIsReadWhenTheKeyIsMissing)
{
    // The section has "version" but no "time", so get() has to go on to its fourth argument and
    // still report success.
    writeTestSettingsFile ("<Kestrune><last_update_check version=\"2.0\"/></Kestrune>");
    juce::String value;
    EXPECT_TRUE (SharedSettings::get (fileName(), "last_update_check", "time", "version", value));
    EXPECT_EQ (value, "2.0");
}

TEST_F (SharedSettingsTest, SettingTheSameValueWritesNothingWhileTheFileIsUnchanged)
{
    using SettingsXml::WriteProblem;
    ASSERT_EQ (SharedSettings::set (fileName(), "rendering", "always_highest_quality", "no"), WriteProblem::none);
    // A quick rewrite could leave the modification time equal on a coarse clock, so the change
    // count is compared as well.
    const auto written = testSettingsFile().getLastModificationTime();
    const int count = SharedSettings::getChangeCount();

    EXPECT_EQ (SharedSettings::set (fileName(), "rendering", "always_highest_quality", "no"), WriteProblem::none);
    EXPECT_EQ (SharedSettings::getChangeCount(), count);
    EXPECT_EQ (testSettingsFile().getLastModificationTime(), written);

    // Another process replaced the file meanwhile: what this one last saw is no guide.
    writeTestSettingsFile ("<Kestrune><ui_scale scale=\"1.25\"/></Kestrune>");
    // The document still holds "no" for this key, but the new file has no rendering section.
    // Skipping the write because the value is equal would lose the setting, and writing the old
    // document would lose the scale of 1.25; both must be in the result.
    EXPECT_EQ (SharedSettings::set (fileName(), "rendering", "always_highest_quality", "no"), WriteProblem::none);
    EXPECT_EQ (setting ("rendering", "always_highest_quality"), "no");
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.25");
}

TEST_F (SharedSettingsTest, NewSectionsAndKeysGoAfterTheExistingOnes)
{
    writeTestSettingsFile ("<Kestrune><rendering always_highest_quality=\"no\"/><snap x=\"1\"/></Kestrune>");
    // "RENDERING" has to match the existing section, or the child count below would be 4 instead
    // of 3. The new key then becomes attribute 1, behind always_highest_quality, and on_load
    // becomes child 2, behind snap.
    SharedSettings::set (fileName(), "RENDERING", "extra", "1");
    SharedSettings::set (fileName(), "on_load", "AAX_useLegacyPluginID", "0");

    const auto root = SettingsXml::read (testSettingsFile());
    ASSERT_EQ (root->getNumChildElements(), 3);
    const auto* rendering = root->getChildElement (0);
    EXPECT_EQ (rendering->getTagName(), "rendering");
    EXPECT_EQ (rendering->getAttributeName (1), "extra");
    EXPECT_EQ (root->getChildElement (2)->getTagName(), "on_load");
}

TEST_F (SharedSettingsTest, ChangesOfOtherInstancesAreKept)
{
    writeTestSettingsFile ("<Kestrune><ui_scale scale=\"1.0\"/></Kestrune>");
    // This read is needed to get 1.0 into memory. Without it the next read would be the first one
    // and would find 1.5.
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.0");

    // Another process writes the file; reads keep the document in memory until a write.
    writeTestSettingsFile ("<Kestrune><ui_scale scale=\"1.5\"/></Kestrune>");
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.0");

    // The write is to an unrelated section, so the scale can only change by being taken from the
    // file. The saved text must join both sides: 1.5 from the other writer and 30 from this call.
    SharedSettings::set (fileName(), "refreshRate", "fps", "30");
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.5");
    EXPECT_TRUE (fileText().contains ("scale=\"1.5\""));
    EXPECT_TRUE (fileText().contains ("fps=\"30\""));
}

TEST_F (SharedSettingsTest, PresetSavedJustBeforeASettingIsKept)
{
    auto controller = makeTestController();
    juce::String ignored;
    controller->getSharedSetting ("ui_scale", "scale", {}, ignored); // loads the document
    ASSERT_EQ (SharedSettings::set (fileName(), "ui_scale", "scale", "1.25"), SettingsXml::WriteProblem::none);
    controller->reloadSharedSettings(); // the document now knows the file's time

    // The word struct is required, because the function stat hides the type of the same name.
    struct stat loaded;
    ASSERT_EQ (::stat (testSettingsFile().getFullPathName().toRawUTF8(), &loaded), 0);

    ASSERT_TRUE (controller->saveUserPreset (20, "Mine"));

    // Within one second the modification time need not move: make sure it did not.
    const struct timespec times[2] = { loaded.st_atim, loaded.st_mtim };
    // Puts back the times recorded before the preset was saved, access time first and modification
    // time second, as utimensat expects them. The test thus doesn't depend on how fast it runs.
    ASSERT_EQ (::utimensat (AT_FDCWD, testSettingsFile().getFullPathName().toRawUTF8(), times, 0), 0);

    // The modification time now gives no hint of the preset. A write that relied on it alone could
    // save a document without the presets section.
    ASSERT_EQ (controller->setSharedSetting ("ui_scale", "scale", "1.5"), SettingsXml::WriteProblem::none);
    const auto root = SettingsXml::read (testSettingsFile());
    const auto* presets = SettingsXml::findChild (*root, "presets");
    ASSERT_NE (presets, nullptr);
    ASSERT_EQ (presets->getNumChildElements(), 1);
    EXPECT_EQ (presets->getChildElement (0)->getStringAttribute ("_Name_"), "Mine");
    EXPECT_EQ (presets->getChildElement (0)->getStringAttribute ("_No_"), "1000");
}

TEST_F (SharedSettingsTest, AFileThatDoesNotParseIsLeftByReadsAndKeptAsideByAWriteNeverOverwritten)
{
    writeTestSettingsFile ("<Kestrune><presets>");
    EXPECT_EQ (setting ("ui_scale", "scale"), "<none>");
    // The name is the full file name with ".unreadable" added, in the same folder.
    const auto aside = testSettingsFile().getSiblingFile (fileName() + ".unreadable");
    EXPECT_FALSE (aside.exists()) << "a read copies nothing";

    // A default filled in is never written over it; a setting changed keeps it aside first.
    EXPECT_EQ (SharedSettings::set (fileName(), "ui_scale", "scale", "1.0", SettingsXml::Unreadable::left),
               SettingsXml::WriteProblem::keptUnreadable);
    // The refused write must leave the broken text exactly as it was. The next call omits the last
    // argument and so takes the other path: the old text goes to the file aside and a new document
    // is written.
    EXPECT_EQ (fileText(), "<Kestrune><presets>");
    EXPECT_EQ (SharedSettings::set (fileName(), "ui_scale", "scale", "1.5"), SettingsXml::WriteProblem::none);
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.5");
    EXPECT_EQ (aside.loadFileAsString(), "<Kestrune><presets>");

    // One that cannot be moved (every name beside it taken) stays, and nothing is written over it.
    SharedSettings::freeDocument();
    // The plain ".unreadable" name is still taken by the copy made above. The loop adds "-2" to
    // "-100", which is 99 files, so 100 names are occupied; without the earlier step one would be
    // free.
    for (int i = 2; i <= 100; ++i)
        ASSERT_TRUE (aside.getSiblingFile (aside.getFileName() + "-" + juce::String (i)).create());

    // The document was freed above, so the read that follows meets this broken text and not the
    // good document from the step before.
    writeTestSettingsFile ("<Kestrune><presets>");
    EXPECT_EQ (setting ("ui_scale", "scale"), "<none>");
    EXPECT_EQ (SharedSettings::set (fileName(), "ui_scale", "scale", "1.5"), SettingsXml::WriteProblem::tooManyCopies);
    EXPECT_EQ (fileText(), "<Kestrune><presets>");
    takeSettingsNotices();
}

TEST_F (SharedSettingsTest, ADeletedFileStartsAnEmptyDocument)
{
    writeTestSettingsFile ("<Kestrune><ui_scale scale=\"1.5\"/></Kestrune>");
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.5");
    ASSERT_TRUE (testSettingsFile().deleteFile());
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.5") << "reads still see the document";

    // The missing file counts as the current state, just as a changed one does. The write starts
    // from nothing, so the old scale of 1.5 is dropped and not brought back.
    SharedSettings::set (fileName(), "refreshRate", "fps", "30");
    EXPECT_EQ (setting ("ui_scale", "scale"), "<none>");
    EXPECT_FALSE (fileText().contains ("ui_scale"));
}

TEST_F (SharedSettingsTest, FreedDocumentIsReadAgain)
{
    writeTestSettingsFile ("<Kestrune><ui_scale scale=\"1.0\"/></Kestrune>");
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.0");
    writeTestSettingsFile ("<Kestrune><ui_scale scale=\"1.5\"/></Kestrune>");
    // Without this call the read below would still give 1.0, since replacing the file does not
    // touch a loaded document.
    SharedSettings::freeDocument();
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.5");
}

TEST_F (SharedSettingsTest, SnapListsComeFromTheSnapSection)
{
    writeTestSettingsFile ("<Kestrune><snap midBandGainParam=\"-6,0,6\"/></Kestrune>");
    auto controller = makeTestController();
    const auto& m = controller->getManager();

    // With true, the entry stored under the parameter's key wins over the text passed in: "-6,0,6"
    // is used, and the range ends -18 and 18 are added around it.
    controller->setSnapList (midGain, "-12,0,12", true);
    EXPECT_EQ (*m.getParameter (midGain).getSnapList(), (std::vector<double>{ -18.0, -6.0, 0.0, 6.0, 18.0 }));

    // The snap section has no entry for this parameter, so the text passed in is used even with
    // true.
    controller->setSnapList (lowGain, "-12,0,12", true);
    EXPECT_EQ (*m.getParameter (lowGain).getSnapList(), (std::vector<double>{ -18.0, -12.0, 0.0, 12.0, 18.0 }));

    // With false the stored entry is ignored, although the section still has one for this
    // parameter.
    controller->setSnapList (midGain, "-12,0,12", false);
    EXPECT_EQ (*m.getParameter (midGain).getSnapList(), (std::vector<double>{ -18.0, -12.0, 0.0, 12.0, 18.0 }));
}

TEST_F (SharedSettingsTest, ASaveRightAfterADeletionOfTheFolderMakesItAgainAndIsWritten)
{
    // One way of saving, with the file it writes and a piece of text that must be in that file
    // afterwards. The name only labels a failure.
    struct Saver
    {
        const char* name;
        std::function<SettingsXml::WriteProblem()> save;
        const char* file;
        const char* written;
    };

    // The table's functions hold the controller and the preferences by reference, so both must
    // outlive it.
    const auto controller = makeTestController();
    GlobalParamList preferences;
    const std::vector<Saver> savers{
        { "a shared setting", [] { return SharedSettings::set (fileName(), "ui_scale", "scale", "1.5"); },
          testSettingsFileName, "scale=\"1.5\"" },
        { "a preset", [&] { return controller->saveUserPreset (testFactoryCount, "Mine").problem; },
          testSettingsFileName, "_Name_=\"Mine\"" },
        { "the preferences", [&] { return preferences.writeFile ("global.conf"); }, "global.conf", "<sliderMode>" },
    };
    const juce::File folder (SettingsXml::getDataFilePath (""));

    for (const auto& saver : savers)
    {
        SCOPED_TRACE (saver.name);
        // Makes sure there is a folder to delete; otherwise the hook would do nothing on a first
        // pass and the save would not be tested.
        ASSERT_TRUE (folder.createDirectory());
        // A deletion that runs after the save began, just before the save takes the lock.
        SettingsXml::setBeforeLockForTests ([&] { folder.deleteRecursively(); });
        const auto problem = saver.save();
        // The hook must be cleared before anything else saves, or it would delete the folder
        // again. It also refers to a local variable and must not outlast this test.
        SettingsXml::setBeforeLockForTests ({});

        EXPECT_EQ (problem, SettingsXml::WriteProblem::none);
        // Each deletion removes what earlier savers wrote, so the text found here comes from this
        // saver alone.
        EXPECT_TRUE (folder.getChildFile (saver.file).loadFileAsString().contains (saver.written));
    }
}
} // namespace kestrune
