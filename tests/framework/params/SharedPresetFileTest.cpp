// Several instances share one settings file: each acts on a preset only while the file still
// holds what the instance showed the user.

#include "TestPresetStore.h"

#include "framework/files/SettingsXml.h"
#include "framework/files/UnreadableSettings.h"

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

void setGain (ParamStateController& c, int index, double v)
{
    auto& p = c.getManager().getParameter (index);
    c.changeParameter (index, p.valueToNormalised (v));
}
} // namespace

class SharedPresetFileTest : public TempHomeTest
{
protected:
    /** B saves "Bar" in slot 1000 and shows it; A, opened later, deletes it and saves "Foo",
        which takes slot 1000. B still shows "Bar" there. */
    void saveBarInB()
    {
        setGain (*b, lowGain, 3.0);
        ASSERT_TRUE (b->saveUserPreset (20, "Bar"));
    }

    void replaceBarByFooBehindB()
    {
        a = makeTestController();
        a->selectPreset (slotOf (*a, "Bar"));
        ASSERT_TRUE (a->deleteActiveUserPreset());
        setGain (*a, lowGain, -5.0);
        ASSERT_TRUE (a->saveUserPreset (a->getManager().findFreeUserPresetSlot (testSettingsFileName), "Foo"));
        ASSERT_EQ (storedUserPresets(), juce::StringArray ("1000=Foo"));
        ASSERT_EQ (b->getPresetName (20), "Bar");
    }

    std::unique_ptr<ParamStateController> a, b = makeTestController();
};

namespace
{
/** What another instance does to "Bass" while B has it active. */
struct Elsewhere
{
    const char* label;
    std::function<void (ParamStateController& a)> change;
    /** What the file then holds in Bass's slot, "" for nothing. */
    const char* occupant;
};

void deleteBass (ParamStateController& a)
{
    a.selectPreset (slotOf (a, "Bass"));
    ASSERT_TRUE (a.deleteActiveUserPreset());
}

/** Saves A's sound, with LOW gain at -5 dB, as a new preset. */
void saveNewPreset (ParamStateController& a, const char* name)
{
    setGain (a, lowGain, -5.0);
    ASSERT_TRUE (a.saveUserPreset (a.getManager().findFreeUserPresetSlot (testSettingsFileName), name));
}

const Elsewhere elsewhere[] = {
    { "deleted", deleteBass, "" },
    { "deleted, and Guitar took its slot",
      [] (ParamStateController& a)
      {
          deleteBass (a);
          saveNewPreset (a, "Guitar");
      },
      "Guitar" },
    { "deleted and saved again under its name",
      [] (ParamStateController& a)
      {
          deleteBass (a);
          saveNewPreset (a, "Bass");
      },
      "Bass" },
    { "overwritten with other values",
      [] (ParamStateController& a)
      {
          a.selectPreset (slotOf (a, "Bass"));
          setGain (a, lowGain, -5.0);
          ASSERT_TRUE (a.saveActivePreset());
      },
      "Bass" },
};

/** The commands a user may give for the active user preset, and the verb its banner uses. */
const struct
{
    const char* command;
    const char* verb;
    std::function<ParamManager::FileResult (ParamStateController&)> run;
} presetCommands[] = {
    { "delete", "deleted", [] (ParamStateController& c) { return c.deleteActiveUserPreset(); } },
    { "overwrite", "saved", [] (ParamStateController& c) { return c.saveActivePreset(); } },
    { "rename", "saved", [] (ParamStateController& c) { return c.overwriteActivePreset ("Bass 2"); } },
};
} // namespace

/** A saves "Bass" in slot 1000; B, opened later, selects it and changes MID gain. */
class OrphanedPresetTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        a = makeTestController();
        setGain (*a, lowGain, 3.0);
        ASSERT_TRUE (a->saveUserPreset (20, "Bass"));
        b = makeTestController();
        b->selectPreset (20);
        setGain (*b, midGain, 2.0);
    }

    /** B's sound: its LOW and MID gains. */
    std::pair<double, double> soundOf (ParamStateController& c)
    {
        const auto& m = c.getManager();
        return { m.getParameter (lowGain).getValue(), m.getParameter (midGain).getValue() };
    }

    std::unique_ptr<ParamStateController> a, b;
};

TEST_F (OrphanedPresetTest, AStaleInstanceKeepsItsPresetsNameAndSoundAndWritesNothingOverTheFile)
{
    for (const auto& change : elsewhere)
    {
        for (const auto& command : presetCommands)
        {
            SCOPED_TRACE (juce::String (change.label) + ", then " + command.command);
            ScopedTempHome home;
            SetUp();
            const auto sound = soundOf (*b);
            change.change (*a);
            const auto file = testSettingsFile().loadFileAsString();

            // B looks at the file (as its editor does every second): its selector stays its own.
            b->refreshUserPresets();
            EXPECT_EQ (b->getPresetName (20), "Bass");
            EXPECT_EQ (soundOf (*b), sound);
            EXPECT_TRUE (b->isActivePresetModified()) << "shown as stored nowhere";

            const auto result = command.run (*b);
            EXPECT_EQ (result.status, Status::changedElsewhere);
            EXPECT_EQ (testSettingsFile().loadFileAsString(), file) << "nothing written";
            EXPECT_EQ (result.describe (testSettingsFileName, "Bass", command.verb),
                       "The preset \"Bass\" was changed elsewhere and was not " + juce::String (command.verb) +
                           ". Its settings stay here only; save them as a new preset to keep them.");
            EXPECT_EQ (b->getActivePresetIndex(), 20);
            EXPECT_EQ (b->getPresetName (20), "Bass");
            EXPECT_EQ (soundOf (*b), sound);
            EXPECT_TRUE (b->isActivePresetModified());

            // Once B selects another preset, the slot shows what the file holds.
            b->selectPreset (3);
            b->refreshUserPresets();
            const juce::String occupant (change.occupant);
            EXPECT_EQ (b->getManager().presets[20].inUse, occupant.isNotEmpty());
            EXPECT_EQ (b->getPresetName (20), occupant.isNotEmpty() ? occupant : juce::String ("USER001"));

            if (occupant.isNotEmpty())
            {
                b->selectPreset (20);
                EXPECT_EQ (b->getManager().getParameter (lowGain).getValue(),
                           a->getManager().getParameter (lowGain).getValue());
            }
        }
    }
}

TEST_F (OrphanedPresetTest, ResettingAnOrphanedPresetTakesWhatTheFileHoldsInItsSlot)
{
    for (const auto& change : elsewhere)
    {
        SCOPED_TRACE (change.label);
        ScopedTempHome home;
        SetUp();
        change.change (*a);
        b->refreshUserPresets();

        b->resetToOriginalState();
        const juce::String occupant (change.occupant);
        EXPECT_FALSE (b->getManager().isActivePresetOrphaned());
        EXPECT_EQ (b->getPresetName (20), occupant.isNotEmpty() ? occupant : juce::String ("USER001"));
        EXPECT_EQ (b->getManager().getParameter (lowGain).getValue(),
                   occupant.isNotEmpty() ? a->getManager().getParameter (lowGain).getValue() : 0.0);
    }
}

TEST_F (OrphanedPresetTest, AnOrphanedPresetsSoundIsSavedAsANewPresetUnderItsName)
{
    for (const auto& change : elsewhere)
    {
        SCOPED_TRACE (change.label);
        ScopedTempHome home;
        SetUp();
        const auto sound = soundOf (*b);
        change.change (*a);
        b->refreshUserPresets();

        // The name is free unless the file holds it now.
        const bool nameStored = juce::String (change.occupant) == "Bass";
        EXPECT_EQ (b->presetNameExists ("bass", true), nameStored);

        if (nameStored)
            continue;

        const auto result = b->saveUserPreset (b->getManager().findFreeUserPresetSlot (testSettingsFileName), "Bass");
        ASSERT_TRUE (result);
        EXPECT_EQ (b->getPresetName (result.slot), "Bass");
        EXPECT_EQ (soundOf (*b), sound);
        EXPECT_FALSE (b->getManager().isActivePresetOrphaned());

        // A's preset is untouched; a slot B left shows what the file holds there.
        const juce::String occupant (change.occupant);
        EXPECT_EQ (storedUserPresets().contains ("1000=Guitar"), occupant == "Guitar");
        EXPECT_TRUE (storedUserPresets().contains (juce::String (result.slot - 20 + 1000) + "=Bass"));

        if (result.slot != 20)
            EXPECT_EQ (b->getPresetName (20), occupant);
    }
}

namespace
{
/** Who saved the project: the instance that saved "Bass", or one that only selected it (its
    record unchanged, which the project named before only when edited). */
const struct
{
    const char* label;
    bool savedHere;
} projectOwners[] = { { "saved there", true }, { "selected there", false } };
} // namespace

/** The project of an instance showing "Bass" (A, or one that only selected it) is saved and the
    instance closed; B then changes "Bass" or not, and the project reopens in a fresh instance. */
class ReopenedPresetTest : public OrphanedPresetTest
{
protected:
    juce::XmlElement projectShowingBass (bool savedHere)
    {
        juce::XmlElement project ("Project");
        auto owner = savedHere ? std::move (a) : makeTestController();

        if (!savedHere)
            owner->selectPreset (20);

        owner->writeState (project);
        return project;
    }

    std::unique_ptr<ParamStateController> reopen (const juce::XmlElement& project)
    {
        auto reopened = makeTestController();
        reopened->readState (project);
        return reopened;
    }
};

TEST_F (ReopenedPresetTest, AReopenedProjectWritesNothingOverAPresetChangedElsewhere)
{
    for (const auto& owner : projectOwners)
        for (const auto& change : elsewhere)
            for (const auto& command : presetCommands)
            {
                SCOPED_TRACE (juce::String (owner.label) + ", " + change.label + ", then " + command.command);
                ScopedTempHome home;
                SetUp();
                const auto project = projectShowingBass (owner.savedHere);
                change.change (*b);
                const auto file = testSettingsFile().loadFileAsString();

                const auto reopened = reopen (project);
                EXPECT_EQ (reopened->getPresetName (20), "Bass");
                EXPECT_TRUE (reopened->getManager().isActivePresetOrphaned()) << "known by what it held";

                EXPECT_EQ (command.run (*reopened).status, Status::changedElsewhere);
                EXPECT_EQ (testSettingsFile().loadFileAsString(), file) << "the other instance's preset stays";
                EXPECT_EQ (reopened->getPresetName (20), "Bass");
            }
}

TEST_F (ReopenedPresetTest, AReopenedProjectActsOnItsPresetWhileTheFileHoldsIt)
{
    const struct
    {
        const char* label;
        std::function<void (ParamStateController&)> change;
    } harmless[] = {
        { "nothing", [] (ParamStateController&) {} },
        { "another preset and a setting saved",
          [] (ParamStateController& other)
          {
              ASSERT_TRUE (other.saveUserPreset (21, "Keys"));
              ASSERT_EQ (other.setSharedSetting ("ui_scale", "scale", "1.25"), SettingsXml::WriteProblem::none);
          } },
    };
    const juce::StringArray stored[] = { {}, { "1000=Bass" }, { "1000=Bass 2" } }; // delete, overwrite, rename

    for (const auto& owner : projectOwners)
        for (const auto& change : harmless)
            for (size_t k = 0; k < std::size (presetCommands); ++k)
            {
                SCOPED_TRACE (juce::String (owner.label) + ", " + change.label + ", then " + presetCommands[k].command);
                ScopedTempHome home;
                SetUp();
                const auto project = projectShowingBass (owner.savedHere);
                change.change (*b);

                const auto reopened = reopen (project);
                EXPECT_FALSE (reopened->getManager().isActivePresetOrphaned());
                ASSERT_TRUE (presetCommands[k].run (*reopened));
                auto list = storedUserPresets();
                list.removeString ("1001=Keys");
                EXPECT_EQ (list, stored[k]) << list.joinIntoString (", ");
            }
}

TEST_F (ReopenedPresetTest, AProjectOfAnOlderBuildKnowsItsPresetByNameAsBefore)
{
    const struct
    {
        const char* label;
        std::function<void (ParamStateController&)> change;
        Status overwrite;
    } cases[] = {
        { "nothing", [] (ParamStateController&) {}, Status::done },
        { "overwritten with other values under its name", elsewhere[3].change, Status::done },
        { "deleted, and Guitar took its slot", elsewhere[1].change, Status::changedElsewhere },
    };
    // An older build writes no fingerprint; a damaged one counts for none.
    const char* const fingerprints[] = { nullptr, "not a fingerprint" };

    for (const auto& c : cases)
        for (const auto* fingerprint : fingerprints)
        {
            SCOPED_TRACE (juce::String (c.label) + (fingerprint != nullptr ? ", damaged" : ", none"));
            ScopedTempHome home;
            SetUp();
            auto project = projectShowingBass (true);
            auto* bass = project.getChildByName ("presets")->getChildByAttribute ("_No_", "1000");
            ASSERT_NE (bass, nullptr);
            ASSERT_TRUE (bass->hasAttribute ("_Stored_"));
            bass->removeAttribute ("_Stored_");

            if (fingerprint != nullptr)
                bass->setAttribute ("_Stored_", fingerprint);

            c.change (*b);
            const auto reopened = reopen (project);
            EXPECT_EQ (reopened->saveActivePreset().status, c.overwrite);
        }
}

TEST_F (SharedPresetFileTest, ChangesElsewhereToOtherSlotsAndSettingsLeaveAPresetItsOwn)
{
    // A name with every character the file escapes, read back from the file by the next look.
    const juce::String name = juce::CharPointer_UTF8 ("B\"a&s<s>'\n\t\xc3\x86");
    ASSERT_TRUE (b->saveUserPreset (20, name));
    setGain (*b, midGain, 2.0);

    a = makeTestController();
    ASSERT_TRUE (a->saveUserPreset (21, "Other"));
    ASSERT_EQ (a->setSharedSetting ("ui_scale", "scale", "1.25"), SettingsXml::WriteProblem::none);
    ASSERT_TRUE (b->refreshUserPresets());

    EXPECT_FALSE (b->getManager().isActivePresetOrphaned());
    ASSERT_TRUE (b->saveActivePreset());
    ASSERT_TRUE (b->overwriteActivePreset ("Renamed"));
    EXPECT_EQ (storedUserPresets(), juce::StringArray ({ "1000=Renamed", "1001=Other" }));
}

TEST_F (SharedPresetFileTest, AnOlderProjectsPresetIsNotTheOneTheFileNowHolds)
{
    saveBarInB();
    setGain (*b, lowGain, 4.0);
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
    setGain (*a, lowGain, 6.0);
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
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(),
               1 + UnreadableSettings::findRetired (target).size())
        << "no temporary file left, only what was replaced, until the next write";

    // A link whose target is missing is replaced by the file, as a missing file is made.
    ASSERT_TRUE (target.deleteFile());
    ASSERT_TRUE (b->saveUserPreset (22, "Three"));
    EXPECT_FALSE (testSettingsFile().isSymbolicLink());
    EXPECT_TRUE (testSettingsFile().loadFileAsString().contains ("_Name_=\"Three\""));
}
} // namespace kestrune
