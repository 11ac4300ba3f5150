/*
 * Covers what the controller does with whole presets: selecting, stepping, renaming, A/B copies,
 * saving and deleting. An operation may touch four places, namely the live parameters, the preset
 * records, the undo history and the settings file, and the tests check that these stay in step.
 * Edits live in the parameters until a preset is left, then move into its record. Slots are
 * numbered from 0 in memory, while the file stores slot 0 as number 1 and slot 20 as number 1000.
 * A second controller made by makeTestController shows what a later session would read.
 */
#include "TestPresetStore.h"

#include "framework/files/SettingsXml.h"
#include "support/GeneratedLocale.h"

#include <gtest/gtest.h>

#include <clocale>

namespace kestrune
{
using namespace kestrune::test;

class ParamStateControllerPresetTest : public ControllerTest
{
protected:
    // Reads the file anew, so the tests see what was really written rather than what the manager
    // remembers. The element found belongs to root, which is destroyed on return, hence the copy.
    // The result is null if the file, its presets element or the number is missing.
    std::unique_ptr<juce::XmlElement> storedPreset (int number)
    {
        const auto root = SettingsXml::read (testSettingsFile());

        if (root != nullptr)
            if (const auto* presets = SettingsXml::findChild (*root, "presets"))
                for (const auto* e : presets->getChildIterator())
                    if (e->getIntAttribute ("_No_") == number)
                        return std::make_unique<juce::XmlElement> (*e);

        return nullptr;
    }
};

// User slots 20 and 23 are marked in use with 21 and 22 empty between them, so stepping forward
// from 19 visits 20, then 23, then fails. Going back takes the same path.
TEST_F (ParamStateControllerPresetTest, SteppingSkipsEmptyUserSlotsAndStopsAtTheEnds)
{
    manager().presets[20].inUse = true;
    manager().presets[23].inUse = true;

    EXPECT_FALSE (controller->selectPreviousPreset()) << "no wrap-around";
    EXPECT_EQ (undoSteps(), 0);

    controller->selectPreset (19);
    // Counted after selectPreset, so only the entries made by stepping are measured.
    const int steps = undoSteps();

    EXPECT_TRUE (controller->selectNextPreset());
    EXPECT_EQ (controller->getActivePresetIndex(), 20);
    EXPECT_TRUE (controller->selectNextPreset());
    EXPECT_EQ (controller->getActivePresetIndex(), 23);
    EXPECT_FALSE (controller->selectNextPreset());
    EXPECT_EQ (controller->getActivePresetIndex(), 23);
    EXPECT_EQ (undoSteps(), steps + 2) << "the failed step leaves no entry";

    EXPECT_TRUE (controller->selectPreviousPreset());
    EXPECT_EQ (controller->getActivePresetIndex(), 20);
    EXPECT_TRUE (controller->selectPreviousPreset());
    EXPECT_EQ (controller->getActivePresetIndex(), 19);
}

TEST_F (ParamStateControllerPresetTest, SelectingKeepsEachPresetsEdits)
{
    controller->selectPreset (3);
    EXPECT_EQ (shown (lowGain), factoryLowGain (3));
    EXPECT_EQ (parameter (lowGain).getDefault(), factoryLowGain (3));
    EXPECT_TRUE (manager().activePresetChanged);
    EXPECT_FALSE (controller->isActivePresetModified());

    // Selecting the preset that is already active is not a way to revert it; that is what
    // resetToOriginalState is for.
    edit (lowGain, 7.0);
    controller->selectPreset (3);
    EXPECT_EQ (shown (lowGain), 7.0) << "selecting the active preset keeps its edits";

    // Leaving slot 3 stores the live 7.0 in its record. Selecting it again loads that record, and
    // it still counts as modified because it differs from the original.
    controller->selectPreset (5);
    EXPECT_EQ (shown (lowGain), factoryLowGain (5));
    controller->selectPreset (3);
    EXPECT_EQ (shown (lowGain), 7.0) << "edits were captured when leaving";
    EXPECT_TRUE (controller->isActivePresetModified());

    // Set on the parameter directly, without a controller edit. Selecting slot 4 must not
    // overwrite it.
    manager().getParameter (quality).setValue (true, 2.0);
    controller->selectPreset (4);
    EXPECT_EQ (shown (quality), 2.0) << "a parameter kept on preset change";
}

TEST_F (ParamStateControllerPresetTest, ResetBringsTheFirstBuiltPresetBack)
{
    controller->selectPreset (3);
    edit (lowGain, 7.0);
    // The reset is a history step of its own, so undo returns to the edited 7.0 rather than to
    // something earlier.
    controller->resetToOriginalState();

    EXPECT_EQ (shown (lowGain), factoryLowGain (3));
    EXPECT_FALSE (controller->isActivePresetModified());
    EXPECT_EQ (controller->getUndoDescription(), "Restore \"Factory 3\" preset values");
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (shown (lowGain), 7.0);
}

TEST_F (ParamStateControllerPresetTest, SlotZeroKeepsItsNameUntilAPresetIsSelected)
{
    controller->renamePreset (0, "Mine");
    EXPECT_EQ (controller->getPresetName (0), "Default");
    EXPECT_EQ (undoSteps(), 0);

    // Selecting slot 0 changes no slot, yet it unlocks the name: what counts is that a selection
    // was made.
    controller->selectPreset (0);
    const int steps = undoSteps();
    controller->renamePreset (0, "Mine");
    EXPECT_EQ (controller->getPresetName (0), "Mine");
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_EQ (controller->getUndoDescription(), "Restore the preset name back to \"Default\"");
    EXPECT_TRUE (controller->isActivePresetModified());

    controller->renamePreset (0, "Mine");
    EXPECT_EQ (undoSteps(), steps + 1) << "an unchanged name makes no entry";

    // Only the active preset's name goes into the history. Slot 5 is renamed, but the step count
    // stays.
    controller->renamePreset (5, "Other");
    EXPECT_EQ (controller->getPresetName (5), "Other");
    EXPECT_EQ (undoSteps(), steps + 1) << "renaming another slot is not undoable";

    manager().presets[21].name = "";
    EXPECT_EQ (controller->getPresetName (21), "N/A");
    // The second argument asks for a comparison that ignores case: "other" matches "Other" only
    // when it is true.
    EXPECT_TRUE (controller->presetNameExists ("other", true));
    EXPECT_FALSE (controller->presetNameExists ("other", false));
    EXPECT_TRUE (controller->presetNameExists ("USER001", false));
}

TEST_F (ParamStateControllerPresetTest, WhetherANameIsTakenIsTheSameInATurkishLocale)
{
    // Under tr_TR the C library pairs 'i' with 'İ' and 'I' with 'ı'; names pair by ASCII letters.
    const test::ScopedGeneratedLocale turkish (LC_ALL, "tr_TR");

    // The locale has to be generated on this machine, so its absence skips the test instead of
    // failing it.
    if (!turkish.found)
        GTEST_SKIP() << "localedef could not make tr_TR here";

    controller->renamePreset (5, "Silky Fix");
    EXPECT_TRUE (controller->presetNameExists ("SILKY FIX", true));
    EXPECT_TRUE (controller->presetNameExists ("silky fix", true));
    EXPECT_FALSE (controller->presetNameExists ("SILKY FIX", false));
    // U+0130 is the dotted capital that Turkish rules pair with 'i'. It is not an ASCII letter, so
    // this name differs from "Silky Fix" and is not taken.
    EXPECT_FALSE (controller->presetNameExists (juce::String (juce::CharPointer_UTF8 ("S\u0130LKY F\u0130X")), true));
}

TEST_F (ParamStateControllerPresetTest, LinkedStatesFollowEveryEdit)
{
    edit (lowGain, 4.0);
    controller->switchToB();
    EXPECT_EQ (shown (lowGain), 4.0) << "while linked, B took the edit too";
    controller->switchToA();
    // Returning to A leaves both records with the same value, and switching alone does not break
    // the link.
    EXPECT_EQ (manager().stateA.getValue (lowGain), manager().stateB.getValue (lowGain));
    EXPECT_TRUE (manager().linked);
}

// Traced through: A is 4.0 and is copied to B, which ends the link. A then goes to -4.0 while B
// keeps 4.0, so each switch shows the state's own value. Were they still linked, the -4.0 would
// have reached B as well.
TEST_F (ParamStateControllerPresetTest, CopyUnlinksAndSwitchesCompare)
{
    edit (lowGain, 4.0);
    controller->copyAToB();
    EXPECT_FALSE (manager().linked);
    EXPECT_TRUE (controller->isEqualToOtherState());

    edit (lowGain, -4.0);
    controller->switchToB();
    EXPECT_EQ (shown (lowGain), 4.0);
    EXPECT_TRUE (manager().bActive);
    controller->switchToA();
    EXPECT_EQ (shown (lowGain), -4.0);

    // B>A while A is edited applies at once.
    controller->copyBToA();
    // No switch is needed, because the state being overwritten is the one on show. The copy is
    // undoable, which brings back the -4.0.
    EXPECT_EQ (shown (lowGain), 4.0);
    EXPECT_EQ (controller->getUndoDescription(), "Restore overwritten values by copy B>A operation");
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (shown (lowGain), -4.0);
}

// Saving moves the edits: slot 20 receives them and becomes active, while factory slot 3 returns
// to its built-in values.
TEST_F (ParamStateControllerPresetTest, SavingAUserPresetFromAnEditedFactoryPreset)
{
    controller->selectPreset (3);
    edit (lowGain, 7.0);
    // The file name is needed because a slot's being free also depends on what the settings file
    // holds.
    ASSERT_EQ (manager().findFreeUserPresetSlot (testSettingsFileName), 20);
    ASSERT_TRUE (controller->saveUserPreset (20, "Mine"));

    EXPECT_EQ (controller->getActivePresetIndex(), 20);
    EXPECT_EQ (shown (lowGain), 7.0);
    // The saved 7.0 does not become the default here, unlike on selecting a preset, where the
    // default follows the preset's value.
    EXPECT_EQ (parameter (lowGain).getDefault(), 0.0) << "defaults of the user slot as built";
    EXPECT_TRUE (manager().presets[20].inUse);
    EXPECT_EQ (manager().presets[3].getValue (lowGain), factoryLowGain (3)) << "the factory preset gave up its edits";
    EXPECT_EQ (controller->getPresetName (20), "Mine");

    // Slot 20 is the first user slot, stored as 1000.
    const auto stored = storedPreset (1000);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("_Name_"), "Mine");
    EXPECT_EQ (stored->getStringAttribute ("lowBandGainParam"), "7.0");
    EXPECT_EQ (manager().findFreeUserPresetSlot (testSettingsFileName), 21);

    // A fresh instance finds it.
    auto other = makeTestController();
    EXPECT_TRUE (other->getManager().presets[20].inUse);
    // Compares the raw stored values, not the shown ones, so rounding through the display text
    // would be noticed.
    EXPECT_EQ (other->getManager().presets[20].getValue (lowGain), manager().presets[20].getValue (lowGain))
        << "read back exactly, the knob's position as it was";
}

TEST_F (ParamStateControllerPresetTest, SavingIntoTheActiveFreeSlotKeepsTheEdits)
{
    // A restored state may leave a user slot active that this machine's file does not hold.
    manager().activeIndex = 22;
    edit (lowGain, 6.5);
    ASSERT_EQ (manager().findFreeUserPresetSlot (testSettingsFileName), 20);

    // Source and target are the same slot. The step that takes the edits away from the preset
    // being left must not run against the slot just written, or the 6.5 would be lost.
    ASSERT_TRUE (controller->saveUserPreset (22, "Restored"));
    EXPECT_EQ (shown (lowGain), 6.5);
    // Checks the record as well as the live value, as the two could disagree after a save into the
    // active slot.
    EXPECT_EQ (shown (lowGain, manager().presets[22].getValue (lowGain)), 6.5);
    EXPECT_TRUE (manager().presets[22].inUse);
    ASSERT_NE (storedPreset (1002), nullptr);
    EXPECT_EQ (storedPreset (1002)->getStringAttribute ("lowBandGainParam"), "6.5");
}

TEST_F (ParamStateControllerPresetTest, FailedSavesAreReported)
{
    // An ordinary file is put where the data folder belongs, so the folder cannot be created and
    // writes below it fail. The parent has to exist first, or this blocking file could not be
    // written either.
    const juce::File folder (SettingsXml::getDataFilePath (""));
    folder.getParentDirectory().createDirectory();
    folder.replaceWithText ("not a folder");

    edit (lowGain, 2.0);
    EXPECT_FALSE (controller->saveActivePreset());
    // A failed save must not clear the modified state, or the user would take the edits for
    // stored.
    EXPECT_TRUE (controller->isActivePresetModified());

    // Nothing moves: the selection, the edits and the slot stay as they were.
    const int active = controller->getActivePresetIndex();
    const auto result = controller->saveUserPreset (20, "Mine");
    EXPECT_FALSE (result);
    EXPECT_EQ (result.status, ParamManager::FileResult::Status::notWritten);
    EXPECT_FALSE (manager().presets[20].inUse);
    EXPECT_EQ (controller->getActivePresetIndex(), active);
    EXPECT_EQ (shown (lowGain), 2.0);
    EXPECT_EQ (controller->getPresetName (20), "USER001");

    // Compared with its earlier value, because the point is that a failed save changes nothing,
    // whatever the flag was before.
    const bool defaultStored = manager().presets[0].inUse;
    EXPECT_FALSE (controller->saveAsDefaultState());
    EXPECT_EQ (manager().presets[0].inUse, defaultStored);
}

TEST_F (ParamStateControllerPresetTest, DefaultStateIsStoredAndReverted)
{
    edit (lowGain, 2.0);
    ASSERT_TRUE (controller->saveAsDefaultState());
    ASSERT_NE (storedPreset (1), nullptr);
    // The default is stored as preset number 1, so a new instance starts with it in slot 0 and
    // takes its value as the parameter's default.
    EXPECT_EQ (makeTestController()->getManager().getParameter (lowGain).getDefault(), parameter (lowGain).getValue());

    controller->revertDefaultState();
    EXPECT_EQ (shown (lowGain), 0.0);
    EXPECT_FALSE (manager().presets[0].inUse);
    // The entry stays in the file and is only marked as deleted. Readers skip such entries, so the
    // next instance is back at the shipped 0.0.
    EXPECT_EQ (storedPreset (1)->getStringAttribute ("_Deleted_"), "1");
    EXPECT_EQ (makeTestController()->getManager().getParameter (lowGain).getDefault(), 0.0);
    EXPECT_TRUE (controller->takeHistoryChanged());
}

TEST_F (ParamStateControllerPresetTest, SavingAUserPresetFromAStoredDefaultKeepsTheStoredDefault)
{
    edit (lowGain, 2.0);
    ASSERT_TRUE (controller->saveAsDefaultState());

    // The stored default, edited and saved as a user preset: slot 0 gives up the edit only.
    edit (lowGain, 4.0);
    ASSERT_TRUE (controller->saveUserPreset (20, "Mine"));
    EXPECT_EQ (shown (lowGain), 4.0);

    // Slot 0 now has three candidate values: the shipped 0.0, the stored 2.0 and the edit 4.0. The
    // edit moved to slot 20, so the stored 2.0 must remain.
    controller->selectPreset (0);
    EXPECT_EQ (shown (lowGain), 2.0) << "the stored default, not the shipped one";
    EXPECT_TRUE (manager().presets[0].inUse);

    edit (lowGain, -3.0);
    // Once a default is stored, it is also what a reset on slot 0 goes back to, so -3.0 becomes
    // 2.0.
    controller->resetToOriginalState();
    EXPECT_EQ (shown (lowGain), 2.0);

    // A later save on the default slot writes the stored default again, not the shipped one.
    ASSERT_TRUE (controller->saveActivePreset());
    ASSERT_NE (storedPreset (1), nullptr);
    EXPECT_EQ (storedPreset (1)->getDoubleAttribute ("lowBandGainParam"), 2.0);
    EXPECT_EQ (makeTestController()->getManager().getParameter (lowGain).getDefault(), parameter (lowGain).getValue());
}

TEST_F (ParamStateControllerPresetTest, DeletingAUserPresetForgetsWhatWasDoneInIt)
{
    writeTestSettingsFile ("<Kestrune><presets><preset _No_=\"1002\" _Name_=\"Stored\" lowBandGainParam=\"3.0\"/>"
                           "</presets></Kestrune>");
    // The stored presets are loaded when the controller is built, so it is made again after the
    // file has been written.
    controller = makeTestController (clock.function());

    edit (lowGain, 1.0);          // kept
    controller->selectPreset (4); // kept
    edit (midGain, 5.0);          // kept
    controller->selectPreset (22);
    edit (midGain, -6.0);
    controller->renamePreset (22, "Renamed");
    edit (lowGain, -1.0);
    // Four edits, two selections and one rename.
    ASSERT_EQ (undoSteps(), 7);

    EXPECT_TRUE (controller->deleteActiveUserPreset());

    EXPECT_EQ (controller->getActivePresetIndex(), 4);
    EXPECT_EQ (shown (midGain), 5.0) << "slot 4 comes back with its edits";
    EXPECT_FALSE (manager().presets[22].inUse);
    EXPECT_EQ (storedPreset (1002)->getStringAttribute ("_Deleted_"), "1");
    // The selection of slot 22 and the three steps made inside it are dropped, 7 - 4 = 3. Keeping
    // them would let undo lead back into a preset that no longer exists.
    EXPECT_EQ (undoSteps(), 3);
    EXPECT_FALSE (controller->canRedo());
    // The newest remaining step is the midGain edit in slot 4, which replaced 2.0 with 5.0.
    EXPECT_EQ (controller->getUndoDescription(), "Change \"MID Gain\" parameter value back to 2.0 dB");
    EXPECT_TRUE (controller->isActivePresetModified()) << "the flags describe the preset selected after the deletion";

    // Deleting a factory preset does nothing.
    controller->selectPreset (2);
    EXPECT_FALSE (controller->deleteActiveUserPreset());
    EXPECT_EQ (controller->getActivePresetIndex(), 2);
}
} // namespace kestrune
