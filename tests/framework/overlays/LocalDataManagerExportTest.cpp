// The export and import dialogues' choosers: where they open, the name the export proposes, and
// what becomes of the name the user gives.

#include "framework/overlays/LocalDataManager.h"
#include "support/FakePlatform.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace kestrune
{
namespace
{
class LocalDataExportTest : public kestrune::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        const auto maker = manager.getMakerFolder();
        ASSERT_TRUE (maker.createDirectory());
        ASSERT_TRUE (maker.getChildFile ("global.conf").replaceWithText ("<Kestrune refreshRate=\"25\"/>"));
        ASSERT_TRUE (maker.getChildFile ("KSN PLX Brellix.conf").replaceWithText ("<presets a=\"1\"/>"));
    }

    /** Exports to the file the user gives in the chooser; returns the boxes it showed, each
        dismissed with its first button, or with the second when it asks and replace is false. */
    std::vector<kestrune::test::ScriptedMessageBoxes::Box> exportAs (const juce::File& given, bool replace = true)
    {
        fake.messageBoxes.boxes.clear();
        fake.messageBoxes.open.clear();
        fake.fileChoosers.answers = { given };
        manager.startExport (nullptr);

        while (!fake.messageBoxes.open.empty())
        {
            const auto& box = fake.messageBoxes.boxes[fake.messageBoxes.open.front()];
            fake.messageBoxes.answer (box.cancelText.isEmpty() || replace);
        }
        return fake.messageBoxes.boxes;
    }

    static juce::StringArray titlesOf (const std::vector<kestrune::test::ScriptedMessageBoxes::Box>& boxes)
    {
        juce::StringArray titles;
        for (const auto& box : boxes)
            titles.add (box.title);
        return titles;
    }

    kestrune::test::FakePlatform fake;
    juce::File home = tempHome.home();
    LocalDataManager manager{ tempHome.home().getChildFile ("data") };
};
} // namespace

TEST_F (LocalDataExportTest, ChoosersOpenInTheDesktopFolderWhenThereIsOneElseAtHome)
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    ASSERT_EQ (desktop.getFullPathName(), home.getChildFile ("Desktop").getFullPathName());

    for (const bool withDesktop : { false, true })
    {
        SCOPED_TRACE (withDesktop ? "with ~/Desktop" : "without ~/Desktop");
        if (withDesktop)
        {
            ASSERT_TRUE (desktop.createDirectory());
        }
        const auto folder = withDesktop ? desktop : home;

        fake.fileChoosers.initials.clear();
        manager.startExport (nullptr); // both choosers cancelled
        manager.startImport (nullptr);

        ASSERT_EQ (fake.fileChoosers.initials.size(), 2u);
        const auto proposed = fake.fileChoosers.initials[0];
        EXPECT_EQ (proposed.getParentDirectory().getFullPathName(), folder.getFullPathName());
        EXPECT_EQ (proposed.getFileName(), "Kestrune local data.zip");
        EXPECT_FALSE (proposed.exists());
        EXPECT_EQ (fake.fileChoosers.initials[1].getFullPathName(), folder.getFullPathName());
    }

    // Nothing was written where the user cancelled.
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (LocalDataExportTest, ANameWithoutZipGetsItAndNothingIsReplacedUnasked)
{
    // The name as typed gets ".zip", so the import chooser lists the package.
    const auto typed = home.getChildFile ("backup");
    const auto package = home.getChildFile ("backup.zip");
    EXPECT_EQ (titlesOf (exportAs (typed)), juce::StringArray ({ "Local data export complete" }));
    EXPECT_FALSE (typed.exists());
    ASSERT_TRUE (package.existsAsFile());
    EXPECT_EQ (juce::ZipFile (package).getNumEntries(), 2);

    // The chooser warned about "backup", not about "backup.zip": the export asks itself.
    ASSERT_TRUE (package.replaceWithText ("an older package"));
    const auto refused = exportAs (typed, false);
    ASSERT_EQ (refused.size(), 1u);
    EXPECT_EQ (refused[0].title, "File already exists");
    EXPECT_EQ (refused[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (refused[0].message, "\"backup.zip\" already exists in the folder \"" + home.getFullPathName() +
                                       "\".\n\nDo you want to replace it?");
    EXPECT_EQ (refused[0].okText, "Replace");
    EXPECT_EQ (refused[0].cancelText, "Cancel");
    EXPECT_EQ (package.loadFileAsString(), "an older package");

    EXPECT_EQ (titlesOf (exportAs (typed, true)),
               juce::StringArray ({ "File already exists", "Local data export complete" }));
    EXPECT_EQ (juce::ZipFile (package).getNumEntries(), 2);

    // A name with ".zip" (any case) is the one the chooser warned about: no second question.
    const auto upper = home.getChildFile ("Other.ZIP");
    ASSERT_TRUE (upper.replaceWithText ("an older package"));
    EXPECT_EQ (titlesOf (exportAs (upper)), juce::StringArray ({ "Local data export complete" }));
    EXPECT_EQ (juce::ZipFile (upper).getNumEntries(), 2);

    // A folder is never replaced, whether the name was typed with ".zip" or got it.
    for (const auto& given : { home.getChildFile ("folder.zip"), home.getChildFile ("folder") })
    {
        const auto folder = home.getChildFile ("folder.zip");
        ASSERT_TRUE (folder.getChildFile ("keep").create());
        const auto boxes = exportAs (given);
        ASSERT_EQ (boxes.size(), 1u) << given.getFileName();
        EXPECT_EQ (boxes[0].title, "Local data export failed");
        EXPECT_EQ (boxes[0].message,
                   "\"" + folder.getFullPathName() + "\" is a folder. The local data package was not written.");
        EXPECT_TRUE (folder.getChildFile ("keep").existsAsFile());
    }
}
} // namespace kestrune
