#include "TestProduct.h"

#include "framework/files/FileReplacement.h"
#include "framework/files/FileSync.h"
#include "framework/files/SettingsXml.h"
#include "support/CostRatio.h"
#include "support/CostlyXmlShapes.h"
#include "support/UnreadableSettingsFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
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

/** What file held before was moved aside whole, and the one notice says so. */
void expectKeptAside (const juce::File& file, const juce::String& before, const juce::String& asideName)
{
    const auto aside = file.getSiblingFile (asideName);
    EXPECT_TRUE (contentsAt (aside) == before) << "kept for the user, whole, as " << asideName;

    const auto notices = takeSettingsNotices();
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].file, file);
    EXPECT_EQ (notices[0].movedTo, aside);
    // What is no file is said for what it is.
    const juce::String what = before.startsWith ("folder:") ? " (a folder)" : "";
    EXPECT_EQ (UnreadableSettings::noticeText (notices[0]),
               "Could not read \"" + file.getFileName() + "\"" + what + "; it was moved to \"" + asideName + "\".");
}

/** A settings file as another program edits one value in it: other bytes, the same size. */
std::string sameSizeEdit (const std::string& text)
{
    auto edited = text;

    for (const auto& [from, to] :
         { std::pair<std::string, std::string> ("\"no\"", "\"No\""), { "velocity", "Velocity" } })
        if (const auto at = edited.find (from); at != std::string::npos)
            return edited.replace (at, from.size(), to);

    ADD_FAILURE() << "nothing to edit in " << text;
    return edited;
}

void writeKeepingSizeAndTimes (const juce::File& file, const std::string& text)
{
    struct stat before
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);
    ASSERT_EQ ((size_t) before.st_size, text.size());
    WriterInPlace (file).writeUpTo (text);
    const timespec times[] = { before.st_atim, before.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

/** Which of the files beside file, file included, holds text exactly; empty when none does. */
juce::String whereIs (const juce::File& file, const std::string& text)
{
    for (const auto& entry :
         juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().startsWith (file.getFileName()) &&
            entry.getFile().loadFileAsString() == juce::String (text))
            return entry.getFile().getFileName();

    return {};
}
} // namespace

class KestruneAudioProcessorSettingsFilesTest : public ProcessorTest
{
protected:
    void SetUp() override { takeSettingsNotices(); }
    void TearDown() override
    {
        FileSync::setSyncFunctionForTests ({});
        FileReplacement::setExchangeForTests (true);
        takeSettingsNotices();
    }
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
        // is kept beside the first.
        for (const auto* asideName : { ".unreadable", ".unreadable-2" })
        {
            productConf().deleteRecursively();
            c.write (productConf());
            const auto before = contentsAt (productConf());

            ASSERT_TRUE (p->stateController.saveUserPreset (21, juce::String ("Mine") + asideName));
            expectKeptAside (productConf(), before, productConf().getFileName() + asideName);

            // Written on what was read last: the presets saved before stay.
            const auto saved = SettingsXml::read (productConf());
            ASSERT_NE (saved, nullptr);
            EXPECT_NE (storedPreset (*saved, juce::String ("Mine") + asideName), nullptr);
            EXPECT_NE (storedPreset (*saved, "Earlier"), nullptr);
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

TEST_F (KestruneAudioProcessorSettingsFilesTest,
        ChangesAndStartsInAPauseOfAnotherProgramsWriteLeaveItsWholeWriteReachable)
{
    using Clock = std::chrono::steady_clock;

    // However long the other program pauses halfway: changes and starts meanwhile wait for none of
    // it, and whatever it writes after the pause lands in a file the user can reach.
    for (const int pauseSeconds : { 2, 5, 30 })
    {
        for (const auto& row : changes)
        {
            SCOPED_TRACE (juce::String (row.what) + ", a pause of " + juce::String (pauseSeconds) + " s");
            ScopedTempHome home;
            const auto& their = theirFiles[row.file];
            const auto file = their.file();
            const auto p = make();
            ASSERT_TRUE (p->stateController.saveUserPreset (20, "Earlier"));

            WriterInPlace writer (file);
            writer.writeUpTo (their.upTo (0.5));
            const auto pauseBegins = Clock::now();

            // In the pause: an instance starts, the user changes something, another starts.
            const auto during = make();
            EXPECT_TRUE (row.change (*p)) << "written, and said so";
            const auto after = make();

            // Deadline as a safety net: none of it waited for the pause to end.
            EXPECT_LT (Clock::now() - pauseBegins, std::chrono::seconds (pauseSeconds));
            writer.writeUpTo (their.whole);

            EXPECT_NE (whereIs (file, their.whole), juce::String()) << "the other program's write, whole";
            const auto root = SettingsXml::read (file);
            ASSERT_NE (root, nullptr);
            EXPECT_TRUE (row.holdsIt (*root));

            if (file == productConf())
            {
                EXPECT_NE (storedPreset (*root, "Earlier"), nullptr) << "what was read last stays";
            }

            const auto texts = takeSettingsNoticeTexts();
            EXPECT_TRUE (texts.contains ("Could not read \"" + file.getFileName() + "\"; it was moved to \"" +
                                         file.getFileName() + ".unreadable\"."))
                << texts;
        }
    }
}

TEST_F (KestruneAudioProcessorSettingsFilesTest, AChangeNeverReplacesWhatAnotherProgramWroteWhileItWrote)
{
    // Between the change's read and its new file taking the file's place (while that file is
    // synced), the other program writes the file in place: anew, or, within one tick of a coarse
    // clock (FAT's two seconds, ext4's one with small inodes), one value edited keeping the size,
    // with the times held as they were.
    const struct
    {
        const char* what;
        std::function<std::string (const TheirFile&, const std::string& current)> theirs;
        bool keepingSizeAndTimes;
    } edits[] = {
        { "written anew", [] (const TheirFile& t, const std::string&) { return t.whole; }, false },
        { "the same size and times",
          [] (const TheirFile&, const std::string& current) { return sameSizeEdit (current); }, true },
    };

    for (const bool exchange : { true, false })
    {
        for (const auto& edit : edits)
        {
            for (const auto& row : changes)
            {
                SCOPED_TRACE (juce::String (row.what) + ", " + edit.what + (exchange ? "" : ", no exchange"));
                FileReplacement::setExchangeForTests (exchange);
                ScopedTempHome home;
                const auto& their = theirFiles[row.file];
                const auto file = their.file();
                const auto p = make();
                ASSERT_TRUE (file.existsAsFile()) << "made by the start";
                const auto theirs = edit.theirs (their, file.loadFileAsString().toStdString());
                bool written = false;

                FileSync::setSyncFunctionForTests (
                    [&] (int fd, const juce::String& path)
                    {
                        const auto name = juce::File (path).getFileName();

                        if (!written && name.startsWith ("." + file.getFileName() + ".") && name.endsWith (".tmp"))
                        {
                            written = true;

                            if (edit.keepingSizeAndTimes)
                                writeKeepingSizeAndTimes (file, theirs);
                            else
                                WriterInPlace (file).writeUpTo (theirs);
                        }

                        return ::fsync (fd) == 0 ? 0 : errno;
                    });

                EXPECT_FALSE (row.change (*p)) << "not written over the other program's file";
                FileSync::setSyncFunctionForTests ({});
                EXPECT_TRUE (written);
                EXPECT_EQ (file.loadFileAsString(), juce::String (theirs)) << "the other program's edit survives";
                EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".unreadable").exists());
            }
        }
    }
}

TEST_F (KestruneAudioProcessorSettingsFilesTest, WhatIsReadLastTakesAnEditThatKeptTheFilesStamp)
{
    // Another program edits a file in place within one tick of a coarse clock: the size and the
    // times stay as they were, and so does the stamp.
    const struct
    {
        const char* what;
        std::function<std::string (const std::string&)> edit;
        std::function<void (TestProduct&)> read;
        std::function<bool (TestProduct&)> tookTheEdit;
    } rows[] = {
        { "the preset list",
          [] (const std::string& text) { return juce::String (text).replace ("Theirs 2", "THEIRS 2").toStdString(); },
          [] (TestProduct& p) { p.stateController.refreshUserPresets(); },
          [] (TestProduct& p) { return p.stateController.getPresetName (21) == "THEIRS 2"; } },
        // The document in memory holds the value set: only the file's bytes tell that it does not.
        { "a setting set to what was read",
          [] (const std::string& text) { return juce::String (text).replace ("1.25", "1.50").toStdString(); },
          [] (TestProduct& p) { p.stateController.setSharedSetting ("ui_scale", "scale", "1.25"); },
          [] (TestProduct&)
          {
              const auto root = SettingsXml::read (productConf());
              const auto* scale = root != nullptr ? SettingsXml::findChild (*root, "ui_scale") : nullptr;
              return scale != nullptr && scale->getStringAttribute ("scale") == "1.25";
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ScopedTempHome home;
        ASSERT_TRUE (productConf().getParentDirectory().createDirectory());
        WriterInPlace (productConf()).writeUpTo (theirProductSettings);
        const auto p = make();
        row.read (*p);

        writeKeepingSizeAndTimes (productConf(), row.edit (productConf().loadFileAsString().toStdString()));
        row.read (*p);
        EXPECT_TRUE (row.tookTheEdit (*p));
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
