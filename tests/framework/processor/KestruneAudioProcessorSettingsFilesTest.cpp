#include "TestProduct.h"

#include "framework/files/SettingsXml.h"
#include "support/CostRatio.h"
#include "support/CostlyXmlShapes.h"
#include "support/UnreadableSettingsFiles.h"

#include <gtest/gtest.h>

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
    void SetUp() override { takeSettingsNotices(); }
    void TearDown() override { takeSettingsNotices(); }
};

TEST_F (KestruneAudioProcessorSettingsFilesTest, AnUnreadableFileIsKeptAsideAndTheProductStartsFromItsDefaults)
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

            const auto p = std::make_unique<TestProduct>();
            expectKeptAside (file, before, file.getFileName() + ".unreadable");

            // Defaults in use and written in the file's place, as for a missing file.
            EXPECT_EQ (p->globalParams.getParameter (GlobalParamList::mouseSensitivity).getIntValue(), 100);
            const auto root = SettingsXml::read (file);
            ASSERT_NE (root, nullptr);
            EXPECT_TRUE (SettingsXml::tagIs (*root, "Kestrune"));

            ASSERT_TRUE (p->stateController.saveUserPreset (20, "Mine"));
            const auto saved = SettingsXml::read (productConf());
            ASSERT_NE (saved, nullptr);
            EXPECT_NE (storedPreset (*saved, "Mine"), nullptr);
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
