#include "TestProduct.h"

#include "framework/files/FileSync.h"
#include "framework/files/SettingsXml.h"
#include "support/CostRatio.h"
#include "support/CostlyXmlShapes.h"
#include "support/UnreadableSettingsFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
juce::File dataFolderFile (const juce::String& name)
{
    return juce::File (SettingsXml::getDataFilePath (name));
}

juce::File productConf()
{
    return dataFolderFile (juce::String (testProductName) + ".conf");
}

/** The settings files a processor reads. */
struct SettingsFileRow
{
    const char* name;
    std::function<juce::File()> file;
};

const SettingsFileRow settingsFiles[] = {
    { "global.conf", [] { return dataFolderFile ("global.conf"); } },
    { "the product's settings file", productConf },
};

/** The stored preset of that name in the product settings file, or null. */
const juce::XmlElement* storedPreset (const juce::XmlElement& root, const juce::String& name)
{
    if (const auto* presets = SettingsXml::findChild (root, "presets"))
        for (const auto* e : presets->getChildIterator())
            if (e->getStringAttribute ("_Name_") == name)
                return e;

    return nullptr;
}

/** What another program writes into a settings file, and a piece of it. */
struct TheirFile
{
    const char* name;
    std::function<juce::File()> file;
    std::string whole;

    std::string upTo (double fraction) const { return whole.substr (0, (size_t) ((double) whole.size() * fraction)); }
};

const std::string theirProductSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kestrune>\r\n  <presets>\r\n"
    "    <preset _No_=\"1000\" _Name_=\"Theirs 1\"/>\r\n    <preset _No_=\"1001\" _Name_=\"Theirs 2\"/>\r\n"
    "    <preset _No_=\"1002\" _Name_=\"Theirs 3\"/>\r\n  </presets>\r\n  <ui_scale scale=\"1.25\"/>\r\n"
    "</Kestrune>\r\n";

const std::string theirGlobalSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kestrune>\r\n  <sliderMode>linear</sliderMode>\r\n"
    "  <mouseSensitivity>150</mouseSensitivity>\r\n  <id>4711</id>\r\n</Kestrune>\r\n";

const TheirFile theirFiles[] = {
    { "the product's settings file", productConf, theirProductSettings },
    { "global.conf", [] { return dataFolderFile ("global.conf"); }, theirGlobalSettings },
};

/** Whether root holds what the other program wrote: its presets, its settings. */
void expectTheirs (const juce::XmlElement& root, const TheirFile& their)
{
    if (their.whole == theirProductSettings)
    {
        for (const auto* name : { "Theirs 1", "Theirs 2", "Theirs 3" })
            EXPECT_NE (storedPreset (root, name), nullptr) << name;

        const auto* scale = SettingsXml::findChild (root, "ui_scale");
        ASSERT_NE (scale, nullptr);
        EXPECT_EQ (scale->getStringAttribute ("scale"), "1.25");
    }
    else
    {
        EXPECT_EQ (root.getChildElementAllSubText ("mouseSensitivity", {}), "150");
        EXPECT_EQ (root.getChildElementAllSubText ("id", {}), "4711");
    }
}

/** Another program rewriting a settings file in place and in pieces, as a copy from a slow
    network folder, a restore or a sync client does: it truncates the file and writes into the
    one it opened what it has so far, pausing between the pieces. */
class WriterInPlace
{
public:
    explicit WriterInPlace (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
        EXPECT_GE (fd, 0);
    }
    ~WriterInPlace()
    {
        if (fd >= 0)
            ::close (fd);
    }

    /** Writes on from where it stopped up to the end of text. */
    void writeUpTo (const std::string& text)
    {
        if (fd >= 0 && text.size() > written)
            EXPECT_EQ (::write (fd, text.data() + written, text.size() - written), (ssize_t) (text.size() - written));

        written = juce::jmax (written, text.size());
    }

private:
    int fd = -1;
    size_t written = 0;

    JUCE_DECLARE_NON_COPYABLE (WriterInPlace)
};

/** A change an instance makes that writes one settings file. */
struct ChangeRow
{
    const char* what;
    size_t file; // in theirFiles
    std::function<bool (TestProduct&)> change;
    /** Whether the file then holds the change. */
    std::function<bool (const juce::XmlElement&)> holdsIt;
};

const ChangeRow changes[] = {
    { "a setting", 0,
      [] (TestProduct& p)
      { return p.stateController.setSharedSetting ("refreshRate", "fps", "50") == SettingsXml::WriteProblem::none; },
      [] (const juce::XmlElement& root)
      {
          const auto* e = SettingsXml::findChild (root, "refreshRate");
          return e != nullptr && e->getStringAttribute ("fps") == "50";
      } },
    { "a preset save", 0, [] (TestProduct& p) { return (bool) p.stateController.saveUserPreset (23, "Mine"); },
      [] (const juce::XmlElement& root) { return storedPreset (root, "Mine") != nullptr; } },
    { "a preference", 1,
      [] (TestProduct& p)
      {
          p.globalParams.getParameter (GlobalParamList::useOpenGL).setValue (true, 1.0);
          return p.globalParams.save() == SettingsXml::WriteProblem::none;
      },
      [] (const juce::XmlElement& root) { return root.getChildElementAllSubText ("useOpenGL", {}) == "yes"; } },
};

/** What file held before was kept aside whole (copied, or moved when it was no file), and the
    one notice says so. */
void expectKeptAside (const juce::File& file, const juce::String& before, const juce::String& asideName)
{
    const auto aside = file.getSiblingFile (asideName);
    EXPECT_TRUE (contentsAt (aside) == before) << "kept for the user, whole, as " << asideName;

    const auto notices = takeSettingsNotices();
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].file, file);
    EXPECT_EQ (notices[0].movedTo, aside);
    // What is no file is said for what it is, and moved: it has no bytes to copy.
    const bool folder = before.startsWith ("folder:");
    const juce::String what = folder ? " (a folder)" : "";
    EXPECT_EQ (UnreadableSettings::noticeText (notices[0]), "Could not read \"" + file.getFileName() + "\"" + what +
                                                                "; it was " + (folder ? "moved" : "copied") + " to \"" +
                                                                asideName + "\".");
}
} // namespace

class KestruneAudioProcessorSettingsFilesTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        takeSettingsNotices();
        // The moments a read waits for a file that does not read are counted, not slept: what
        // another program does meanwhile is duringAMoment's.
        SettingsXml::setSettleWaitForTests (
            [this]
            {
                ++moments;

                if (duringAMoment)
                    duringAMoment (moments);
            });
    }
    void TearDown() override
    {
        SettingsXml::setSettleWaitForTests ({});
        FileSync::setSyncFunctionForTests ({});
        takeSettingsNotices();
    }

    int moments = 0;
    std::function<void (int moment)> duringAMoment;
};

TEST_F (KestruneAudioProcessorSettingsFilesTest, AnUnreadableFileIsLeftByTheStartAndKeptAsideByTheFirstSave)
{
    for (const auto& row : settingsFiles)
    {
        for (const auto& c : unreadableSettingsCases())
        {
            SCOPED_TRACE (juce::String (row.name) + ", " + c.name);
            ScopedTempHome home;
            const auto file = row.file();
            c.write (file);
            const auto before = contentsAt (file);
            const auto stampBefore = SettingsXml::stampOf (file);

            // The start goes on from the defaults and leaves the file as it is: it may be
            // another program's write caught halfway, and reads again once it reads.
            const auto p = std::make_unique<TestProduct>();
            EXPECT_TRUE (contentsAt (file) == before);
            EXPECT_EQ (SettingsXml::stampOf (file), stampBefore) << "not written, nor replaced";
            EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".unreadable").exists());
            const juce::String what = before.startsWith ("folder:") ? " (a folder)" : "";
            EXPECT_EQ (takeSettingsNoticeTexts(),
                       "Could not read \"" + file.getFileName() + "\"" + what + "; it was left as it is.");
            EXPECT_EQ (p->globalParams.getParameter (GlobalParamList::mouseSensitivity).getIntValue(), 100);

            // The first save of that file keeps what it held aside, then writes in its place.
            if (file == productConf())
                ASSERT_TRUE (p->stateController.saveUserPreset (20, "Mine"));
            else
                ASSERT_EQ (p->globalParams.save(), SettingsXml::WriteProblem::none);

            expectKeptAside (file, before, file.getFileName() + ".unreadable");
            const auto root = SettingsXml::read (file);
            ASSERT_NE (root, nullptr);
            EXPECT_TRUE (SettingsXml::tagIs (*root, "Kestrune"));

            if (file == productConf())
                EXPECT_NE (storedPreset (*root, "Mine"), nullptr);

            EXPECT_TRUE (takeSettingsNotices().empty()) << "told once";
        }
    }
}

TEST_F (KestruneAudioProcessorSettingsFilesTest, APresetSaveKeepsAnUnreadableFileAsideInsteadOfFailing)
{
    for (const auto& c : unreadableSettingsCases())
    {
        SCOPED_TRACE (c.name);
        ScopedTempHome home;
        const auto p = std::make_unique<TestProduct>();
        ASSERT_TRUE (p->stateController.saveUserPreset (20, "Earlier"));

        // Another program leaves the file unreadable while the instance runs, twice: the second
        // is kept beside the first, or, the same bytes again, is the one copy already kept.
        for (const auto* asideName : { ".unreadable", ".unreadable-2" })
        {
            productConf().deleteRecursively();
            c.write (productConf());
            const auto before = contentsAt (productConf());
            const bool sameCopy = juce::String (asideName) == ".unreadable-2" && !before.startsWith ("folder:");

            ASSERT_TRUE (p->stateController.saveUserPreset (21, "Mine"));
            expectKeptAside (productConf(), before,
                             productConf().getFileName() + (sameCopy ? ".unreadable" : asideName));

            const auto saved = SettingsXml::read (productConf());
            ASSERT_NE (saved, nullptr);
            EXPECT_NE (storedPreset (*saved, "Mine"), nullptr);
        }
    }
}

TEST_F (KestruneAudioProcessorSettingsFilesTest, AStartDuringAnotherProgramsWriteLeavesTheFileToIt)
{
    for (const auto& their : theirFiles)
    {
        SCOPED_TRACE (their.name);
        ScopedTempHome home;
        const auto file = their.file();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());

        // The other program has written half and pauses; an instance starts meanwhile.
        WriterInPlace writer (file);
        writer.writeUpTo (their.upTo (0.5));
        const auto p = make();
        writer.writeUpTo (their.whole);

        EXPECT_EQ (file.loadFileAsString(), juce::String (their.whole)) << "the other program's bytes, whole";
        EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".unreadable").exists()) << "no half copy";
        EXPECT_EQ (takeSettingsNoticeTexts(), "Could not read \"" + file.getFileName() + "\"; it was left as it is.");

        // Once it reads, it is read: the next change of it keeps what the other program wrote.
        const auto& change = their.whole == theirProductSettings ? changes[1] : changes[2];
        ASSERT_TRUE (change.change (*p));
        const auto root = SettingsXml::read (file);
        ASSERT_NE (root, nullptr);
        expectTheirs (*root, their);
        EXPECT_TRUE (change.holdsIt (*root));
        EXPECT_TRUE (takeSettingsNoticeTexts().isEmpty());
    }
}

TEST_F (KestruneAudioProcessorSettingsFilesTest, AChangeDuringAnotherProgramsWriteWaitsUntilItStopsChanging)
{
    // What the other program does, after half, during the moments the change waits: it writes
    // the rest at the third, or a little more at the second and then stops for good.
    const struct
    {
        const char* what;
        int moment;
        double upTo;
    } pauses[] = { { "the rest arrives", 3, 1.0 }, { "a little more, then nothing", 2, 0.7 } };

    for (const auto& pause : pauses)
    {
        for (const auto& row : changes)
        {
            SCOPED_TRACE (juce::String (row.what) + ", " + pause.what);
            ScopedTempHome home;
            const auto p = make();
            const auto& their = theirFiles[row.file];
            const auto file = their.file();
            const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
            const auto written = their.upTo (pause.upTo);

            WriterInPlace writer (file);
            writer.writeUpTo (their.upTo (0.5));
            moments = 0;
            duringAMoment = [&] (int moment)
            {
                if (moment == pause.moment)
                    writer.writeUpTo (written);
            };

            EXPECT_TRUE (row.change (*p));
            duringAMoment = nullptr;
            writer.writeUpTo (written);
            const auto root = SettingsXml::read (file);
            ASSERT_NE (root, nullptr) << file.loadFileAsString();
            EXPECT_TRUE (row.holdsIt (*root));

            if (pause.upTo == 1.0)
            {
                // The change applied to what the other program wrote, whole.
                expectTheirs (*root, their);
                EXPECT_FALSE (aside.exists());
                EXPECT_TRUE (takeSettingsNoticeTexts().isEmpty());
            }
            else
            {
                // What the change replaced is the program's last state, and the copy holds it.
                EXPECT_EQ (aside.loadFileAsString(), juce::String (written)) << "the bytes replaced";
                EXPECT_EQ (takeSettingsNoticeTexts(), "Could not read \"" + file.getFileName() +
                                                          "\"; it was copied to \"" + aside.getFileName() + "\".");
            }
        }
    }
}

TEST_F (KestruneAudioProcessorSettingsFilesTest, AChangeNeverReplacesWhatAnotherProgramWroteWhileItWrote)
{
    for (const auto& row : changes)
    {
        SCOPED_TRACE (row.what);
        ScopedTempHome home;
        const auto p = make();
        const auto& their = theirFiles[row.file];
        const auto file = their.file();
        bool written = false;

        // The other program rewrites the file in place after the change has read it, while the
        // change's own new file is synced, before it takes the file's place.
        FileSync::setSyncFunctionForTests (
            [&] (int fd, const juce::String& path)
            {
                const auto name = juce::File (path).getFileName();

                if (!written && name.startsWith ("." + file.getFileName() + ".") && name.endsWith (".tmp"))
                {
                    written = true;
                    WriterInPlace (file).writeUpTo (their.whole);
                }

                return ::fsync (fd) == 0 ? 0 : errno;
            });

        EXPECT_FALSE (row.change (*p)) << "not written over the other program's file";
        FileSync::setSyncFunctionForTests ({});
        EXPECT_TRUE (written);
        EXPECT_EQ (file.loadFileAsString(), juce::String (their.whole));
    }
}

TEST_F (KestruneAudioProcessorSettingsFilesTest, StartingCostsTimeInProportionToTheSettingsFile)
{
    // A settings file holds presets; a history and an instance element are the chunk's.
    auto shapes = test::costlyXmlShapes();
    shapes.push_back (test::costlyStateShapes ("inputGainParam").front());

    constexpr int small = 16 * 1024, large = 256 * 1024;
    ASSERT_TRUE (productConf().getParentDirectory().createDirectory());

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.what);
        const auto smallFile = shape.make (SettingsXml::makerName, small);
        const auto largeFile = shape.make (SettingsXml::makerName, large);
        // Written anew each time: one that does not read is kept aside.
        const auto start = [] (const juce::String& text)
        {
            ASSERT_TRUE (productConf().replaceWithText (text));
            TestProduct p;
        };

        // Three runs: each starts a processor, whose own cost outweighs the noise.
        test::expectCostInProportion ([&] { start (smallFile); }, [&] { start (largeFile); }, (double) large / small,
                                      3);
    }
}
} // namespace kestrune
