/*
 * Checks how preset slots are saved to, deleted from and reloaded out of a settings file that also
 * holds other sections. A slot index and its stored number differ: slot 0 is number 1, and user
 * slots 20 to 29 are numbers 1000 to 1009. Tests set the active slot and a gain, call the manager,
 * then compare both its in-memory flags and the XML on disk. Those flags may change only when the
 * write succeeded, and a reload that finds no usable entry returns the slot to its built state.
 */
#include "TestPresetStore.h"

#include "framework/files/SettingsXml.h"
#include "framework/files/UnreadableSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
juce::String fileText()
{
    return testSettingsFile().loadFileAsString();
}

/** A settings file holding only shared settings sections, written as the product writes it. */
juce::String writeSettingsSections()
{
    juce::XmlElement root ("Kestrune");
    root.createNewChildElement ("ui_scale")->setAttribute ("scale", "1.25");
    root.createNewChildElement ("snap")->setAttribute ("midBandGainParam", "-6,0,6");
    testSettingsFile().getParentDirectory().createDirectory();
    // Going through SettingsXml gives the text the same layout as a later save, which the
    // byte-for-byte comparison relies on. EXPECT is used because ASSERT cannot appear in a
    // function that returns a value.
    EXPECT_EQ (SettingsXml::write (root, testSettingsFile()), SettingsXml::WriteProblem::none);
    return fileText();
}

const juce::XmlElement* storedPreset (const juce::XmlElement& root, int number)
{
    // Gives the first entry with that number, deleted or not, or null when there is no match or no
    // presets section. The pointer belongs to root and is valid only as long as that tree is.
    if (const auto* presets = SettingsXml::findChild (root, "presets"))
        for (const auto* e : presets->getChildIterator())
            if (e->getIntAttribute ("_No_") == number)
                return e;

    return nullptr;
}

void activate (ParamManager& m, int index, double gain)
{
    // The index decides which slot a following save or reload works on. Setting it directly loads
    // nothing, so the gain is set by hand as the value to be stored.
    m.activeIndex = index;
    m.getParameter (lowGain).setValue (true, gain);
}
} // namespace

class ParamManagerFileTest : public TempHomeTest
{
};

TEST_F (ParamManagerFileTest, SavingAUserSlotAddsOnePresetsSectionAndKeepsTheOthers)
{
    const auto before = writeSettingsSections();
    auto m = makeTestManager();
    activate (*m, 20, 4.5);
    m->setProperty (expressionKey, "f*2");

    ASSERT_TRUE (m->saveActivePresetToFile (testSettingsFileName));
    EXPECT_TRUE (m->presets[20].inUse);
    EXPECT_TRUE (m->presetListChanged);

    const auto after = fileText();
    // The old text up to its closing root tag must be the start of the new text, so the presets
    // section can only have been appended after the others.
    EXPECT_TRUE (after.startsWith (before.upToLastOccurrenceOf ("</Kestrune>", false, false)))
        << "the other sections stay byte for byte";

    const auto root = SettingsXml::read (testSettingsFile());
    // The two sections written beforehand and the new presets section.
    ASSERT_EQ (root->getNumChildElements(), 3);
    const auto* presets = root->getChildElement (2);
    EXPECT_EQ (presets->getTagName(), "presets");
    ASSERT_EQ (presets->getNumChildElements(), 1);

    const auto* preset = presets->getChildElement (0);
    EXPECT_EQ (preset->getTagName(), "preset");
    EXPECT_EQ (preset->getStringAttribute ("_No_"), "1000");
    EXPECT_EQ (preset->getStringAttribute ("_Name_"), "USER001");
    EXPECT_EQ (preset->getStringAttribute ("lowBandGainParam"), "4.5");
    EXPECT_EQ (preset->getStringAttribute (expressionKey), "f*2");
    // The gain is stored twice, as text on the preset and as a number on its "logical" child.
    ASSERT_NE (SettingsXml::findChild (*preset, "logical"), nullptr);
    EXPECT_EQ (SettingsXml::findChild (*preset, "logical")->getDoubleAttribute ("lowBandGainParam"), 4.5);
}

TEST_F (ParamManagerFileTest, SavingWithoutAFileCreatesIt)
{
    auto m = makeTestManager();
    activate (*m, 0, -3.0);
    ASSERT_TRUE (m->saveActivePresetToFile (testSettingsFileName));

    const auto root = SettingsXml::read (testSettingsFile());
    EXPECT_EQ (root->getTagName(), "Kestrune");
    // Slot 0 is stored as number 1, outside the range used for user slots.
    const auto* preset = storedPreset (*root, 1);
    ASSERT_NE (preset, nullptr) << "the default state is slot number 1";
    EXPECT_EQ (preset->getStringAttribute ("_Name_"), "Default");
    EXPECT_EQ (preset->getStringAttribute ("lowBandGainParam"), "-3.0");
}

TEST_F (ParamManagerFileTest, DeletingMarksThePresetAndFreesTheSlot)
{
    auto m = makeTestManager();
    activate (*m, 20, 1.0);
    ASSERT_TRUE (m->saveActivePresetToFile (testSettingsFileName));
    activate (*m, 21, 2.0);
    ASSERT_TRUE (m->saveActivePresetToFile (testSettingsFileName));
    // Slots 20 and 21 are taken by now, so the search moves on to 22.
    EXPECT_EQ (m->findFreeUserPresetSlot (testSettingsFileName), 22);

    ASSERT_TRUE (m->deletePresetFromFile (testSettingsFileName, 21));
    auto root = SettingsXml::read (testSettingsFile());
    EXPECT_EQ (storedPreset (*root, 1001)->getStringAttribute ("_Deleted_"), "1");
    // The fallback text tells an absent attribute from one set to "0": deleting slot 21 must not
    // add the mark to its neighbour.
    EXPECT_EQ (storedPreset (*root, 1000)->getStringAttribute ("_Deleted_", "missing"), "missing");
    EXPECT_EQ (m->findFreeUserPresetSlot (testSettingsFileName), 21);

    // The deleted slot reloads as the empty slot it was built as.
    m->reloadActivePresetFromFile (testSettingsFileName);
    EXPECT_FALSE (m->presets[21].inUse);
    EXPECT_EQ (m->getParameter (lowGain).getValue(), 0.0);

    // Saving into it again revives the same element.
    activate (*m, 21, 6.0);
    ASSERT_TRUE (m->saveActivePresetToFile (testSettingsFileName));
    // The tree is read again because the earlier one shows the file before this save. Two
    // children, not three, show that the old element was reused, with its mark set to "0" rather
    // than removed.
    root = SettingsXml::read (testSettingsFile());
    EXPECT_EQ (SettingsXml::findChild (*root, "presets")->getNumChildElements(), 2);
    EXPECT_EQ (storedPreset (*root, 1001)->getStringAttribute ("_Deleted_"), "0");
    EXPECT_EQ (storedPreset (*root, 1001)->getStringAttribute ("lowBandGainParam"), "6.0");
}

TEST_F (ParamManagerFileTest, FreeUserSlot)
{
    auto m = makeTestManager();
    EXPECT_EQ (m->findFreeUserPresetSlot (testSettingsFileName), 20) << "no file";

    writeTestSettingsFile ("not XML at all");
    EXPECT_EQ (m->findFreeUserPresetSlot (testSettingsFileName), 20) << "unreadable file";

    juce::String presets;

    // These ten numbers fill user slots 20 to 29. The entry without a number that is written in
    // front of them occupies no slot.
    for (int n = 1000; n < 1010; ++n)
        presets << "<preset _No_=\"" << n << "\"/>";

    writeTestSettingsFile ("<Kestrune><presets><preset _Name_=\"no number\"/>" + presets + "</presets></Kestrune>");
    EXPECT_EQ (m->findFreeUserPresetSlot (testSettingsFileName), -1) << "all ten used";

    // Marks number 1004 as deleted, which is slot 20 + 4 = 24.
    writeTestSettingsFile ("<Kestrune><presets>" + presets.replace ("1004\"", "1004\" _Deleted_=\"1\"") +
                           "</presets></Kestrune>");
    EXPECT_EQ (m->findFreeUserPresetSlot (testSettingsFileName), 24) << "a deleted preset frees its slot";
}

TEST_F (ParamManagerFileTest, ReloadTakesTheStoredVersion)
{
    // Two entries share number 1002. The first is marked deleted and has to be passed over, so the
    // name and gain come from the second. The root and section tags also differ in case from what
    // a save writes.
    writeTestSettingsFile ("<kestrune><Presets>"
                           "<preset _No_=\"1002\" _Name_=\"Old\" _Deleted_=\"1\" lowBandGainParam=\"1.0\"/>"
                           "<preset _No_=\"1002\" _Name_=\"Stored\" lowBandGainParam=\"-7.5\"/>"
                           "</Presets></kestrune>");
    auto m = makeTestManager();
    // The gain of 3.0 is an unsaved edit that the reload has to overwrite with -7.5.
    activate (*m, 22, 3.0);
    m->reloadActivePresetFromFile (testSettingsFileName);

    EXPECT_EQ (m->presets[22].name, "Stored");
    EXPECT_TRUE (m->presets[22].inUse);
    EXPECT_FALSE (m->presets[22].changed);
    EXPECT_EQ (m->getParameter (lowGain).getValue(), -7.5);
    EXPECT_EQ (m->getParameter (lowGain).getDefault(), 0.0) << "defaults come from the first-built slot";
}

TEST_F (ParamManagerFileTest, FailedWritesAreReportedAndNothingIsMarked)
{
    struct Case
    {
        const char* label;
        std::function<void()> prepare;
    };

    const Case cases[] = {
        { "file that does not parse and cannot be moved aside",
          []
          {
              writeTestSettingsFile ("<Kestrune><presets>");
              const auto aside =
                  testSettingsFile().getSiblingFile (juce::String (testSettingsFileName) + ".unreadable");
              aside.create();
              // Occupies the plain name and the numbered ones from -2 to -100, so no name is left
              // for moving the damaged file aside.
              for (int i = 2; i <= 100; ++i)
                  aside.getSiblingFile (aside.getFileName() + "-" + juce::String (i)).create();
          } },
        { "data folder is a plain file",
          []
          {
              // With a plain file where the data folder belongs, no settings file can be created
              // below it.
              const juce::File folder (SettingsXml::getDataFilePath (""));
              folder.getParentDirectory().createDirectory();
              folder.replaceWithText ("x");
          } },
    };

    for (const auto& c : cases)
    {
        // A new home for each case keeps the files left by the first from affecting the second.
        ScopedTempHome home;
        c.prepare();
        // Stays empty in the second case, where there is no settings file to compare afterwards.
        const auto before = testSettingsFile().existsAsFile() ? fileText() : juce::String();

        auto m = makeTestManager();
        activate (*m, 20, 2.0);
        // Cleared after the setup, so a true value below could only come from the failed save.
        m->presetListChanged = false;

        EXPECT_FALSE (m->saveActivePresetToFile (testSettingsFileName)) << c.label;
        EXPECT_FALSE (m->presets[20].inUse) << c.label;
        EXPECT_FALSE (m->presetListChanged) << c.label;

        if (before.isNotEmpty())
        {
            EXPECT_EQ (fileText(), before) << c.label << ": a damaged file is never replaced";
        }

        EXPECT_FALSE (m->deletePresetFromFile (testSettingsFileName, 20)) << c.label;
        m->reloadActivePresetFromFile (testSettingsFileName);
        // The edit of 2.0 is dropped even though nothing could be read from disk.
        EXPECT_EQ (m->getParameter (lowGain).getValue(), 0.0) << c.label << ": reload falls back to the slot as built";
    }
}

TEST_F (ParamManagerFileTest, TheFileIsReplacedWholeNeverRewrittenInPlace)
{
    writeSettingsSections();
    const auto inode = []
    {
        // The inode number identifies the file itself, not its name: writing in place would keep
        // it, while renaming a new file over the old one changes it. A failed stat gives 0.
        struct stat info;
        return ::stat (testSettingsFile().getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
    };
    const auto before = inode();

    auto m = makeTestManager();
    activate (*m, 20, 1.0);
    ASSERT_TRUE (m->saveActivePresetToFile (testSettingsFileName));

    EXPECT_NE (inode(), before) << "a new file was renamed over the old one";
    // Only what the write replaced, under the name it is removed from at the next write.
    EXPECT_EQ (testSettingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 2)
        << "no temporary file is left behind";
    // This one retired file and the settings file make up the two files counted above.
    EXPECT_EQ (UnreadableSettings::findRetired (testSettingsFile()).size(), 1u);
}
} // namespace kestrune
