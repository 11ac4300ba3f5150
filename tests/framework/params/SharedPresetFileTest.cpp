// Several instances share one settings file: each acts on a preset only while the file still
// holds what the instance showed the user.

#include "TestPresetStore.h"

#include "framework/files/SettingsXml.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kestrune
{
using namespace kestrune::test;
using Status = ParamManager::FileResult::Status;

namespace
{
/** The stored user presets, "number=name" for each one not deleted, in file order. */
juce::StringArray storedUserPresets()
{
    juce::StringArray list;
    const auto root = SettingsXml::read (testSettingsFile());

    if (root != nullptr)
        if (const auto* presets = SettingsXml::findChild (*root, "presets"))
            for (const auto* e : presets->getChildIterator())
                if (e->getIntAttribute ("_No_") >= 1000 && e->getIntAttribute ("_Deleted_") == 0)
                    list.add (e->getStringAttribute ("_No_") + "=" + e->getStringAttribute ("_Name_"));

    return list;
}

int slotOf (ParamStateController& c, const juce::String& name)
{
    const auto& m = c.getManager();

    for (int i = m.factoryCount; i < m.getSlotCount(); ++i)
        if (m.presets[(size_t) i].inUse && m.presets[(size_t) i].name == name)
            return i;

    return -1;
}

void setLowGain (ParamStateController& c, double v)
{
    auto& p = c.getManager().getParameter (lowGain);
    c.changeParameter (lowGain, p.valueToNormalised (v));
}
} // namespace

class SharedPresetFileTest : public TempHomeTest
{
protected:
    /** B saves "Bar" in slot 1000 and shows it; A, opened later, deletes it and saves "Foo",
        which takes slot 1000. B still shows "Bar" there. */
    void saveBarInB()
    {
        setLowGain (*b, 3.0);
        ASSERT_TRUE (b->saveUserPreset (20, "Bar"));
    }

    void replaceBarByFooBehindB()
    {
        a = makeTestController();
        a->selectPreset (slotOf (*a, "Bar"));
        ASSERT_TRUE (a->deleteActiveUserPreset());
        setLowGain (*a, -5.0);
        ASSERT_TRUE (a->saveUserPreset (a->getManager().findFreeUserPresetSlot (testSettingsFileName), "Foo"));
        ASSERT_EQ (storedUserPresets(), juce::StringArray ("1000=Foo"));
        ASSERT_EQ (b->getPresetName (20), "Bar");
    }

    std::unique_ptr<ParamStateController> a, b = makeTestController();
};

TEST_F (SharedPresetFileTest, AStaleInstanceNeverDeletesOverwritesOrRenamesAnotherPreset)
{
    const struct
    {
        const char* command;
        std::function<ParamManager::FileResult (ParamStateController&)> run;
    } commands[] = {
        { "delete", [] (ParamStateController& c) { return c.deleteActiveUserPreset(); } },
        { "overwrite", [] (ParamStateController& c) { return c.saveActivePreset(); } },
        { "rename", [] (ParamStateController& c) { return c.overwriteActivePreset ("Baz"); } },
    };

    for (const auto& command : commands)
    {
        ScopedTempHome home;
        b = makeTestController();
        saveBarInB();
        replaceBarByFooBehindB();
        const auto before = testSettingsFile().loadFileAsString();
        const auto sound = b->getManager().getParameter (lowGain).getValue();

        const auto result = command.run (*b);
        EXPECT_EQ (result.status, Status::changedElsewhere) << command.command;
        EXPECT_EQ (testSettingsFile().loadFileAsString(), before) << command.command << ": nothing written";

        // B now shows what the file holds; its sound is the one it had.
        EXPECT_EQ (b->getPresetName (20), "Foo") << command.command;
        EXPECT_EQ (b->getManager().getParameter (lowGain).getValue(), sound) << command.command;
        EXPECT_TRUE (result.describe (testSettingsFileName, "Bar", "deleted").contains ("changed elsewhere"));
    }
}

TEST_F (SharedPresetFileTest, AnOlderProjectsPresetIsNotTheOneTheFileNowHolds)
{
    saveBarInB();
    setLowGain (*b, 4.0);
    juce::XmlElement project ("Project");
    b->writeState (project);

    replaceBarByFooBehindB();

    // The project, reopened in a fresh instance, names slot 1000 "Bar".
    auto reopened = makeTestController();
    reopened->readState (project);
    ASSERT_EQ (reopened->getPresetName (20), "Bar");
    EXPECT_EQ (reopened->deleteActiveUserPreset().status, Status::changedElsewhere);
    EXPECT_EQ (storedUserPresets(), juce::StringArray ("1000=Foo"));
}

TEST_F (SharedPresetFileTest, ARenameNotYetSavedStillActsOnItsOwnPreset)
{
    ASSERT_TRUE (b->saveUserPreset (20, "Bar"));
    b->renamePreset (20, "Bar 2");

    ASSERT_TRUE (b->saveActivePreset());
    EXPECT_EQ (storedUserPresets(), juce::StringArray ("1000=Bar 2"));
    ASSERT_TRUE (b->overwriteActivePreset ("Bar 3"));
    EXPECT_EQ (storedUserPresets(), juce::StringArray ("1000=Bar 3"));
    ASSERT_TRUE (b->deleteActiveUserPreset());
    EXPECT_TRUE (storedUserPresets().isEmpty());
}

TEST_F (SharedPresetFileTest, ANewPresetTakesTheNextFreeSlotOrSaysNoneIsFree)
{
    a = makeTestController();
    ASSERT_TRUE (a->saveUserPreset (20, "First"));

    // B has not looked since: it would offer slot 1000 again.
    const auto result = b->saveUserPreset (20, "Second");
    ASSERT_TRUE (result);
    EXPECT_EQ (result.slot, 21);
    EXPECT_EQ (b->getActivePresetIndex(), 21);
    EXPECT_EQ (storedUserPresets(), juce::StringArray ({ "1000=First", "1001=Second" }));
    EXPECT_EQ (b->getPresetName (20), "First") << "the list shows what the file holds";

    for (int i = 2; i < testUserSlots; ++i)
        ASSERT_TRUE (a->saveUserPreset (20 + i, "P" + juce::String (i)));

    const int active = b->getActivePresetIndex();
    const auto full = b->saveUserPreset (20, "One too many");
    EXPECT_EQ (full.status, Status::noFreeSlot);
    EXPECT_EQ (b->getActivePresetIndex(), active);
    EXPECT_EQ (storedUserPresets().size(), testUserSlots);
}

TEST_F (SharedPresetFileTest, AnInstanceTakesTheFilesPresetsWhenTheFileChanged)
{
    EXPECT_FALSE (b->refreshUserPresets()) << "nothing changed";

    a = makeTestController();
    setLowGain (*a, 6.0);
    ASSERT_TRUE (a->saveUserPreset (22, "Elsewhere"));

    EXPECT_TRUE (b->refreshUserPresets());
    EXPECT_TRUE (b->getManager().presets[22].inUse);
    EXPECT_EQ (b->getPresetName (22), "Elsewhere");
    EXPECT_EQ (b->getManager().presets[22].getValue (lowGain), a->getManager().getParameter (lowGain).getValue());
    EXPECT_FALSE (b->refreshUserPresets());

    // Replaced whole (as an import does): deleted presets leave the list.
    writeTestSettingsFile ("<Kestrune><presets><preset _No_=\"1003\" _Name_=\"Imported\"/></presets></Kestrune>");
    EXPECT_TRUE (b->refreshUserPresets());
    EXPECT_FALSE (b->getManager().presets[22].inUse);
    EXPECT_EQ (b->getPresetName (22), "USER003");
    EXPECT_EQ (b->getPresetName (23), "Imported");
}

TEST_F (SharedPresetFileTest, ALinkedSettingsFileStaysALinkAndItsTargetIsWritten)
{
    const auto target = tempHome.home().getChildFile ("mine/brellix.conf");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("<Kestrune/>"));
    ASSERT_TRUE (testSettingsFile().getParentDirectory().createDirectory());
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), testSettingsFile().getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (b->saveUserPreset (20, "One"));
    ASSERT_TRUE (b->saveUserPreset (21, "Two"));
    ASSERT_EQ (b->setSharedSetting ("ui_scale", "scale", "1.25"), SettingsXml::WriteProblem::none);

    EXPECT_TRUE (testSettingsFile().isSymbolicLink());
    EXPECT_EQ (testSettingsFile().getLinkedTarget(), target);
    EXPECT_TRUE (target.loadFileAsString().contains ("_Name_=\"Two\""));
    EXPECT_TRUE (target.loadFileAsString().contains ("scale=\"1.25\""));
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "no temporary file left";

    // A link whose target is missing is replaced by the file, as a missing file is made.
    ASSERT_TRUE (target.deleteFile());
    ASSERT_TRUE (b->saveUserPreset (22, "Three"));
    EXPECT_FALSE (testSettingsFile().isSymbolicLink());
    EXPECT_TRUE (testSettingsFile().loadFileAsString().contains ("_Name_=\"Three\""));
}
} // namespace kestrune
