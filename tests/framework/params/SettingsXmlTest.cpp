/*
 * Checks what the settings reader accepts, what the writer produces or refuses, and how the two
 * treat a file that does not read. A test puts bytes, a pipe, a folder or a lock file in place,
 * calls read, readFile or write, and compares the outcome, the bytes left in the file and beside
 * it, and the notices the user would see. The parsed document, the queue of notices and the test
 * hooks are shared between tests, so the fixture clears them on both sides. Notices are taken as
 * they are checked, which makes the order of those calls part of each test.
 */
#include "TestPresetStore.h"

#include "framework/files/FileReplacement.h"
#include "framework/files/FileSync.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/SettingsXml.h"
#include "framework/files/ValidText.h"
#include "framework/params/GlobalParamList.h"
#include "framework/params/SharedSettings.h"
#include "support/NonCharacterText.h"
#include "support/TempHome.h"
#include "support/UnreadableSettingsFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// The path is asked for anew on each call, so it follows the temporary home of the running test.
juce::File settingsFile()
{
    return juce::File (SettingsXml::getDataFilePath ("global.conf"));
}

/** A document as another product or an older version may have left it: the writer's format
    changed by hand or by another writer, every form JUCE's reader took. */
std::string utf16 (const std::string& ascii, bool bigEndian)
{
    // The byte order mark comes first, then each character as two bytes: "<" (0x3C) becomes 3C 00
    // in little-endian order and 00 3C in big-endian order. This holds for ASCII only, since the
    // other byte is always zero.
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";

    for (const char c : ascii)
        bytes += bigEndian ? std::string{ '\0', c } : std::string{ c, '\0' };

    return bytes;
}
} // namespace

class SettingsXmlTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // The shared document is dropped first, so that nothing parsed from an earlier test's home
        // is taken for this one's.
        SharedSettings::freeDocument();
        takeSettingsNotices();
    }
    void TearDown() override
    {
        // Put back here and not only in the tests, because a failed ASSERT leaves a test early and
        // its sync function refers to locals that are then gone.
        FileSync::setSyncFunctionForTests ({});
        FileReplacement::setExchangeForTests (true);
        SharedSettings::freeDocument();
        takeSettingsNotices();
    }
};

namespace
{
/** Writes bytes into the file itself, as a text editor that saves in place does: same inode. */
void writeInPlace (const juce::File& file, const std::string& bytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (::write (fd, bytes.data(), bytes.size()), (ssize_t) bytes.size());
    ::close (fd);
}

/** What a write does to what stands in the file's place: it reads the file, then writes a
    document of its own in its place. */
SettingsXml::WriteProblem writeOver (const juce::File& file)
{
    // Unlike a real change, nothing of the content read goes into the new document. Only the
    // record of what was read is handed on, which decides whether the file may be replaced and
    // what is moved aside.
    const auto read = SettingsXml::readFile (file);
    juce::XmlElement root ("Kestrune");
    root.createNewChildElement ("sliderMode")->addTextElement ("velocity");
    return SettingsXml::write (root, file, &read);
}

const std::string wholeDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kestrune>\r\n"
                                  "  <sliderMode>linear</sliderMode>\r\n</Kestrune>\r\n";

/** The file system's clock as it reads one file's times: other bytes, the same size and times. */
void writeKeepingSizeAndTimes (const juce::File& file, const std::string& bytes)
{
    struct stat before
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);
    // The replacement bytes must have the old length, or the size alone would give the edit away
    // and the case would prove nothing.
    ASSERT_EQ ((size_t) before.st_size, bytes.size());
    writeInPlace (file, bytes);
    // The write moved the modification time, so both times are set back after it. The
    // status-change time cannot be set this way.
    const timespec times[] = { before.st_atim, before.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}
} // namespace

// Builds the largest file the product is expected to write and reads it back. This guards the
// distance between what the writers produce and the size limit of the reader.
TEST_F (SettingsXmlTest, EveryFileOurWritersWriteReadsBackWhole)
{
    // Every slot of the product settings file saved with the longest band-model expression the
    // product takes, then the shared settings sections: far below the size limit.
    auto m = makeTestManager();
    juce::String expression;

    // The piece is 18 characters long, so the loop ends after 3640 rounds at exactly 65520. Each
    // slot then appends its number, which completes the dangling minus and makes the expressions
    // differ, within the 16 characters left free.
    while (expression.length() < 65536 - 16)
        expression << "f * 2.5 + g / 3 - ";

    for (int slot = 0; slot < m->getSlotCount(); ++slot)
    {
        m->activeIndex = slot;
        m->setProperty (expressionKey, expression + juce::String (slot));
        ASSERT_TRUE (m->saveActivePresetToFile (testSettingsFileName));
    }

    // The shared sections go through another writer into the same file, so this also shows that
    // setting one keeps the presets saved before.
    ASSERT_EQ (SharedSettings::set (testSettingsFileName, "ui_scale", "scale", "1.25"),
               SettingsXml::WriteProblem::none);
    ASSERT_EQ (SharedSettings::set (testSettingsFileName, "snap", "midBandGainParam", "-6,0,6"),
               SettingsXml::WriteProblem::none);

    const auto text = testSettingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n            ")) << "attribute lists wrapped";
    // The limit is 16 MiB, so the full file has to stay below 4 MiB.
    EXPECT_LT (testSettingsFile().getSize(), SettingsXml::maxFileBytes / 4);

    const auto root = SettingsXml::read (testSettingsFile());
    ASSERT_NE (root, nullptr);
    // With false as the second argument the order of the attributes counts too, so the tree must
    // match that of JUCE's parser exactly.
    EXPECT_TRUE (root->isEquivalentTo (juce::parseXML (text).get(), false)) << "read as JUCE's reader reads it";
    const auto* presets = SettingsXml::findChild (*root, "presets");
    ASSERT_NE (presets, nullptr);
    EXPECT_EQ (presets->getNumChildElements(), m->getSlotCount());
    EXPECT_TRUE (takeSettingsNotices().empty());
}

// Stores 100 random names, each as two attributes, and reads them back. The fixed seed gives the
// same names on every run, so a failure can be repeated.
TEST_F (SettingsXmlTest, WhatTheWriterWritesOfAnyCodePointsReadsBack)
{
    juce::Random random (4302);
    juce::XmlElement root ("Kestrune");
    auto* presets = root.createNewChildElement ("presets");
    juce::StringArray written;

    for (int i = 0; i < 100; ++i)
    {
        // nextInt (32) gives 0 to 31, so a name has 1 to 32 code points and is never empty.
        written.add (randomCodePoints (random, 1 + random.nextInt (32)));
        auto* preset = presets->createNewChildElement ("preset");
        preset->setAttribute ("_Name_", written[i]);
        preset->setAttribute (modelNameKey, written[i]);
    }

    ASSERT_EQ (SettingsXml::createDataFolder(), SettingsXml::WriteProblem::none);
    ASSERT_EQ (SettingsXml::write (root, settingsFile()), SettingsXml::WriteProblem::none);
    const auto result = SettingsXml::readFile (settingsFile());
    ASSERT_EQ (result.outcome, SettingsXml::ReadOutcome::parsed);
    const auto* read = SettingsXml::findChild (*result.root, "presets");
    ASSERT_NE (read, nullptr);
    ASSERT_EQ (read->getNumChildElements(), written.size());

    for (int i = 0; i < written.size(); ++i)
    {
        // The comparison is with ValidText::of, not with the raw name: code points a document
        // cannot hold come back in the form that function gives them.
        EXPECT_EQ (read->getChildElement (i)->getStringAttribute ("_Name_"), ValidText::of (written[i]));
        EXPECT_EQ (read->getChildElement (i)->getStringAttribute (modelNameKey), ValidText::of (written[i]));
    }

    EXPECT_TRUE (takeSettingsNotices().empty());
}

// Each case stores a name with bytes or references that are no character, then goes through
// reading, choosing, saving and reading again. The point is that such a name costs at most its bad
// characters, never the preset or the file.
TEST_F (SettingsXmlTest, NamesThatAreNotCharactersNeverCostTheUserPresets)
{
    struct Case
    {
        std::string what, stored; // the name's bytes in the file
        juce::String read;
    };

    // 55296 is 0xD800, the first surrogate, and 1114112 is 0x110000, one past the last code point.
    // Both references are expected to read as the first of the byte cases does.
    std::vector<Case> cases{
        { "a lone surrogate as JUCE's writer stores it", "a&#55296;b", validBetween (nonCharacterByteCases()[0]) },
        { "beyond U+10FFFF as JUCE's writer stores it", "a&#1114112;b", validBetween (nonCharacterByteCases()[0]) },
    };

    for (const auto& c : nonCharacterByteCases())
        cases.push_back ({ c.what, "a" + c.bytes + "b", validBetween (c) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The numbers 1000 and 1001 are read into slots 20 and 21. The second preset has a plain
        // name and shows that a bad neighbour does not take it along.
        writeBytes (testSettingsFile(), "<Kestrune><presets><preset _No_=\"1000\" _Name_=\"" + c.stored + "\" " +
                                            modelNameKey + "=\"" + c.stored +
                                            "\"/><preset _No_=\"1001\" _Name_=\"Other\"/></presets></Kestrune>");

        // Read, chosen, and a new preset created from it: the file reads back with every preset.
        auto controller = makeTestController();
        EXPECT_EQ (controller->getManager().presets[20].name, c.read);
        controller->selectPreset (20);
        EXPECT_EQ (controller->getManager().getStringProperty (modelNameKey), c.read);
        // The new preset is made from the chosen one, so the name that was read is now written out
        // again. The check at the end finds it in slot 22 after a fresh start.
        ASSERT_TRUE (controller->saveUserPreset (22, "Created"));
        controller.reset();

        const auto again = makeTestController();
        const auto& presets = again->getManager().presets;
        EXPECT_TRUE (presets[20].inUse && presets[21].inUse && presets[22].inUse);
        EXPECT_EQ (presets[20].name, c.read);
        EXPECT_EQ (presets[21].name, "Other");
        EXPECT_EQ (presets[22].name, "Created");
        again->selectPreset (22);
        EXPECT_EQ (again->getManager().getStringProperty (modelNameKey), c.read);
        EXPECT_TRUE (takeSettingsNotices().empty());
        // No copy aside means the file was read as it stood at every step, not set aside and
        // rebuilt.
        EXPECT_FALSE (testSettingsFile().getSiblingFile (testSettingsFile().getFileName() + ".unreadable").exists());
    }
}

// The same document in six encodings and layouts: bare, with a declaration, with a UTF-8 mark, as
// UTF-16 in both byte orders, and with white space around it. The big-endian form has no
// declaration, so its mark alone has to tell the encoding.
TEST_F (SettingsXmlTest, FormsOtherWritersLeftReadAsBefore)
{
    const std::string body = "<Kestrune>\n  <sliderMode>linear</sliderMode>\n"
                             "  <!-- a comment -->\n  <other a=\"&#13;&#10;&amp;&lt;\" b='x'>t&gt;</other>\n"
                             "</Kestrune>\n";
    const std::string forms[] = {
        body,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body,
        "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n" + body,
        utf16 ("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body, false),
        utf16 (body, true),
        " \r\n\t" + body + "\r\n\r\n",
    };

    for (const auto& form : forms)
    {
        writeBytes (settingsFile(), form);
        const auto root = SettingsXml::read (settingsFile());
        ASSERT_NE (root, nullptr) << form;
        EXPECT_EQ (SettingsXml::findChild (*root, "sliderMode")->getAllSubText(), "linear");
        // The attribute was stored as references, and these must come back as the characters
        // themselves. A literal line break in an attribute could be normalised to a space.
        EXPECT_EQ (SettingsXml::findChild (*root, "other")->getStringAttribute ("a"), "\r\n&<");
        EXPECT_TRUE (settingsFile().existsAsFile());
    }

    EXPECT_TRUE (takeSettingsNotices().empty());
}

TEST_F (SettingsXmlTest, TheSizeLimitIsWhereItSays)
{
    // A document padded with white space to exactly the limit reads; one byte more does not.
    const std::string document = "<Kestrune><sliderMode>linear</sliderMode></Kestrune>";
    // The padding is the limit less the document's own length, so the file has exactly
    // maxFileBytes bytes. Trailing white space keeps it well-formed, which leaves the size as the
    // only reason to refuse the next one.
    std::string text = document + std::string ((size_t) SettingsXml::maxFileBytes - document.size(), ' ');
    writeBytes (settingsFile(), text);
    EXPECT_NE (SettingsXml::read (settingsFile()), nullptr);

    writeBytes (settingsFile(), text + " ");
    EXPECT_EQ (SettingsXml::readFile (settingsFile()).outcome, SettingsXml::ReadOutcome::unreadable);
    EXPECT_EQ (writeOver (settingsFile()), SettingsXml::WriteProblem::none);
    // The copy has the full limit plus one byte, so what was too large to read is still moved
    // whole and not cut.
    EXPECT_EQ (settingsFile().getSiblingFile ("global.conf.unreadable").getSize(), SettingsXml::maxFileBytes + 1);
}

// Follows one folder from no file at all to 100 copies kept aside. The steps build on each other:
// each takes the next name, so their order and the number of notices taken in between must stay as
// they are.
TEST_F (SettingsXmlTest, UnreadableFilesAreMovedAsideUnderFreeNamesAndNeverDeleted)
{
    // Missing stays missing.
    auto result = SettingsXml::readFile (settingsFile());
    EXPECT_EQ (result.outcome, SettingsXml::ReadOutcome::missing);
    EXPECT_TRUE (takeSettingsNotices().empty());

    // A pipe in the file's place neither hangs the reader nor the write, which moves it aside.
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a reader that opened it like a plain file would hang the test.
    ASSERT_EQ (::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (SettingsXml::readFile (settingsFile()).outcome, SettingsXml::ReadOutcome::unreadable);
    EXPECT_EQ (writeOver (settingsFile()), SettingsXml::WriteProblem::none);
    EXPECT_NE (SettingsXml::read (settingsFile()), nullptr);

    // The next names are "-2", "-3" and so on; with every name taken the file stays and must not
    // be replaced, and the user is told what stands in the way.
    const juce::String names[] = { "global.conf.unreadable", "global.conf.unreadable-2", "global.conf.unreadable-3" };

    // Starts at 1 because the pipe already took the name without a number.
    for (int i = 1; i < 3; ++i)
    {
        writeBytes (settingsFile(), "damaged " + std::to_string (i));
        EXPECT_EQ (writeOver (settingsFile()), SettingsXml::WriteProblem::none);
        EXPECT_EQ (settingsFile().getSiblingFile (names[i]).loadFileAsString(), "damaged " + juce::String (i));
    }

    // One notice for the pipe and one for each of the two damaged files.
    EXPECT_EQ (takeSettingsNotices().size(), 3u);

    // With the three names already used, 4 to 100 fill the last of the 100.
    for (int i = 4; i <= 100; ++i)
        ASSERT_TRUE (settingsFile().getSiblingFile ("global.conf.unreadable-" + juce::String (i)).create());

    for (const bool exchange : { true, false })
    {
        FileReplacement::setExchangeForTests (exchange);
        // The file is written again in each round, which makes it a changed file and is why the
        // same notice is due a second time.
        writeBytes (settingsFile(), "damaged again");
        EXPECT_EQ (writeOver (settingsFile()), SettingsXml::WriteProblem::tooManyCopies);
        EXPECT_EQ (settingsFile().loadFileAsString(), "damaged again");
        EXPECT_EQ (takeSettingsNoticeTexts(), "Could not read \"global.conf\", and 100 copies of it fill \"" +
                                                  settingsFile().getParentDirectory().getFullPathName() +
                                                  "\": please remove those you do not need.");
        EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, ".global.conf.*"),
                   0)
            << "no temporary left";
    }

    // Told once, however often it is read; a changed file that still does not read, once more.
    result = SettingsXml::readFile (settingsFile(), SettingsXml::Unreadable::left);
    // The same damaged file was reported by the write just before, so this read adds no notice,
    // and mayReplace keeps a caller from writing over it.
    EXPECT_EQ (result.outcome, SettingsXml::ReadOutcome::keptUnreadable);
    EXPECT_FALSE (result.mayReplace());
    EXPECT_TRUE (takeSettingsNotices().empty());
    writeBytes (settingsFile(), "damaged once more");
    EXPECT_EQ (SettingsXml::readFile (settingsFile(), SettingsXml::Unreadable::left).outcome,
               SettingsXml::ReadOutcome::keptUnreadable);
    EXPECT_EQ (takeSettingsNotices().size(), 1u);
}

// Goes through the kinds of thing that can stand at the path without being a file. The notice has
// to say which kind it was.
TEST_F (SettingsXmlTest, WhatIsNoFileInASettingsFilesPlaceIsSetAsideAndSaidWhatItIs)
{
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());

    forEachNotAFileAt (settingsFile(), notAFileCases(),
                       [] (const auto& c)
                       {
                           EXPECT_EQ (writeOver (settingsFile()), SettingsXml::WriteProblem::none);
                           EXPECT_EQ (takeSettingsNoticeTexts(), "Could not read \"global.conf\" (" +
                                                                     juce::String (c.what) +
                                                                     "); it was moved to \"global.conf.unreadable\".");
                           // Both places are emptied so that the next case finds the path free and
                           // the name without a number free again. Otherwise it would be moved to
                           // "-2" and the text would differ.
                           removeWhatIsAt (settingsFile().getSiblingFile ("global.conf.unreadable"));
                           removeWhatIsAt (settingsFile());
                       });
}

// Changes the file between a write's read and its replacement and checks who wins. A file that
// reads by then is never replaced by the write, while one that still does not read is moved aside
// with all it holds at that moment.
TEST_F (SettingsXmlTest, AWriteReplacesOnlyWhatItReadWhateverTheClockSays)
{
    const auto half = wholeDocument.substr (0, wholeDocument.size() / 2);
    auto sameSize = wholeDocument;
    // Both words have 6 letters, so the edited document keeps the length that
    // writeKeepingSizeAndTimes demands.
    sameSize.replace (sameSize.find ("linear"), 6, "LINEAR");

    // What another program does to the file between the write's read and its replacement (while
    // the write's own new file is synced), and what the write then leaves.
    const struct
    {
        const char* what;
        std::string before;
        std::function<void (const juce::File&)> meanwhile;
        SettingsXml::WriteProblem problem;
        std::string kept; // written: what "global.conf.unreadable" holds (empty: nothing); else what the file holds
    } cases[] = {
        { "a readable file, untouched", wholeDocument, [] (const juce::File&) {}, SettingsXml::WriteProblem::none, {} },
        // Within one tick of a coarse clock: only the bytes tell.
        { "a readable file, edited in place keeping its size and times", wholeDocument,
          [&] (const juce::File& f) { writeKeepingSizeAndTimes (f, sameSize); }, SettingsXml::WriteProblem::busy,
          sameSize },
        { "a readable file, replaced by a rename", wholeDocument,
          [&] (const juce::File& f)
          {
              // A rename puts a different inode at the path, where the case before changed the
              // bytes of the same one. Both must be noticed.
              const auto other = f.getSiblingFile ("other");
              writeBytes (other, sameSize);
              ASSERT_TRUE (other.moveFileTo (f));
          },
          SettingsXml::WriteProblem::busy, sameSize },
        { "half a file, paused", half, [] (const juce::File&) {}, SettingsXml::WriteProblem::none, half },
        { "half a file, more of it written", half,
          [&] (const juce::File& f) { writeInPlace (f, wholeDocument.substr (0, wholeDocument.size() - 3)); },
          SettingsXml::WriteProblem::none, wholeDocument.substr (0, wholeDocument.size() - 3) },
        { "half a file, finished meanwhile", half, [] (const juce::File& f) { writeInPlace (f, wholeDocument); },
          SettingsXml::WriteProblem::busy, wholeDocument },
    };

    for (const bool exchange : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (exchange ? "" : ", no exchange"));
            FileReplacement::setExchangeForTests (exchange);
            settingsFile().getParentDirectory().deleteRecursively();
            ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
            writeBytes (settingsFile(), c.before);
            const auto read = SettingsXml::readFile (settingsFile());
            bool done = false;

            // The sync function serves as the moment in between: the write syncs its own new file
            // after it has read the old one and before it puts the new one in place.
            FileSync::setSyncFunctionForTests (
                [&] (int fd, const juce::String& path)
                {
                    // The name picks out the write's temporary among all that is synced, and the
                    // flag lets the interference happen once, even if that file is synced again.
                    if (!done && juce::File (path).getFileName().startsWith (".global.conf."))
                    {
                        done = true;
                        c.meanwhile (settingsFile());
                    }

                    // The real sync is still made, and its error number handed on, so apart from
                    // the interference the write takes its usual course.
                    return ::fsync (fd) == 0 ? 0 : errno;
                });

            juce::XmlElement root ("Kestrune");
            root.createNewChildElement ("mouseSensitivity")->addTextElement ("150");
            EXPECT_EQ (SettingsXml::write (root, settingsFile(), &read), c.problem);
            FileSync::setSyncFunctionForTests ({});
            // If the write no longer synced such a file, the other program's part would never run
            // and the untouched outcome would be tested instead. This catches that.
            EXPECT_TRUE (done);

            const auto aside = settingsFile().getSiblingFile ("global.conf.unreadable");

            if (c.problem == SettingsXml::WriteProblem::none)
            {
                const auto written = SettingsXml::read (settingsFile());
                ASSERT_NE (written, nullptr);
                EXPECT_EQ (written->getChildElementAllSubText ("mouseSensitivity", {}), "150");
                EXPECT_EQ (aside.existsAsFile(), !c.kept.empty());

                if (!c.kept.empty())
                {
                    EXPECT_EQ (aside.loadFileAsString().toStdString(), c.kept) << "kept aside whole";
                }
            }
            else
            {
                // What the other program wrote stays in place, and nothing is moved.
                EXPECT_EQ (settingsFile().loadFileAsString().toStdString(), c.kept);
                EXPECT_FALSE (aside.exists());
            }

            // What was replaced may stay under a hidden name of the same pattern until the next
            // write, so the number expected is that of the retired files and not 0.
            EXPECT_EQ (
                settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, ".global.conf.*"),
                (int) UnreadableSettings::findRetired (settingsFile()).size())
                << "no temporary left, only what was replaced, until the next write";
            takeSettingsNotices();
        }
    }
}

// Reading alone must change nothing on disk, whatever is wrong with the file. Each case is read
// twice to show that the notice is given only the first time.
TEST_F (SettingsXmlTest, AReadLeavesAFileThatDoesNotReadWhereItIsAndSaysSoOnce)
{
    for (const auto& c : unreadableSettingsCases())
    {
        SCOPED_TRACE (c.name);
        // The case before may have left something that cannot be written over, such as a folder,
        // so the place is cleared first.
        removeWhatIsAt (settingsFile());
        c.write (settingsFile());
        const auto before = contentsAt (settingsFile());
        const auto stamp = SettingsXml::stampOf (settingsFile());
        const juce::String what = before.startsWith ("folder:") ? " (a folder)" : "";

        // Looked at once, then left: nothing copied, moved or written.
        for (int read = 1; read <= 2; ++read)
        {
            const auto result = SettingsXml::readFile (settingsFile(), SettingsXml::Unreadable::left);
            EXPECT_EQ (result.outcome, SettingsXml::ReadOutcome::keptUnreadable);
            EXPECT_EQ (result.root, nullptr);
            EXPECT_TRUE (contentsAt (settingsFile()) == before);
            // The bytes could be the same after a move and a copy back. The stamp shows that the
            // file itself was not touched.
            EXPECT_EQ (SettingsXml::stampOf (settingsFile()), stamp);
            EXPECT_FALSE (settingsFile().getSiblingFile ("global.conf.unreadable").exists());
            EXPECT_EQ (takeSettingsNoticeTexts(),
                       read == 1 ? "Could not read \"global.conf\"" + what + "; it was left as it is."
                                 : juce::String());
        }
    }

    removeWhatIsAt (settingsFile());
}

// The test plays the slow program itself by holding a descriptor open between two halves of a
// write. First only reads come in the pause, then a replacement does.
TEST_F (SettingsXmlTest, AFileWrittenSlowlyInPlaceIsKeptAsideWholeByAWriteAndReadOnceWhole)
{
    const auto half = wholeDocument.substr (0, wholeDocument.size() / 2);
    const auto aside = settingsFile().getSiblingFile ("global.conf.unreadable");

    // Another program has written half and pauses, for as long as it likes: a read leaves it.
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    const int fd =
        ::open (settingsFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::write (fd, half.data(), half.size()), (ssize_t) half.size());
    // Null here because no whole document has been read at this path yet. Later, in the same
    // state, there is one to fall back on.
    EXPECT_EQ (SettingsXml::read (settingsFile()), nullptr);
    EXPECT_EQ (settingsFile().loadFileAsString(), juce::String (half));
    EXPECT_FALSE (aside.exists());
    EXPECT_EQ (takeSettingsNoticeTexts(), "Could not read \"global.conf\"; it was left as it is.");

    // Once it reads, it is read.
    const auto rest = wholeDocument.substr (half.size());
    ASSERT_EQ (::write (fd, rest.data(), rest.size()), (ssize_t) rest.size());
    auto root = SettingsXml::read (settingsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildElementAllSubText ("sliderMode", {}), "linear");
    ::close (fd);

    // Again, and a write comes in the pause: the program's file is moved aside by a rename, so
    // the rest of its write lands there, whole; the write builds on what was last read.
    const int again = ::open (settingsFile().getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE (again, 0);
    ASSERT_EQ (::write (again, half.data(), half.size()), (ssize_t) half.size());
    // The outcome speaks of the file on disk, while the root is the document last read from it. A
    // caller that looked only for a null root would take the file for readable.
    const auto read = SettingsXml::readFile (settingsFile());
    EXPECT_EQ (read.outcome, SettingsXml::ReadOutcome::unreadable);
    ASSERT_NE (read.root, nullptr) << "what was last read here";
    auto written = *read.root;
    written.createNewChildElement ("useOpenGL")->addTextElement ("yes");
    EXPECT_EQ (SettingsXml::write (written, settingsFile(), &read), SettingsXml::WriteProblem::none);
    // The write has moved the file this descriptor belongs to, so these bytes complete the copy
    // aside and leave the new settings file alone.
    ASSERT_EQ (::write (again, rest.data(), rest.size()), (ssize_t) rest.size());
    ::close (again);

    EXPECT_EQ (aside.loadFileAsString(), juce::String (wholeDocument)) << "the other program's write, whole";
    root = SettingsXml::read (settingsFile());
    ASSERT_NE (root, nullptr);
    // sliderMode comes from the document last read and useOpenGL from the change, so the pause of
    // the other program cost neither.
    EXPECT_EQ (root->getChildElementAllSubText ("sliderMode", {}), "linear");
    EXPECT_EQ (root->getChildElementAllSubText ("useOpenGL", {}), "yes");
    EXPECT_EQ (takeSettingsNoticeTexts(),
               "Could not read \"global.conf\"; it was moved to \"global.conf.unreadable\".");
}

TEST_F (SettingsXmlTest, WhatTheReaderWouldRefuseIsNeverWritten)
{
    // A product settings file just below the size limit, as long presets leave it: the save that
    // would take it past the limit is refused and said, and the file stays as it was.
    const std::string opening = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kestrune>\r\n  <long a=\"";
    const std::string closing = "\"/>\r\n</Kestrune>\r\n";
    auto controller = makeTestController();
    ASSERT_TRUE (testSettingsFile().getParentDirectory().createDirectory());
    writeBytes (testSettingsFile(),
                opening +
                    std::string ((size_t) SettingsXml::maxFileBytes - 100 - opening.size() - closing.size(), 'x') +
                    closing);
    const auto stamp = SettingsXml::stampOf (testSettingsFile());

    const auto refused = controller->saveUserPreset (20, "Long");
    EXPECT_FALSE (refused.ok());
    EXPECT_EQ (refused.problem, SettingsXml::WriteProblem::tooLarge);
    EXPECT_EQ (refused.describe (testSettingsFileName, "Long", "saved"),
               "The preset \"Long\" was not saved. The settings file \"" + testSettingsFile().getFullPathName() +
                   "\" would be larger than 16 MiB, more than can be read back, so it was not written.");
    // An equal stamp shows that the file was not even replaced by an identical one: the refusal
    // came before anything was put in its place.
    EXPECT_EQ (SettingsXml::stampOf (testSettingsFile()), stamp);
    EXPECT_TRUE (takeSettingsNotices().empty());

    // Nested deeper than the reader takes.
    juce::XmlElement deep ("Kestrune");
    auto* inner = &deep;

    // 39 elements inside the root make 40 levels. The document is tiny, so its depth is what makes
    // it unreadable here and not its size.
    for (int depth = 1; depth < 40; ++depth)
        inner = inner->createNewChildElement ("a");

    EXPECT_EQ (SettingsXml::write (deep, testSettingsFile()), SettingsXml::WriteProblem::wouldNotReadBack);
    EXPECT_EQ (SettingsXml::stampOf (testSettingsFile()), stamp);
}

// Puts things that are no plain file where the lock belongs and tries three ways to write: a
// preset, a shared setting and the preferences. All must refuse with the same problem, and neither
// settings file may come into being.
TEST_F (SettingsXmlTest, ALockFileThatCannotServeStopsEveryWriterAtOnceAndIsNamed)
{
    auto controller = makeTestController();
    GlobalParamList preferences;
    const auto lock = DataFolder::lockFile();
    ASSERT_EQ (SettingsXml::createDataFolder(), SettingsXml::WriteProblem::none);
    // The target is a real file, so a link to it would open without trouble. Such a case is
    // refused for being a link and not for leading nowhere.
    const auto target = lock.getSiblingFile ("elsewhere");
    ASSERT_TRUE (target.create());

    forEachNotAFileAt (
        lock, notAFileOrLinkCases (target),
        [&] (const auto& c)
        {
            const auto text =
                "The lock file \"" + lock.getFullPathName() + "\" is " + c.what + ", not a file: please remove it.";
            const auto saved = controller->saveUserPreset (20, "Mine");
            EXPECT_EQ (saved.problem, SettingsXml::WriteProblem::lockFileUnusable);
            EXPECT_EQ (saved.describe (testSettingsFileName, "Mine", "saved"),
                       "The preset \"Mine\" was not saved. " + text);
            EXPECT_EQ (SharedSettings::set (testSettingsFileName, "ui_scale", "scale", "1.25"),
                       SettingsXml::WriteProblem::lockFileUnusable);
            EXPECT_EQ (preferences.save(), SettingsXml::WriteProblem::lockFileUnusable);
            EXPECT_EQ (SettingsXml::describe (SettingsXml::WriteProblem::lockFileUnusable, settingsFile()), text);
            EXPECT_FALSE (testSettingsFile().exists());
            EXPECT_FALSE (settingsFile().exists());
        });

    // The same controller saves once the obstacle is gone, so a refusal leaves nothing behind that
    // would block later writes.
    EXPECT_TRUE (controller->saveUserPreset (20, "Mine"));
}

// The stamp is taken before the other instance's rename and handed to setAside after it. This
// plays out the race in a fixed order, without a second process.
TEST_F (SettingsXmlTest, OnlyTheFileThatWasReadIsMovedAside)
{
    // Another instance writes a good file between this reader's read and its move.
    writeBytes (settingsFile(), "damaged");
    const auto damaged = SettingsXml::stampOf (settingsFile());
    ASSERT_TRUE (damaged.exists);

    const auto replacement = settingsFile().getSiblingFile ("replacement");
    writeBytes (replacement, "<Kestrune/>");
    ASSERT_TRUE (replacement.moveFileTo (settingsFile()));

    juce::File movedTo;
    // The stamp still describes the damaged file, and the one now in place differs from it.
    // setAside has to answer changed and leave the good file where it is, since a move by name
    // alone would take it away.
    EXPECT_EQ (UnreadableSettings::setAside (settingsFile(), damaged, movedTo), UnreadableSettings::SetAside::changed);
    EXPECT_EQ (settingsFile().loadFileAsString(), "<Kestrune/>");
    EXPECT_FALSE (settingsFile().getSiblingFile ("global.conf.unreadable").exists());
}
} // namespace kestrune
