/*
 * Checks how a controller's state survives a trip through XML. The fixture writes the current
 * controller into an element, builds a second controller on the same test clock, reads the element
 * into it and compares values, A/B states, presets and undo history. Other tests feed hand-written
 * XML instead, to pin down how slot numbers, absent parameters and malformed history entries are
 * read. The last test resets to the factory state and checks what that leaves in place. Reading a
 * state appends to the history a controller already has, so tests that count steps must know how
 * many it held before.
 */
#include "TestPresetStore.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

class ParamStateControllerStateTest : public ControllerTest
{
protected:
    std::unique_ptr<juce::XmlElement> save()
    {
        auto root = std::make_unique<juce::XmlElement> ("KSNPLXBrellix");
        controller->writeState (*root);
        return root;
    }

    /** A controller as a new instance of the plug-in builds it, then restores root into it. */
    std::unique_ptr<ParamStateController> restoreIntoFresh (const juce::XmlElement& root)
    {
        auto fresh = makeTestController (clock.function());
        fresh->readState (root);
        return fresh;
    }

    // The text must be well-formed XML, because juce::parseXML returns null for anything else.
    std::unique_ptr<ParamStateController> restoreText (const juce::String& text)
    {
        const auto root = juce::parseXML (text);
        EXPECT_NE (root, nullptr);
        return restoreIntoFresh (*root);
    }

    /** Values as shown: the state stores value texts. */
    static std::vector<double> values (const ParamStateController& c)
    {
        std::vector<double> v;

        // Both sides of a comparison go through roundValue(), so a live value with full precision
        // and one read back from its shorter text can be compared exactly.
        for (int i = 0; i < c.getManager().getCount(); ++i)
            v.push_back (c.getManager().getParameter (i).roundValue (c.getManager().getParameter (i).getValue()));

        return v;
    }

    // Takes the numbers from a stored A or B state; the controller's parameters supply just the
    // count and the rounding.
    static std::vector<double> values (const ParamStateController& c, const PresetState& state)
    {
        std::vector<double> v;

        for (int i = 0; i < c.getManager().getCount(); ++i)
            v.push_back (c.getManager().getParameter (i).roundValue (state.getValue (i)));

        return v;
    }
};

TEST_F (ParamStateControllerStateTest, ASavedStateRestoresWholeIntoAFreshInstance)
{
    // The order matters: A gets its preset and the 4.5 edit first, the copy then gives B the same
    // values, and the edits after the switch change B alone. The two states therefore differ when
    // saved, and a restore that mixed them up would show.
    controller->selectPreset (3);
    edit (lowGain, 4.5);
    controller->renamePreset (5, "Renamed five");
    controller->copyAToB();
    controller->switchToB();
    edit (midGain, -3.0);
    edit (hpFreq, 120.0);
    // Set on the manager directly, so this is not a controller edit and the undo below takes back
    // the hpFreq change.
    manager().setProperty (expressionKey, "x + 1");
    ASSERT_TRUE (controller->undo()); // one redo step to carry over

    const auto root = save();
    const auto fresh = restoreIntoFresh (*root);
    const auto& m = fresh->getManager();

    EXPECT_EQ (values (*fresh), values (*controller));
    EXPECT_EQ (m.getStringProperty (expressionKey), "x + 1");
    EXPECT_EQ (m.activeIndex, 3);
    EXPECT_EQ (m.presets[5].name, "Renamed five");
    EXPECT_TRUE (m.bActive);
    EXPECT_FALSE (m.linked);
    // A keeps the edit made before the copy, although B is the active state.
    EXPECT_EQ (m.stateA.getValue (lowGain), 4.5);
    EXPECT_EQ (values (*fresh, m.stateA), values (*controller, manager().stateA));
    EXPECT_EQ (values (*fresh, m.stateB), values (*controller, manager().stateB));
    EXPECT_EQ (fresh->getHistory().getUndoCount(), controller->getHistory().getUndoCount());
    // One redo step shows that the position inside the history is stored as well as its entries.
    EXPECT_EQ (fresh->getHistory().getRedoCount(), 1);
    EXPECT_EQ (fresh->getUndoDescription(), controller->getUndoDescription());
    EXPECT_EQ (fresh->getRedoDescription(), controller->getRedoDescription());

    // The restored history works: redo brings back the step undone before saving.
    ASSERT_TRUE (fresh->redo());
    const auto& hp = fresh->getManager().getParameter (hpFreq);
    EXPECT_EQ (hp.roundValue (hp.getValue()), 120.0);
}

TEST_F (ParamStateControllerStateTest, AHistoryWithEveryStepUndoneRestoresAsRedoSteps)
{
    edit (lowGain, 2.0);
    edit (midGain, 3.0);
    ASSERT_TRUE (controller->undo());
    ASSERT_TRUE (controller->undo());

    const auto root = save();
    const auto* undo = root->getChildByName ("undo");
    ASSERT_NE (undo, nullptr);
    // Undone steps are still written out; only their position relative to the cursor changes.
    EXPECT_EQ (undo->getNumChildElements(), 2);

    // The "active" attribute marks the newest step that is still applied. With both steps undone
    // there is no such step, so no entry may carry it.
    for (const auto* ui : undo->getChildIterator())
        EXPECT_FALSE (ui->hasAttribute ("active"));

    // Undo never re-applies what the user undid; redo brings the first step back, then the second.
    const auto fresh = restoreIntoFresh (*root);
    EXPECT_FALSE (fresh->canUndo());
    EXPECT_EQ (fresh->getHistory().getUndoCount(), 0);
    EXPECT_EQ (fresh->getHistory().getRedoCount(), 2);
    EXPECT_EQ (values (*fresh), values (*controller));

    ASSERT_TRUE (fresh->redo());
    const auto& m = fresh->getManager();
    EXPECT_EQ (m.getParameter (lowGain).roundValue (m.getParameter (lowGain).getValue()), 2.0);
    // Still at its default: redo must replay lowGain, the older step, on its own before midGain.
    EXPECT_EQ (m.getParameter (midGain).roundValue (m.getParameter (midGain).getValue()), 0.0);
    EXPECT_TRUE (fresh->canUndo());
    ASSERT_TRUE (fresh->redo());
    EXPECT_EQ (m.getParameter (midGain).roundValue (m.getParameter (midGain).getValue()), 3.0);
    EXPECT_FALSE (fresh->canRedo());

    // Restored into an instance with steps of its own: those stay undoable, the stored ones redo.
    auto used = makeTestController (clock.function());
    used->changeParameter (hpFreq, 0.5f);
    ASSERT_EQ (used->getHistory().getUndoCount(), 1);
    used->readState (*root);
    EXPECT_EQ (used->getHistory().getUndoCount(), 1);
    EXPECT_EQ (used->getHistory().getRedoCount(), 2);
}

// Stored numbers map to slots in two ranges: those from 1 count from one, so 7 gives slot 6, and
// those from 1000 start at slot 20, so 1009 gives slot 29. Numbers outside the ranges are cut to
// the table, as 5000 is to 29, and a missing or zero number gives slot 0.
TEST_F (ParamStateControllerStateTest, StoredSlotNumbersSelectTheirSlot)
{
    const struct
    {
        const char* active;
        int slot;
    } cases[] = {
        { "active=\"1000\"", 20 },
        { "active=\"1\"", 0 },
        { "active=\"7\"", 6 },
        { "active=\"0\"", 0 },
        { "", 0 },
        { "active=\"1009\"", 29 },
        { "active=\"5000\"", 29 },
        { "active=\"-2147483648\"", 0 },
        { "active=\"2147483647\"", 29 },
    };

    // The two extreme integers check that the conversion neither overflows nor lands outside the
    // table.
    for (const auto& c : cases)
    {
        const auto fresh = restoreText (juce::String ("<KSNPLXBrellix><presets ") + c.active + "/></KSNPLXBrellix>");
        EXPECT_EQ (fresh->getManager().activeIndex, c.slot) << c.active;
    }

    // Preset numbers follow the same mapping as the active slot: 1003 is 20 + 3, slot 23.
    const auto fresh = restoreText ("<KSNPLXBrellix><presets active=\"1\">"
                                    "<preset _No_=\"1003\" _Name_=\"Mine\" lowBandGainParam=\"-4.0\"/>"
                                    "</presets></KSNPLXBrellix>");
    EXPECT_EQ (fresh->getManager().presets[23].name, "Mine");
    EXPECT_EQ (fresh->getManager().presets[23].getValue (lowGain), -4.0);
}

TEST_F (ParamStateControllerStateTest, ParametersTheStateDoesNotCarryTakeTheirRangeDefault)
{
    const auto fresh = makeTestController (clock.function());
    // Both parameters are moved off their defaults first, so that a value reset by reading can be
    // told from one left alone.
    fresh->getManager().getParameter (midGain).setValue (true, 7.0);
    fresh->getManager().getParameter (bypass).setValue (true, 1.0);

    fresh->readState (*juce::parseXML ("<KSNPLXBrellix lowBandGainParam=\"2.0\"/>"));

    EXPECT_EQ (fresh->getManager().getParameter (lowGain).getValue(), 2.0);
    EXPECT_EQ (fresh->getManager().getParameter (midGain).getValue(), 0.0);
    EXPECT_EQ (fresh->getManager().getParameter (bypass).getValue(), 1.0); // not in preset XML: kept
}

// Feeds damaged entries through readState() and expects each to take a place in the history with
// harmless contents. Dropping one would shift the positions of the others and of the cursor.
TEST_F (ParamStateControllerStateTest, StoredHistoryEntriesAreCheckedAsTheyAreRead)
{
    const auto fresh = restoreText (
        "<KSNPLXBrellix><undo>"
        "<ui op=\"12\"/>"                                                          // unknown: an inert step
        "<ui op=\"1\" pi=\"3\" nv=\"nan\"/>"                                       // unreadable value: 0
        "<ui op=\"8\" n=\"2000000000\" p0=\"1\" v0=\"0.25\" p1=\"999\" v1=\"1\"/>" // huge count, bad index
        "<ui op=\"3\" ab=\"0\" pvl0=\"inf\" pvl1=\"200\"><sp CUSTOM_MODEL_American_EXPRESSION=\"y\" other=\"z\"/></ui>"
        "<ui op=\"9\" active=\"1\"><sp unknown=\"1\"/></ui>" // the cursor after every step
        "</undo></KSNPLXBrellix>");

    const auto& h = fresh->getHistory();
    // The marked entry is the last, so all five count as undo steps. The assertion stops the test
    // here if not, since the lookups below rely on these positions.
    ASSERT_EQ (h.getUndoCount(), 5);

    const auto& inert = h.getEntry (h.getStart());
    EXPECT_EQ (inert.type, 12);

    const auto& change = h.getEntry (h.getStart() + 1);
    EXPECT_EQ (change.parameterIndex, midGain);
    EXPECT_EQ (change.value, 0.0f);

    // Pair 0 gives parameter 1 the value 0.25, and pair 1 names index 999 and is ignored. The
    // later pairs have no attributes, so they fall back to parameter 0 with value 0, which
    // explains the first map element.
    const auto& several = h.getEntry (h.getStart() + 2);
    // The count is cut to the parameter count; a missing "p" attribute names parameter 0.
    EXPECT_EQ (several.parameterValues, (std::map<int, float>{ { 0, 0.0f }, { 1, 0.25f } }));

    // The infinite first value becomes 0 while the finite 200 is kept as it stands, and the list
    // is filled up to the parameter count. Of the two properties only the known key survives.
    const auto& restored = h.getEntry (h.getStart() + 3);
    ASSERT_EQ ((int) restored.values.size(), numTestParameters);
    EXPECT_EQ (restored.values[0], 0.0);
    EXPECT_EQ (restored.values[1], 200.0);
    EXPECT_EQ (restored.properties, (PresetState::PropertyMap{ { expressionKey, "y" } }));

    EXPECT_TRUE (h.getEntry (h.getStart() + 4).properties.empty());

    // Undoing every step touches nothing outside the table and leaves every value finite.
    while (fresh->undo())
    {
    }

    for (const double v : values (*fresh))
        EXPECT_TRUE (std::isfinite (v));
}

TEST_F (ParamStateControllerStateTest, AMarkedEntryPushedOutOfTheRingLeavesEverythingToRedo)
{
    juce::String text ("<KSNPLXBrellix><undo>");

    // The parentheses around the conditional are needed because << binds tighter than ?:. Only the
    // first and oldest entry is marked, so it is among those the full ring drops.
    for (int k = 0; k < 300; ++k)
        text << "<ui op=\"1\" pi=\"0\" nv=\"0.5\"" << (k == 0 ? " active=\"1\"" : "") << "/>";

    const auto fresh = restoreText (text + "</undo></KSNPLXBrellix>");
    EXPECT_EQ (fresh->getHistory().getUndoCount(), 0);
    // The ring holds at most one entry less than its capacity. With the marked entry gone, the
    // rest are treated as if no step were applied.
    EXPECT_EQ (fresh->getHistory().getRedoCount(), UndoHistory::capacity - 1);
}

TEST_F (ParamStateControllerStateTest, AStoredHistoryIsAppendedToTheCurrentOne)
{
    edit (lowGain, 1.0);
    const auto root = save();

    const auto other = makeTestController (clock.function());
    other->changeParameter (midGain, 0.75f);
    other->readState (*root);
    // One step of its own plus one stored step that was still applied make two.
    EXPECT_EQ (other->getHistory().getUndoCount(), 2);
}

TEST_F (ParamStateControllerStateTest, TheFactoryStateKeepsHistoryAndTheUserPresetsOfThisMachine)
{
    // Number 1001 is slot 21. The file has to exist before the controller is built, because stored
    // presets are loaded at construction.
    writeTestSettingsFile ("<Kestrune><presets><preset _No_=\"1001\" _Name_=\"Stored\" lowBandGainParam=\"3.0\"/>"
                           "</presets></Kestrune>");
    controller = makeTestController (clock.function());

    controller->selectPreset (4);
    controller->renamePreset (4, "Changed");
    controller->copyAToB();
    edit (lowGain, 9.0);
    // Counted after the last edit, so the comparison below shows that the reset neither clears the
    // history nor adds a step to it.
    const int steps = undoSteps();

    controller->resetToFactoryState();

    const auto& m = manager();
    EXPECT_EQ (m.activeIndex, 0);
    EXPECT_FALSE (m.bActive);
    EXPECT_TRUE (m.linked);
    // The rename was made in this instance and is lost, while slot 21 keeps what the settings file
    // holds.
    EXPECT_EQ (m.presets[4].name, "Factory 4");
    EXPECT_EQ (m.presets[21].name, "Stored");
    EXPECT_TRUE (m.presets[21].inUse);
    EXPECT_EQ (shown (lowGain), factoryLowGain (0));
    EXPECT_EQ (undoSteps(), steps);
    EXPECT_FALSE (controller->isActivePresetModified());
    EXPECT_TRUE (controller->isEqualToOtherState());
}
} // namespace kestrune
