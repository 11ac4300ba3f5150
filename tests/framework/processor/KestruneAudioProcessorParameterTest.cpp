/*
 * Checks a parameter as a host sees it through JUCE's AudioProcessorParameter interface, and how a
 * value the host writes reaches the processing. The tests write normalized values from 0 to 1
 * through host(), then read back texts, flags, the change bits from parameterOf(), and the
 * product's records: changes lists the indices applied, applied holds the resulting plain values.
 * The tests that look at changes first apply whatever is pending and clear the list, because
 * leftovers would mix with the write under test. The last test adds a second thread that holds the
 * callback lock, so that applying is put off until a block is processed.
 */
#include "TestProduct.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrune
{
using namespace kestrune::test;

class KestruneAudioProcessorParameterTest : public ProcessorTest
{
protected:
    // GoogleTest constructs the fixture anew for each test, so no value or change record carries
    // over from one test to the next.
    std::unique_ptr<TestProduct> p = make();
    // The index is the parameter's place in the product's table, which stays the same whatever
    // order the host is given.
    juce::AudioProcessorParameter& host (int index) { return *p->getHostParameter (index); }
};

TEST_F (KestruneAudioProcessorParameterTest, StepsAndTextsFollowTheKindOfParameter)
{
    auto& gain = host (inputGain);
    EXPECT_FALSE (gain.isDiscrete());
    EXPECT_FALSE (gain.isBoolean());
    // JUCE's own default step count, which stands for a continuous parameter.
    EXPECT_EQ (gain.getNumSteps(), 0x7fffffff);
    EXPECT_TRUE (gain.getAllValueStrings().isEmpty());
    EXPECT_EQ (gain.getName (3), "Input"); // the length is not applied
    EXPECT_EQ (gain.getLabel(), "dB");
    // The range runs from -24 to 24 dB, so 0.75 gives -24 + 0.75 * 48 = 12. A maximum length of 2
    // would cut the text to "12" if it were applied.
    EXPECT_EQ (gain.getText (0.75f, 2), "12.0");
    EXPECT_EQ (gain.getValueForText ("-24"), 0.0f);
    EXPECT_EQ (gain.getDefaultValue(), 0.5f);
    EXPECT_EQ (gain.getCategory(), juce::AudioProcessorParameter::genericParameter);

    auto& onOff = host (monitor);
    EXPECT_TRUE (onOff.isDiscrete());
    EXPECT_TRUE (onOff.isBoolean());
    EXPECT_EQ (onOff.getNumSteps(), 2);
    EXPECT_EQ (onOff.getAllValueStrings(), juce::StringArray ("Off", "On"));

    auto& choice = host (flavour);
    EXPECT_TRUE (choice.isDiscrete());
    EXPECT_FALSE (choice.isBoolean());
    EXPECT_EQ (choice.getNumSteps(), 5);
    EXPECT_EQ (choice.getAllValueStrings(), juce::StringArray ("Linear", "Silky", "Mellow", "Deep", "Funky"));
    // Case is ignored. "Deep" is entry 3 of 0 to 4, hence 3 / 4 = 0.75.
    EXPECT_EQ (choice.getValueForText ("deep"), 0.75f);
    EXPECT_EQ (choice.getCurrentValueAsText(), "Linear");
}

TEST_F (KestruneAudioProcessorParameterTest, ATextThatDoesNotReadAnswersTheCurrentValue)
{
    // JUCE's VST3 wrapper reports whatever this answers as a value read from the text.
    const struct
    {
        int index;
        float value;
    } cases[] = { { inputGain, 0.75f }, { monitor, 1.0f }, { flavour, 0.5f } };

    for (const auto& c : cases)
    {
        auto& parameter = host (c.index);
        // None of the values is 0, so an answer of 0 for an unreadable text would be noticed.
        parameter.setValue (c.value);

        for (const char* text : { "abc", "", "?" })
        {
            EXPECT_EQ (parameter.getValueForText (text), c.value) << parameter.getName (100) << " '" << text << "'";
            // Asking for a text's value must not set the parameter.
            EXPECT_EQ (parameter.getValue(), c.value);
        }
    }
}

TEST_F (KestruneAudioProcessorParameterTest, TheTextOfAValueNoParameterTakesIsTheTextOfWhatItUses)
{
    // JUCE's VST3 controller keeps a NaN a host sends and asks for its text; the parameter
    // ignores the NaN. Outside 0..1 a parameter takes the nearer end (inverted: its minimum).
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // The middle values show each scale: lowFreq is logarithmic, 20 * sqrt (1000 / 20) = 141, and
    // width is inverted, 200 * (1 - 0.25) = 150.
    const struct
    {
        int index;
        float value;
        const char *current, *atZero, *atOne;
    } cases[] = {
        { inputGain, 0.75f, "12.0", "-24.0", "24.0" }, { lowFreq, 0.5f, "141", "20", "1000" },
        { flavour, 0.75f, "Deep", "Linear", "Funky" }, { quality, 0.5f, "Eco", "Full", "Live" },
        { width, 0.25f, "150", "200", "0" },
    };

    for (const auto& c : cases)
    {
        auto& parameter = host (c.index);
        parameter.setValue (c.value);
        // Must leave the value just set in place, which the texts below then show.
        parameter.setValue (nan);
        SCOPED_TRACE (parameter.getName (100));
        const juce::String current (c.current), atZero (c.atZero), atOne (c.atOne);
        EXPECT_EQ (parameter.getCurrentValueAsText(), current);
        EXPECT_EQ (parameter.getText (nan, 100), current);
        EXPECT_EQ (parameter.getText (-nan, 100), current);

        for (const float below : { -0.5f, -infinity })
            EXPECT_EQ (parameter.getText (below, 100), atZero) << below;

        for (const float above : { 1.5f, infinity })
            EXPECT_EQ (parameter.getText (above, 100), atOne) << above;
    }
}

TEST_F (KestruneAudioProcessorParameterTest, CarriesTheFrameworkIdInEveryHostOrder)
{
    // VST3 and LV2 wrappers name a parameter by the id of an AudioProcessorParameterWithID,
    // else by its position; a host order other than table order must not move the ids.
    std::vector<int> reversed;

    // Position k in the host's list gets table index numTestProductParameters - 1 - k.
    for (int i = numTestProductParameters - 1; i >= 0; --i)
        reversed.push_back (i);

    // An empty order stands for table order.
    for (const auto& order : { std::vector<int>{}, reversed })
    {
        TestProduct product (TestProduct::stereoBuses(), order);

        for (const auto& [index, id] : { std::pair{ inputGain, "inputGainParam" }, std::pair{ quality, "qualityParam" },
                                         std::pair{ width, "widthParam" } })
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (product.getHostParameter (index));
            // Stops the test here on a null pointer, which the next lines would dereference.
            ASSERT_NE (withId, nullptr);
            EXPECT_EQ (withId->paramID, id);
            EXPECT_EQ (withId->getParameterID(), id);
            EXPECT_EQ (product.getParameters()[order.empty() ? index : numTestProductParameters - 1 - index], withId);
        }
    }
}

TEST_F (KestruneAudioProcessorParameterTest, FlagsBecomeTheHostsFlags)
{
    const struct
    {
        int index;
        bool meta, automatable, inverted;
    } cases[] = {
        { inputGain, false, true, false },
        { bypass, true, true, false },
        { outputTrim, true, true, false },
        { width, false, false, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (host (c.index).isMetaParameter(), c.meta) << c.index;
        EXPECT_EQ (host (c.index).isAutomatable(), c.automatable) << c.index;
        EXPECT_EQ (host (c.index).isOrientationInverted(), c.inverted) << c.index;
    }
}

TEST_F (KestruneAudioProcessorParameterTest, HostWritesAreTakenOnceAndNeverEchoedOrUndoable)
{
    {
        // The lock is held only for this block, so the write below finds it free.
        const juce::ScopedLock cl (p->getCallbackLock());
        p->applyAllPendingParameterChanges();
    }

    p->changes.clear();
    parameterOf (*p, inputGain).clearDirty (ChangeBit::allNotices);
    host (inputGain).setValue (0.75f);
    EXPECT_EQ (host (inputGain).getValue(), 0.75f);
    EXPECT_EQ (p->changes, (std::vector<int>{ inputGain })); // applied at once: the lock was free
    EXPECT_FALSE (parameterOf (*p, inputGain).isDirty (ChangeBit::changedForHost));
    EXPECT_TRUE (parameterOf (*p, inputGain).isDirty (ChangeBit::changedForEditor));
    EXPECT_FALSE (p->stateController.canUndo());

    // Clears the editor notice the first write left, or the zero change word below could not show
    // that the second write marks nothing.
    parameterOf (*p, inputGain).clearDirty (ChangeBit::allNotices);
    host (inputGain).setValue (0.75f); // unchanged: nothing marked
    EXPECT_EQ (parameterOf (*p, inputGain).getChangeWord(), 0u);
    EXPECT_EQ (p->changes.size(), 1u);
}

TEST_F (KestruneAudioProcessorParameterTest, AWriteWhileTheAudioThreadHoldsTheLockIsAppliedByItsHousekeeping)
{
    prepare (*p, 44100.0, 512);
    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->applyAllPendingParameterChanges();
    }

    p->changes.clear();

    std::atomic<int> stage{ 0 };
    // A second thread is needed because JUCE's CriticalSection is re-entrant: a lock held by this
    // thread would not stop its own write from being applied.
    std::thread audio (
        [this, &stage]
        {
            const juce::ScopedLock cl (p->getCallbackLock());
            stage = 1;

            while (stage != 2)
                juce::Thread::yield();
        });

    // Until stage is 1 the lock may still be free, and the write would be applied at once.
    while (stage != 1)
        juce::Thread::yield();

    host (lowFreq).setValue (1.0f);
    EXPECT_TRUE (parameterOf (*p, lowFreq).isDirty (ChangeBit::changedForProcessing));
    stage = 2;
    audio.join();
    // Releasing the lock applies nothing by itself. The list is read after the join, when no other
    // thread is running.
    EXPECT_TRUE (p->changes.empty());

    // The next block's round robin reaches it: one parameter per 32 samples.
    juce::AudioBuffer<float> block (2, 32 * numTestProductParameters);
    block.clear();
    processFloat (*p, block);
    // The block is long enough for one full round, so lowFreq is reached wherever the round
    // starts, and it alone was pending.
    EXPECT_EQ (p->changes, (std::vector<int>{ lowFreq }));
    EXPECT_EQ (p->applied[lowFreq], 1000.0);
}
} // namespace kestrune
