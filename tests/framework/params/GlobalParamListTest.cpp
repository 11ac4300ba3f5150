/*
 * Follows the shared preferences between a GlobalParamList and global.conf in a temporary home
 * folder. The tests prepare the file or leave it out, call load(), and look at the parameters;
 * then save() writes them and the file is read again through SettingsXml. A missing file is
 * created by the load, while one that cannot be used leaves the defaults in force and stays
 * untouched until a save.
 */
#include "framework/params/GlobalParamList.h"
#include "framework/files/SettingsXml.h"
#include "support/TempHome.h"
#include "support/UnreadableSettingsFiles.h"

#include <gtest/gtest.h>

namespace kestrune
{
using kestrune::test::takeSettingsNotices;
using kestrune::test::TempHomeTest;

namespace
{
// The path is worked out on each call rather than kept, so it follows the temporary home of the
// test that is running.
juce::File globalConf()
{
    return juce::File (SettingsXml::getDataFilePath ("global.conf"));
}

void writeText (const juce::File& file, const juce::String& text)
{
    // The folder may not exist yet in a new home, and the write would fail without it. A failed
    // assertion leaves this helper but does not end the calling test.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}
} // namespace

class GlobalParamListTest : public TempHomeTest
{
};

TEST_F (GlobalParamListTest, DataFolderIsUnderTheUsersConfigFolder)
{
    // An empty name gives the data folder itself.
    EXPECT_EQ (SettingsXml::getDataFilePath (""), tempHome.configFolder().getChildFile ("Kestrune").getFullPathName());
    EXPECT_EQ (globalConf(), tempHome.configFolder().getChildFile ("Kestrune/global.conf"));
}

TEST_F (GlobalParamListTest, FirstStartCreatesTheFileWithDefaults)
{
    GlobalParamList prefs;
    prefs.load ("global.conf");

    ASSERT_TRUE (globalConf().existsAsFile());
    const auto text = globalConf().loadFileAsString();
    // Checked on the raw text because the declaration and the CRLF line ends are no longer visible
    // once the file is parsed.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n<Kestrune>\r\n"));

    const auto root = SettingsXml::read (globalConf());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "Kestrune");

    const char* ids[] = { "sliderMode",
                          "mouseSensitivity",
                          "useOpenGL",
                          "checkForUpdate",
                          "showUpdateNotifications",
                          "cacheAnalyzedAudioFiles",
                          "id" };
    // There are six values for seven tags: the last tag, "id", has no fixed default, so the loop
    // skips its value and the range check below covers it.
    const char* values[] = { "velocity", "100", "no", "no", "no", "no" };
    // Stops the test if a child is missing, since the loop uses each child pointer without a null
    // check.
    ASSERT_EQ (root->getNumChildElements(), 7);

    for (int i = 0; i < 7; ++i)
    {
        const auto* child = root->getChildElement (i);
        EXPECT_EQ (child->getTagName(), ids[i]);

        if (i < 6)
        {
            EXPECT_EQ (child->getAllSubText(), values[i]);
        }
    }

    const int id = root->getChildElement (6)->getAllSubText().getIntValue();
    // The id has at most eight digits, from 0 to 99999999.
    EXPECT_GE (id, 0);
    EXPECT_LT (id, 100000000);
}

TEST_F (GlobalParamListTest, ReadsTagsAndChoicesIgnoringCaseAndKeepsUnknownChildren)
{
    // The root and one tag differ in case from what save() writes, "Linear" differs from the
    // stored choice, and <extra> belongs to no parameter.
    writeText (globalConf(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kestrune><SLIDERMODE>Linear</SLIDERMODE>"
                             "<mouseSensitivity>150</mouseSensitivity><extra keep=\"1\">text</extra></kestrune>");

    GlobalParamList prefs;
    prefs.load ("global.conf");
    EXPECT_EQ (prefs.getParameter (GlobalParamList::sliderMode).getIntValue(), 1);
    EXPECT_EQ (prefs.getParameter (GlobalParamList::mouseSensitivity).getIntValue(), 150);
    // The file has no such tag, so the parameter keeps its default, choice 0, which is written as
    // "no".
    EXPECT_EQ (prefs.getParameter (GlobalParamList::useOpenGL).getIntValue(), 0);

    prefs.getParameter (GlobalParamList::useOpenGL).setValueFromText ("yes");
    ASSERT_EQ (prefs.save(), SettingsXml::WriteProblem::none);
    EXPECT_GT (prefs.getLastModified(), 0);

    const auto root = SettingsXml::read (globalConf());
    ASSERT_NE (root, nullptr);
    const auto* extra = root->getChildByAttribute ("keep", "1");
    ASSERT_NE (extra, nullptr);
    EXPECT_EQ (extra->getAllSubText(), "text");
    // The choice is written in its own spelling, "linear", not as the file had it.
    EXPECT_EQ (SettingsXml::findChild (*root, "sliderMode")->getAllSubText(), "linear");
    EXPECT_EQ (SettingsXml::findChild (*root, "useOpenGL")->getAllSubText(), "yes");
}

TEST_F (GlobalParamListTest, ValuesThatDoNotReadLeaveDefaults)
{
    // The XML itself is well formed here; it is the two values that cannot be read, so each
    // parameter falls back on its own to 100 and "no".
    writeText (globalConf(),
               "<Kestrune><mouseSensitivity>nan</mouseSensitivity><useOpenGL>maybe</useOpenGL></Kestrune>");

    GlobalParamList prefs;
    prefs.load ("global.conf");
    EXPECT_EQ (prefs.getParameter (GlobalParamList::mouseSensitivity).getIntValue(), 100);
    EXPECT_EQ (prefs.getParameter (GlobalParamList::useOpenGL).getIntValue(), 0);
}

TEST_F (GlobalParamListTest, UnparsableFileIsLeftByALoadAndKeptAsideByTheNextSave)
{
    writeText (globalConf(), "this is not xml <<<");
    const auto stamp = SettingsXml::stampOf (globalConf());

    // Loading writes nothing over it: it may be another program's write caught halfway.
    GlobalParamList prefs;
    prefs.load ("global.conf");
    EXPECT_EQ (prefs.getParameter (GlobalParamList::mouseSensitivity).getIntValue(), 100);
    EXPECT_EQ (SettingsXml::stampOf (globalConf()), stamp);
    EXPECT_FALSE (globalConf().getSiblingFile ("global.conf.unreadable").exists());
    // The load reports the file once, and the save below gives one notice of its own for moving it
    // aside.
    EXPECT_EQ (takeSettingsNotices().size(), 1u);

    // The next save keeps it aside, then writes the preferences in its place.
    EXPECT_EQ (prefs.save(), SettingsXml::WriteProblem::none);
    EXPECT_EQ (globalConf().getSiblingFile ("global.conf.unreadable").loadFileAsString(), "this is not xml <<<");
    EXPECT_EQ (takeSettingsNotices().size(), 1u);

    const auto root = SettingsXml::read (globalConf());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (SettingsXml::findChild (*root, "mouseSensitivity")->getAllSubText(), "100");
}

TEST_F (GlobalParamListTest, FileWithAnotherRootIsLeftAloneUntilSaved)
{
    const juce::String foreign = "<settings><sliderMode>linear</sliderMode></settings>";
    writeText (globalConf(), foreign);

    GlobalParamList prefs;
    prefs.load ("global.conf");
    // The foreign root does contain a sliderMode of "linear", but nothing under a root of another
    // name is taken, so the choice stays 0.
    EXPECT_EQ (prefs.getParameter (GlobalParamList::sliderMode).getIntValue(), 0);
    EXPECT_EQ (globalConf().loadFileAsString(), foreign);

    ASSERT_EQ (prefs.save(), SettingsXml::WriteProblem::none);
    const auto root = SettingsXml::read (globalConf());
    EXPECT_EQ (root->getTagName(), "Kestrune");
    // The save writes the full set of seven preferences under the expected root, and the foreign
    // content is gone from the file.
    EXPECT_EQ (root->getNumChildElements(), 7);
}

TEST_F (GlobalParamListTest, SmallValuesSurviveTheFloatPosition)
{
    GlobalParamList first;
    // This list is saved without a load before it, and the second list still finds the value in
    // global.conf. A conversion that cut off instead of rounding on the way out or back could turn
    // 137 into 136.
    first.getParameter (GlobalParamList::mouseSensitivity).setValueFromText ("137");
    ASSERT_EQ (first.save(), SettingsXml::WriteProblem::none);

    GlobalParamList second;
    second.load ("global.conf");
    EXPECT_EQ (second.getParameter (GlobalParamList::mouseSensitivity).getIntValue(), 137);
}
} // namespace kestrune
