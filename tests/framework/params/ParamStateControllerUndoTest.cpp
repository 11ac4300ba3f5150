/*
 * Checks that undo and redo reverse each kind of step and that the menu texts describe them. An
 * entry holds what to go back to; undoing it exchanges that for the current value, so the same
 * entry then serves redo and its text names the other value. Most tests act through the controller
 * and follow this exchange in both directions. Others build entries by hand to test the wording,
 * the length limits and contents outside the tables.
 */
#include "TestPresetStore.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

class ParamStateControllerUndoTest : public ControllerTest
{
protected:
    juce::String describe (const UndoEntry& e) { return controller->buildUndoDescription (e); }
};

TEST_F (ParamStateControllerUndoTest, UndoAndRedoOfAValueSwapTheirTexts)
{
    // Set on the parameter itself, which records no step, so 5.0 becomes the value before the
    // single recorded edit.
    parameter (lowGain).setValue (true, 5.0);
    edit (lowGain, 3.0);
    EXPECT_EQ (controller->getUndoDescription(), "Change \"LOW Gain\" parameter value back to 5.0 dB");
    EXPECT_EQ (controller->getRedoDescription(), "");

    // The second round shows that the exchange can be repeated without losing either value or
    // adding a step.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (controller->undo());
        EXPECT_EQ (shown (lowGain), 5.0);
        EXPECT_EQ (controller->getRedoDescription(), "Change \"LOW Gain\" parameter value back to 3.0 dB");
        EXPECT_FALSE (controller->canUndo());
        EXPECT_FALSE (controller->undo());

        ASSERT_TRUE (controller->redo());
        EXPECT_EQ (shown (lowGain), 3.0);
        EXPECT_EQ (controller->getUndoDescription(), "Change \"LOW Gain\" parameter value back to 5.0 dB");
        EXPECT_FALSE (controller->redo());
    }
}

TEST_F (ParamStateControllerUndoTest, APushAfterUndoEndsTheRedoSteps)
{
    edit (lowGain, 3.0);
    edit (midGain, 3.0);
    ASSERT_TRUE (controller->undo());
    EXPECT_TRUE (controller->canRedo());
    edit (hpFreq, 100.0);
    EXPECT_FALSE (controller->canRedo());
    // One step was left after the undo and the new edit adds one. The undone midGain step is gone
    // for good.
    EXPECT_EQ (controller->getHistory().getUndoCount(), 2);
}

TEST_F (ParamStateControllerUndoTest, PresetSelection)
{
    controller->selectPreset (2);
    EXPECT_EQ (controller->getUndoDescription(), "Change the current preset back to \"Default\"");
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (controller->getActivePresetIndex(), 0);
    // After the undo the entry holds the preset that was left, so its text now names slot 2.
    EXPECT_EQ (controller->getRedoDescription(), "Change the current preset back to \"Factory 2\"");
    ASSERT_TRUE (controller->redo());
    EXPECT_EQ (controller->getActivePresetIndex(), 2);
    EXPECT_EQ (shown (lowGain), factoryLowGain (2));
}

TEST_F (ParamStateControllerUndoTest, ABSwitch)
{
    // The copy comes before the edit, so B keeps 0.0 while A goes to 6.0. Each switch then shows
    // which state is live.
    controller->copyAToB();
    edit (lowGain, 6.0);
    controller->switchToB();
    EXPECT_EQ (controller->getUndoDescription(), "Restore A/B back to A");
    EXPECT_EQ (shown (lowGain), 0.0);

    ASSERT_TRUE (controller->undo());
    EXPECT_FALSE (controller->getManager().bActive);
    EXPECT_EQ (shown (lowGain), 6.0);
    EXPECT_EQ (controller->getRedoDescription(), "Restore A/B back to B");
    EXPECT_FALSE (controller->isEqualToOtherState());

    ASSERT_TRUE (controller->redo());
    EXPECT_TRUE (controller->getManager().bActive);
    EXPECT_EQ (shown (lowGain), 0.0);
}

TEST_F (ParamStateControllerUndoTest, CopyWhileLinkedUndoesToLinked)
{
    edit (lowGain, 6.0);
    controller->copyAToB();
    // The states were linked before this first copy, so B had no values of its own to restore and
    // the text speaks of the initial state.
    EXPECT_EQ (controller->getUndoDescription(), "Revert A>B to initial state");

    ASSERT_TRUE (controller->undo());
    EXPECT_TRUE (controller->getManager().linked);
    EXPECT_EQ (shown (lowGain), 6.0);
    // Undoing exchanged the linked flag as well. The entry now leads to the unlinked state, which
    // selects the other wording.
    EXPECT_EQ (controller->getRedoDescription(), "Restore overwritten values by copy A>B operation");

    ASSERT_TRUE (controller->redo());
    EXPECT_FALSE (controller->getManager().linked);
    EXPECT_TRUE (controller->isEqualToOtherState());
}

TEST_F (ParamStateControllerUndoTest, CopyOverAnUnlinkedStateRestoresIt)
{
    controller->copyAToB(); // unlinks
    edit (lowGain, 6.0);    // A differs from B
    controller->copyAToB(); // B takes 6 dB
    EXPECT_EQ (controller->getManager().stateB.getValue (lowGain), controller->getManager().stateA.getValue (lowGain));

    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (controller->getManager().stateB.getValue (lowGain), 0.0) << "B, not being edited, gets its values back";
    // A is the state being edited, and undoing a copy into B must leave its value alone.
    EXPECT_EQ (shown (lowGain), 6.0);
}

TEST_F (ParamStateControllerUndoTest, RestoreOfSlotZeroKeepsItsNameOnAFreshInstance)
{
    edit (lowGain, 6.0);
    // The reset replaces the values of the preset, and undoing it puts them back. The name must
    // come through both steps and not end up blank.
    controller->resetToOriginalState();
    EXPECT_EQ (shown (lowGain), 0.0);
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (shown (lowGain), 6.0);
    EXPECT_EQ (controller->getPresetName (0), "Default");
}

TEST_F (ParamStateControllerUndoTest, CombinedChangesUndoTogether)
{
    clock.now = 9000;
    controller->changeParameter (lowGain, parameter (lowGain).valueToNormalised (6.0));
    // 10 ms is inside the window in which a different parameter joins the entry, so both changes
    // form one step and a single undo reverts them.
    clock.now += 10;
    controller->changeParameter (midGain, parameter (midGain).valueToNormalised (-6.0));
    EXPECT_EQ (controller->getUndoDescription(), "Change \"LOW Gain\" to 0.0 dB and \"MID Gain\" to 0.0 dB");

    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (shown (lowGain), 0.0);
    EXPECT_EQ (shown (midGain), 0.0);
    EXPECT_EQ (controller->getRedoDescription(), "Change \"LOW Gain\" to 6.0 dB and \"MID Gain\" to -6.0 dB");
}

TEST_F (ParamStateControllerUndoTest, LongListsAreCut)
{
    UndoEntry e;
    e.type = UndoEntryType::parametersChanged;

    // The map is ordered by parameter index, so the text lists the parameters in table order
    // whatever order they were added in.
    for (int i = 0; i < 6; ++i)
        e.parameterValues[i] = parameter (i).getNormalised();

    e.parameterValues[hpFreq] = parameter (hpFreq).valueToNormalised (100.0);

    // The closing mark appears once six parameters are listed, even though no seventh exists yet;
    // adding two more leaves the text as it is.
    const juce::String six = "Change \"LOW Gain\" to 0.0 dB and \"LOW Freq\" to 80 Hz and \"LOW Shape\" to Shelf"
                             " and \"MID Gain\" to 0.0 dB and \"Model\" to American and \"HP Freq\" to 100 Hz <...>";
    EXPECT_EQ (describe (e), six);

    e.parameterValues[6] = 0.0f;
    e.parameterValues[7] = 0.0f;
    EXPECT_EQ (describe (e), six) << "only six are listed";

    UndoEntry p;
    p.type = UndoEntryType::propertiesChanged;
    // A value of 40 characters is cut to 32 plus dots, while the 31 characters further down stay
    // whole. An empty value means the property did not exist before, so the text says remove.
    p.properties["a"] = juce::String::repeatedString ("x", 40);
    p.properties["b"] = "";
    EXPECT_EQ (describe (p), "Set \"a\" parameter value back to \"" + juce::String::repeatedString ("x", 32) +
                                 "...\" and remove \"b\" parameter value");

    p.properties["a"] = juce::String::repeatedString ("y", 31);
    EXPECT_TRUE (describe (p).contains ("\"" + juce::String::repeatedString ("y", 31) + "\" and"));

    // With a and b this makes eight properties. The list stops after the seventh in key order, g,
    // and h falls behind the mark.
    for (const char* key : { "c", "d", "e", "f", "g", "h" })
        p.properties[key] = "v";

    EXPECT_TRUE (describe (p).endsWith ("and set \"g\" parameter value back to \"v\" <...>")) << "seven are listed";
}

TEST_F (ParamStateControllerUndoTest, FixedTexts)
{
    struct Case
    {
        int type;
        bool flag;
        const char* text;
        const char* expected;
    };

    const Case cases[] = {
        { UndoEntryType::valuesRestored, false, "Default", "Restore \"Default\" preset values" },
        { UndoEntryType::abSwitched, true, "", "Restore A/B back to B" },
        { UndoEntryType::copiedBToA, true, "", "Revert B>A to initial state" },
        { UndoEntryType::copiedBToA, false, "", "Restore overwritten values by copy B>A operation" },
        { UndoEntryType::presetRenamed, false, "Old", "Restore the preset name back to \"Old\"" },
        { UndoEntryType::none, false, "", "" },
        { 12, false, "", "" },
    };

    for (const auto& c : cases)
    {
        UndoEntry e;
        e.type = c.type;
        // Some texts depend on wasB and others on linked, so both get the flag and one column
        // serves every case.
        e.wasB = e.linked = c.flag;
        e.text = c.text;
        EXPECT_EQ (describe (e), c.expected) << c.type;
    }
}

TEST_F (ParamStateControllerUndoTest, StoredEntriesOutsideTheTablesChangeNothing)
{
    UndoEntry e;
    e.type = UndoEntryType::parameterChanged;
    // The first index past the parameter table; the map below adds one index before it and one far
    // beyond it.
    e.parameterIndex = numTestParameters;
    e.value = 0.75f;
    controller->applyUndoEntry (e);

    e.type = UndoEntryType::parametersChanged;
    e.parameterValues = { { -1, 0.75f }, { 99, 0.75f } };
    controller->applyUndoEntry (e);

    e.type = UndoEntryType::presetSelected;
    // The highest slot is 29, so 30 is the first number outside. The active preset must stay at 0,
    // and the text falls back to N/A.
    e.presetIndex = 30;
    controller->applyUndoEntry (e);

    EXPECT_EQ (Parameter::invalid().getValue(), 0.0);
    EXPECT_EQ (controller->getActivePresetIndex(), 0);
    EXPECT_EQ (describe (e), "Change the current preset back to \"N/A\"");
}

TEST_F (ParamStateControllerUndoTest, PastedStateIsOneStep)
{
    // Gives midGain a value that the pasted text does not mention, so the test can see it reset by
    // the paste and brought back by undo.
    edit (midGain, 4.0);
    juce::XmlElement text ("KSNPLXBrellix");
    text.setAttribute ("lowBandGainParam", "2.5");
    text.setAttribute (expressionKey, "g+1");
    // Taken after the edit, so the difference below counts the paste alone, even though it changes
    // two parameters and a property.
    const int steps = controller->getHistory().getUndoCount();

    controller->loadStateFromXml (text, true);
    EXPECT_EQ (shown (lowGain), 2.5);
    EXPECT_EQ (shown (midGain), 0.0) << "missing from the text: its range default";
    EXPECT_EQ (controller->getManager().getStringProperty (expressionKey), "g+1");
    EXPECT_EQ (controller->getHistory().getUndoCount(), steps + 1);
    EXPECT_EQ (controller->getUndoDescription(), "Restore \"Default\" preset values");

    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (shown (lowGain), 0.0);
    EXPECT_EQ (shown (midGain), 4.0);
    // The property was not set before the paste, so undo has to clear it along with restoring the
    // values.
    EXPECT_EQ (controller->getManager().getStringProperty (expressionKey), "");

    juce::XmlElement copy ("KSNPLXBrellix");
    // The copied form holds the current values as attributes of the root alone, with no child
    // elements for presets or history, and it leaves bypass out.
    controller->copyStateToXml (copy);
    EXPECT_EQ (copy.getStringAttribute ("midBandGainParam"), "4.0");
    EXPECT_EQ (copy.getNumChildElements(), 0);
    EXPECT_FALSE (copy.hasAttribute ("bypassParam"));
}
} // namespace kestrune
