/*
 * Checks how parameter changes become undo entries and what else they touch. Most tests set the
 * fake clock, change a parameter through the controller and then look at the newest history entry,
 * because the time between changes decides whether they merge. Gestures override that timing, and
 * host changes bypass the history. The remaining tests cover presets loaded from the settings file
 * at construction and the mapping between host positions and parameter indices.
 */
#include "TestPresetStore.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

class ParamStateControllerTest : public ControllerTest
{
protected:
    const UndoHistory& history() const { return controller->getHistory(); }
    // The cursor points just past the newest applied step, so at least one step must exist before
    // this is called.
    const UndoEntry& newest() const { return history().getEntry (history().getCursor() - 1); }

    void changeAt (juce::uint32 time, int index, float normalised)
    {
        // The clock must be set before the change, because the entry takes its time from it and
        // merging compares that time.
        clock.now = time;
        controller->changeParameter (index, normalised);
    }
};

TEST_F (ParamStateControllerTest, AChangeRecordsTheValueBeforeIt)
{
    ASSERT_EQ (parameter (midGain).getNormalised(), 0.5f);
    // Clears the notice bits left by setup, so the last check sees just the bits this change
    // raises.
    parameter (midGain).clearDirty (ChangeBit::allNotices);

    controller->changeParameter (midGain, 0.7f);

    ASSERT_EQ (undoSteps(), 1);
    EXPECT_EQ (newest().type, UndoEntryType::parameterChanged);
    EXPECT_EQ (newest().parameterIndex, midGain);
    EXPECT_EQ (newest().value, 0.5f);
    EXPECT_EQ (newest().time, clock.now);
    EXPECT_TRUE (controller->takeHistoryChanged());
    // Asking takes the flag, so a second call without a new change returns false.
    EXPECT_FALSE (controller->takeHistoryChanged());
    EXPECT_FALSE (controller->isEqualToOtherState());
    EXPECT_TRUE (controller->isActivePresetModified());
    EXPECT_EQ (parameter (midGain).getNormalised(), 0.7f);
    EXPECT_EQ (parameter (midGain).getChangeWord() & ChangeBit::allNotices, (juce::uint32) ChangeBit::allNotices);
}

TEST_F (ParamStateControllerTest, ChangesOfOneParameterLessThanASecondApartStayOneEntry)
{
    // Ten seconds of changes every 300 ms.
    for (int i = 0; i <= 33; ++i)
        changeAt (1000 + (juce::uint32) i * 300, midGain, 0.5f + (float) (i + 1) * 0.01f);

    ASSERT_EQ (undoSteps(), 1);
    EXPECT_EQ (newest().value, 0.5f);
    EXPECT_EQ (newest().time, 1000u + 33u * 300u);
}

// Covers both sides of each limit: a different parameter joins the newest entry below 50 ms, the
// same parameter below 1000 ms, and a gap exactly at the limit starts a new step.
TEST_F (ParamStateControllerTest, MergeWindows)
{
    struct Case
    {
        const char* label;
        int second;
        juce::uint32 gap;
        int entries;
    };

    const Case cases[] = {
        { "another parameter 20 ms later joins", hpFreq, 20, 1 },
        { "another parameter 49 ms later joins", hpFreq, 49, 1 },
        { "another parameter 50 ms later is a new step", hpFreq, 50, 2 },
        { "another parameter 60 ms later is a new step", hpFreq, 60, 2 },
        { "the same parameter 999 ms later joins", midGain, 999, 1 },
        { "the same parameter 1000 ms later is a new step", midGain, 1000, 2 },
    };

    for (const auto& c : cases)
    {
        ScopedTempHome home;
        // A new controller for each case starts with an empty history, so the count belongs to
        // this case alone.
        controller = makeTestController (clock.function());
        changeAt (5000, midGain, 0.7f);
        changeAt (5000 + c.gap, c.second, 0.9f);
        EXPECT_EQ (undoSteps(), c.entries) << c.label;
    }
}

TEST_F (ParamStateControllerTest, ParametersChangedTogetherMakeOneCombinedEntry)
{
    // Read before the first change, since this is the value the combined entry has to hold for
    // hpFreq.
    const float hpBefore = parameter (hpFreq).getNormalised();
    changeAt (5000, midGain, 0.7f);
    changeAt (5020, hpFreq, 0.9f);
    changeAt (5060, lowGain, 0.1f); // within 49 ms of the renewed time
    changeAt (5070, midGain, 0.2f); // already listed: keeps its first value

    ASSERT_EQ (undoSteps(), 1);
    const auto& e = newest();
    EXPECT_EQ (e.type, UndoEntryType::parametersChanged);
    // The single-change fields go back to zero once the entry turns into a list; the old midGain
    // value now lives in the map.
    EXPECT_EQ (e.parameterIndex, 0);
    EXPECT_EQ (e.value, 0.0f);
    EXPECT_EQ (e.parameterValues, (std::map<int, float>{ { lowGain, 0.5f }, { midGain, 0.5f }, { hpFreq, hpBefore } }));
    EXPECT_EQ (e.time, 5070u);

    // 6000 is 930 ms after 5070, so it merges and moves the entry's time on. 7001 is then 1001 ms
    // after 6000, past the one-second limit, and opens a second step.
    changeAt (6000, hpFreq, 0.3f);
    EXPECT_EQ (undoSteps(), 1) << "a listed parameter within a second only renews the time";
    changeAt (7001, hpFreq, 0.4f);
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (ParamStateControllerTest, MergingMeasuresTimeAcrossTheCounterWrap)
{
    // The unsigned difference across the wrap is 0x14, or 20 ms, which is inside the 50 ms window.
    // A signed or plain comparison of the two times would see a huge gap.
    changeAt (0xfffffff0u, midGain, 0.7f);
    changeAt (0x00000004u, hpFreq, 0.9f);
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (ParamStateControllerTest, AGestureIsOneEntry)
{
    clock.now = 5000;
    controller->beginGesture (midGain);

    // The changes lie 2000 ms apart, past the merge window, so only the open gesture holds them
    // together.
    for (int i = 1; i <= 10; ++i)
        changeAt (5000 + (juce::uint32) i * 2000, midGain, 0.5f + (float) i * 0.03f);

    controller->endGesture (midGain);
    ASSERT_EQ (undoSteps(), 1);
    EXPECT_EQ (newest().value, 0.5f);
    EXPECT_FLOAT_EQ (parameter (midGain).getNormalised(), 0.8f);
}

TEST_F (ParamStateControllerTest, AGestureEndingWhereItBeganLeavesNoEntry)
{
    controller->beginGesture (midGain);
    changeAt (2000, midGain, 0.9f);
    changeAt (3000, midGain, 0.5f);
    // Takes the flag raised by the changes, so the later check proves that endGesture() raises it
    // again when it removes the entry.
    controller->takeHistoryChanged();
    controller->endGesture (midGain);

    EXPECT_EQ (undoSteps(), 0);
    EXPECT_TRUE (controller->takeHistoryChanged());
    EXPECT_TRUE (controller->isEqualToOtherState());
}

TEST_F (ParamStateControllerTest, HostChangesAreNeverUndoableOrEchoed)
{
    // Starts from a clear change word so that the later comparison is exact: a host change may set
    // the fromHost bit and no bit that would send the value back to the host.
    parameter (midGain).clearDirty (ChangeBit::allNotices);
    controller->setParameterFromHost (midGain, 0.5f);
    EXPECT_EQ (parameter (midGain).getChangeWord(), 0u) << "an equal value changes nothing";
    EXPECT_FALSE (controller->isActivePresetModified());

    controller->setParameterFromHost (midGain, 0.9f);
    EXPECT_EQ (parameter (midGain).getNormalised(), 0.9f);
    EXPECT_EQ (parameter (midGain).getChangeWord(), (juce::uint32) ChangeBit::fromHost);
    EXPECT_TRUE (controller->isActivePresetModified());
    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (ParamStateControllerTest, ParametersOutsideUndoAreChangedButNotRecorded)
{
    controller->beginGesture (bypass);
    controller->changeParameter (bypass, 1.0f);
    controller->endGesture (bypass);
    EXPECT_EQ (parameter (bypass).getValue(), 1.0);
    EXPECT_EQ (undoSteps(), 0);

    // An equal value makes no entry but still notifies everyone.
    parameter (midGain).clearDirty (ChangeBit::allNotices);
    controller->changeParameter (midGain, 0.5f);
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_TRUE (parameter (midGain).isDirty (ChangeBit::changedForHost));

    // These are the indices just below and just past the table; a whole gesture on either must
    // leave the history and the invalid parameter untouched.
    for (const int index : { -1, (int) numTestParameters })
    {
        controller->beginGesture (index);
        controller->changeParameter (index, 0.3f);
        controller->endGesture (index);
    }

    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (Parameter::invalid().getValue(), 0.0);
}

TEST_F (ParamStateControllerTest, StoredPresetsAndDefaultStateLoadAtConstruction)
{
    // The stored numbers 1, 1003 and 1004 belong to slots 0, 23 and 24. Slot 0 also supplies the
    // starting values and defaults of the parameters and both A/B states, and the entry marked as
    // deleted leaves its slot unused.
    writeTestSettingsFile ("<Kestrune><presets>"
                           "<preset _No_=\"1\" _Name_=\"My Default\" lowBandGainParam=\"5.0\"/>"
                           "<preset _No_=\"1003\" _Name_=\"Mine\" midBandGainParam=\"-2.0\"/>"
                           "<preset _No_=\"1004\" _Name_=\"Gone\" _Deleted_=\"1\"/>"
                           "</presets></Kestrune>");
    controller = makeTestController (clock.function());
    const auto& m = controller->getManager();

    EXPECT_EQ (parameter (lowGain).getValue(), 5.0);
    EXPECT_EQ (parameter (lowGain).getDefault(), 5.0) << "a double-click returns to the stored default";
    EXPECT_EQ (m.presets[0].name, "My Default");
    EXPECT_TRUE (m.presets[23].inUse);
    EXPECT_FALSE (m.presets[24].inUse);
    EXPECT_EQ (m.presets[23].getValue (midGain), -2.0);
    EXPECT_EQ (m.presets[23].getDefaultValue (midGain), -2.0);
    EXPECT_FALSE (m.presets[23].changed);
    EXPECT_EQ (m.stateA.getValue (lowGain), 5.0);
    EXPECT_EQ (m.stateB.getValue (lowGain), 5.0);
    EXPECT_FALSE (controller->isEqualToOtherState()) << "both flags start false";
    EXPECT_FALSE (controller->isActivePresetModified());
}

TEST_F (ParamStateControllerTest, HostOrder)
{
    // The list gives the parameter index at each host position, and getHostPositions() is its
    // inverse: parameter 7 comes first, so it has position 0, and parameter 0 moves to position 1.
    controller->setHostParameterOrder ({ 7, 0, 1, 2, 3, 4, 5, 6 });
    EXPECT_TRUE (controller->isHostOrderSet());
    EXPECT_EQ (controller->getHostOrder()[0], 7);
    EXPECT_EQ (controller->getHostPositions()[7], 0);
    EXPECT_EQ (controller->getHostPositions()[0], 1);
}
} // namespace kestrune
