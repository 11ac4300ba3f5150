/*
 * Drives a real processor through the TestProduct subclass and checks what comes out on the
 * settings file, the parameter dirty bits, the host's listeners and the instance names. A test
 * usually builds an instance with make(), calls settle() to empty the pending changes and the log,
 * marks or sets parameters, and then compares the indices logged in changes or the values in
 * applied. Applying is done under the callback lock, as in an audio block. Instance names,
 * settings, typefaces and preset reads are shared between live instances, so how long each
 * instance lives is part of several tests.
 */
#include "TestProduct.h"

#include "framework/files/SettingsXml.h"
#include "framework/params/PresetFileCache.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/Latch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
juce::File productSettingsFile()
{
    return juce::File (SettingsXml::getDataFilePath (juce::String (testProductName) + ".conf"));
}

// A missing document, section or attribute gives "<missing>" in each case, so a value that was
// never written cannot be mistaken for one that was stored.
juce::String settingOnDisk (const juce::String& section, const juce::String& key)
{
    const auto root = SettingsXml::read (productSettingsFile());
    const auto* element = root != nullptr ? SettingsXml::findChild (*root, section) : nullptr;
    return element != nullptr ? element->getStringAttribute (key, "<missing>") : "<missing>";
}

// Call it before make(), while no instance lives: the shared document is read when an instance is
// built and kept while others exist. The directory is created first because the text cannot be
// written into a folder that is not there.
void writeProductSettings (const juce::String& text)
{
    productSettingsFile().getParentDirectory().createDirectory();
    productSettingsFile().replaceWithText (text);
}

/** Counts what JUCE tells a processor's listeners. */
struct ListenerLog final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++processorChanges;
        // Holds the flag of the latest notification, not a sum over all of them.
        programChanged = details.programChanged;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestures.push_back (index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        // An end is stored as -1 - index so that index 0 stays distinguishable: its begin logs 0
        // and its end -1, while index 5 logs 5 and -6.
        gestures.push_back (-1 - index);
    }

    std::vector<std::pair<int, float>> changes;
    std::vector<int> gestures;
    int processorChanges = 0;
    bool programChanged = false;
};

} // namespace

class KestruneAudioProcessorTest : public ProcessorTest
{
protected:
    /** Applies everything pending, so a test starts from a quiet processor. */
    static void settle (TestProduct& p)
    {
        // The lock is re-entrant, so a test that already holds it can still call settle().
        const juce::ScopedLock cl (p.getCallbackLock());
        p.applyAllPendingParameterChanges();
        // Clears just the log of indices; the values in applied stay, so a later check on them may
        // see one from before the call.
        p.changes.clear();
    }
};

TEST_F (KestruneAudioProcessorTest, ConstructionWritesTheSharedDefaultsAndNamesTheInstance)
{
    const auto p = make();

    EXPECT_EQ (settingOnDisk ("rendering", "always_highest_quality"), "no");
    EXPECT_EQ (settingOnDisk ("on_load", "AAX_stepped_force_old_behavior"), "0");
    EXPECT_EQ (settingOnDisk ("on_load", "AAX_useLegacyPluginID"), "0");
    EXPECT_TRUE (juce::File (SettingsXml::getDataFilePath ("global.conf")).existsAsFile());
    EXPECT_EQ (p->globalParams.getFilePath(), SettingsXml::getDataFilePath ("global.conf"));
    // A time other than 0 shows that the global settings file was found on disk when the instance
    // took note of it.
    EXPECT_NE (p->globalParams.getLastModified(), 0);

    EXPECT_EQ (p->getName(), "KSN PLX Brellix");
    EXPECT_EQ (p->getInstanceName(), "KSN PLX Brellix (1)");
    EXPECT_TRUE (p->isAutoNameFromHost());
    EXPECT_EQ (p->getVersionString(), testProductVersion);
    EXPECT_EQ (p->getStateTag(), "KSNPLXBrellix");
    EXPECT_FALSE (p->alwaysHighestQuality);
    EXPECT_FALSE (p->prepared);
    // This is the value before any preparation, which is why a first preparation at 44100 Hz
    // cannot be recognised as a change by comparing rates alone.
    EXPECT_EQ (p->preparedSampleRate, 44100.0);
    EXPECT_EQ (p->getNumPrograms(), 30);
    EXPECT_EQ (p->priorityParameters, (std::vector<int>{ bypass, outputTrim }));
    EXPECT_EQ (p->getBypassParameter(), p->hostParameters[bypass]);
    ASSERT_EQ ((int) p->getParameters().size(), numTestProductParameters);
}

TEST_F (KestruneAudioProcessorTest, ExistingSharedSettingsAreKeptAndOnlyAnExactYesMeansYes)
{
    // What is stored and what it means are checked apart: "YES" stays on disk as written yet does
    // not switch the highest quality on, since the comparison is case-sensitive.
    const struct
    {
        const char* stored;
        bool highestQuality;
        const char* onDisk;
    } cases[] = { { "yes", true, "yes" }, { "YES", false, "YES" }, { "", false, "no" }, { "maybe", false, "maybe" } };

    for (const auto& c : cases)
    {
        // The on_load element lacks AAX_stepped_force_old_behavior on purpose: construction has to
        // add that one with "0" and leave the "1" of its neighbour alone.
        writeProductSettings (juce::String ("<Kestrune><rendering always_highest_quality=\"") + c.stored +
                              "\"/><on_load AAX_useLegacyPluginID=\"1\"/></Kestrune>");
        // The instance dies at the end of each round, so the next round's file is read afresh
        // instead of being answered from the shared document.
        const auto p = make();
        EXPECT_EQ (p->alwaysHighestQuality, c.highestQuality) << c.stored;
        EXPECT_EQ (settingOnDisk ("rendering", "always_highest_quality"), c.onDisk) << c.stored;
        EXPECT_EQ (settingOnDisk ("on_load", "AAX_useLegacyPluginID"), "1");
        EXPECT_EQ (settingOnDisk ("on_load", "AAX_stepped_force_old_behavior"), "0");
    }
}

TEST_F (KestruneAudioProcessorTest, InstanceNamesAreUniqueAmongLiveInstances)
{
    auto first = make();
    auto second = make();
    const auto third = make();
    EXPECT_EQ (second->getInstanceName(), "KSN PLX Brellix (2)");
    EXPECT_EQ (third->getInstanceName(), "KSN PLX Brellix (3)");

    // Frees number 2 while 1 and 3 are still taken, so the fourth instance must get the lowest
    // free number and not the next one up.
    second.reset();
    const auto fourth = make();
    EXPECT_EQ (fourth->getInstanceName(), "KSN PLX Brellix (2)");
    EXPECT_TRUE (KestruneAudioProcessor::isInstanceNameInUse ("KSN PLX Brellix (3)"));
    EXPECT_FALSE (KestruneAudioProcessor::isInstanceNameInUse ("KSN PLX Brellix (4)"));

    // A free name is taken as given and ends naming after the host.
    first->setInstanceName ("Mix 3", false);
    EXPECT_EQ (first->getInstanceName(), "Mix 3");
    EXPECT_FALSE (first->isAutoNameFromHost());

    // Another instance's name: kept unless it ends in a digit after a space.
    fourth->setInstanceName ("KSN PLX Brellix (3)", false);
    EXPECT_EQ (fourth->getInstanceName(), "KSN PLX Brellix (2)");
    // "Mix 3" is taken by the first instance and ends in a digit after a space, so the digit goes
    // and a bracketed number is added to "Mix", starting at 1.
    fourth->setInstanceName ("Mix 3", false);
    EXPECT_EQ (fourth->getInstanceName(), "Mix (1)");
    // The same request again: "Mix (1)" now belongs to the fourth instance, so the search moves on
    // to 2.
    third->setInstanceName ("Mix 3", false);
    EXPECT_EQ (third->getInstanceName(), "Mix (2)");

    // Its own name is no clash.
    first->setInstanceName ("Mix 3", false);
    EXPECT_EQ (first->getInstanceName(), "Mix 3");
}

TEST_F (KestruneAudioProcessorTest, OnlyAChangedSampleRateMarksTheRateParameters)
{
    const auto p = make();
    settle (*p);

    // Lists the parameters still waiting for processing, in ascending index order, without
    // applying or clearing anything.
    auto pendingRateParameters = [&p]
    {
        std::vector<int> pending;

        for (int i = 0; i < numTestProductParameters; ++i)
            if (parameterOf (*p, i).isDirty (ChangeBit::changedForProcessing))
                pending.push_back (i);

        return pending;
    };

    prepare (*p, 44100.0, 512); // the first preparation counts as a change even at 44100 Hz
    EXPECT_EQ (pendingRateParameters(), (std::vector<int>{ lowFreq, highFreq }));
    EXPECT_TRUE (parameterOf (*p, lowFreq).isDirty (ChangeBit::changedForEditor | ChangeBit::changedForHost));
    EXPECT_TRUE (p->prepared);
    EXPECT_EQ (p->preparedSampleRate, 44100.0);
    EXPECT_FALSE (p->editorOpenAtPrepare);

    // Without this the bits from the first preparation would still be set, and the repeat at the
    // same rate could not be shown to add none.
    settle (*p);
    prepare (*p, 44100.0, 512);
    EXPECT_TRUE (pendingRateParameters().empty());

    prepare (*p, 96000.0, 512);
    EXPECT_EQ (pendingRateParameters(), (std::vector<int>{ lowFreq, highFreq }));
    EXPECT_EQ (p->preparedSampleRate, 96000.0);
}

TEST_F (KestruneAudioProcessorTest, EachPreparationNotesWhetherAnEditorIsOpen)
{
    const auto p = make();
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    prepare (*p, 44100.0, 512);
    EXPECT_TRUE (p->editorOpenAtPrepare);

    // The processor must forget the editor before it is deleted; JUCE asserts in the editor's
    // destructor that it is no longer the active one.
    p->editorBeingDeleted (editor.get()); // as a wrapper closes it
    editor.reset();
    prepare (*p, 44100.0, 512);
    EXPECT_FALSE (p->editorOpenAtPrepare);
}

TEST_F (KestruneAudioProcessorTest, OneApplyCallHandsOverThePriorityParametersAndABudgetOfOthers)
{
    // Besides the two priority parameters, a call takes one other per 32 samples of the prepared
    // block size: 512 / 32 = 16 and 32 / 32 = 1. With 31 samples, with 4096, and on a processor
    // that is not prepared, one call applies everything.
    const struct
    {
        int blockSize;
        bool prepared;
        int applied;
    } cases[] = {
        { 512, true, 2 + 16 },
        { 31, true, numTestProductParameters },
        { 32, true, 2 + 1 },
        { 4096, true, numTestProductParameters },
        { 512, false, numTestProductParameters },
    };

    for (const auto& c : cases)
    {
        const auto p = make();
        prepare (*p, 44100.0, c.blockSize);

        // Released after a preparation at 512, so the block size alone would still give 18; it is
        // the lost prepared state that makes the call apply everything.
        if (!c.prepared)
            p->releaseResources();

        // Preparation itself marks the rate parameters, so the pending set is emptied before all
        // of them are marked; the counts below then start from a known state.
        settle (*p);
        markAllPending (*p);

        {
            const juce::ScopedLock cl (p->getCallbackLock());
            p->applyPendingParameterChanges();
        }

        EXPECT_EQ ((int) p->changes.size(), c.applied) << c.blockSize;
        EXPECT_EQ (pendingCount (*p), numTestProductParameters - c.applied) << c.blockSize;

        if (c.applied == 2 + 16)
        {
            // Order matters here: the priority parameters come first, then the others by ascending
            // index, 0 to 5 and 8 to 17, which makes the sixteen of the budget.
            const std::vector<int> expected{
                bypass, outputTrim, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17
            };
            EXPECT_EQ (p->changes, expected);
        }
    }
}

TEST_F (KestruneAudioProcessorTest, AChangeMarkedDuringAnApplyIsPickedUpByTheNextSweep)
{
    const auto p = make();
    settle (*p);
    // The hook runs inside the application of a parameter, so the new mark appears while the sweep
    // is under way. inputGain has index 0 and lies below width, so an ascending sweep that has
    // reached width is already past it; only a further sweep in the same call can find it.
    p->onChange = [&p] (int index)
    {
        if (index == width)
            parameterOf (*p, inputGain).setDirty (ChangeBit::changedForProcessing);
    };

    parameterOf (*p, width).setDirty (ChangeBit::changedForProcessing);
    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->applyPendingParameterChanges();
    }

    EXPECT_EQ (p->changes, (std::vector<int>{ width, inputGain }));
    EXPECT_EQ (pendingCount (*p), 0);
}

TEST_F (KestruneAudioProcessorTest, AValueSetDuringItsApplicationStaysPending)
{
    const auto p = make();
    settle (*p);
    p->onChange = [&p] (int index)
    {
        // The size test limits the hook to the first application. Otherwise each sweep would set
        // the value again and leave new work for the next.
        if (index == inputGain && p->changes.size() == 1)
            parameterOf (*p, inputGain).setValue (true, 6.0); // another thread, as it were
    };

    // Trace: 3.0 is applied first, the hook then stores 6.0 and marks the parameter again, and the
    // second sweep applies 6.0 with two entries in the log, so the hook stays quiet. Clearing the
    // bit after the application instead of before it would lose the 6.0.
    parameterOf (*p, inputGain).setValue (true, 3.0);
    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->applyPendingParameterChanges();
    }

    EXPECT_EQ (p->applied[inputGain], 6.0); // the second sweep took the later value
}

TEST_F (KestruneAudioProcessorTest, TheRoundRobinVisitsOneParameterPer32SamplesAndWraps)
{
    const auto p = make();
    settle (*p);
    // Held to the end of the test, as a host holds it around a block; the settle() further down
    // takes it a second time on the same thread, which JUCE's critical section allows.
    const juce::ScopedLock cl (p->getCallbackLock());

    markAllPending (*p);
    // The counter is advanced before the parameter is chosen by counter / 32: 32 gives 1, 64 gives
    // 2 and 80 still gives 2. That is why index 0 is missing from the expected list, while the
    // priority parameters lead it from the first call.
    p->counter() = 0;
    p->processBlockHousekeeping (32);
    p->processBlockHousekeeping (32);
    p->processBlockHousekeeping (16); // 80 samples: still parameter 2
    EXPECT_EQ (p->changes, (std::vector<int>{ bypass, outputTrim, 1, 2 }));

    // The limit itself is still a legal count: 999999990 + 10 gives 1000000000 and stays. The 11
    // samples after it go past the limit, which sets the counter back to 0, and so the visit falls
    // on parameter 0.
    p->counter() = 999999990;
    p->processBlockHousekeeping (10);
    EXPECT_EQ (p->counter(), 1000000000);

    settle (*p);
    parameterOf (*p, 0).setDirty (ChangeBit::changedForProcessing);
    p->processBlockHousekeeping (11);
    EXPECT_EQ (p->counter(), 0);
    EXPECT_EQ (p->changes, (std::vector<int>{ 0 }));
}

TEST_F (KestruneAudioProcessorTest, FloatBlocksReachTheDoubleHookAndComeBack)
{
    const auto p = make();
    prepare (*p, 48000.0, 64);
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    juce::Random random (7);

    juce::AudioBuffer<float> stereo (2, 100); // longer than announced
    juce::AudioBuffer<float> mono (1, 40);

    for (auto* buffer : { &stereo, &mono })
    {
        for (int c = 0; c < buffer->getNumChannels(); ++c)
            for (int i = 0; i < buffer->getNumSamples(); ++i)
                buffer->setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        // The block is processed in place, so the input is copied first; the comparison needs both
        // sides.
        const juce::AudioBuffer<float> input (*buffer);
        processFloat (*p, *buffer);

        // Two channels are expected for the mono buffer as well: the double hook sees the full
        // channel count, whatever the host's buffer carries.
        ASSERT_EQ (p->lastInput.getNumChannels(), 2);
        ASSERT_EQ (p->lastInput.getNumSamples(), buffer->getNumSamples());

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < buffer->getNumSamples(); ++i)
            {
                // A missing input channel is silent; every float is exact as a double.
                const double expectedIn = c < input.getNumChannels() ? (double) input.getSample (c, i) : 0.0;
                ASSERT_EQ (p->lastInput.getSample (c, i), expectedIn);

                if (c < buffer->getNumChannels())
                {
                    // Exact equality holds because the product is formed in double and rounded to
                    // float just once, on the way back.
                    ASSERT_EQ (buffer->getSample (c, i), (float) (expectedIn * TestProduct::outputFactor));
                }
            }
        }
    }

    juce::MidiBuffer midi;
    juce::AudioBuffer<double> doubles (2, 8);
    doubles.clear();
    // The bypassed call reaches the same hook with its flag set; the ordinary float block that
    // follows must clear the flag again.
    p->processBlockBypassed (doubles, midi);
    EXPECT_TRUE (p->lastBypassed);
    p->processBlock (stereo, midi);
    EXPECT_FALSE (p->lastBypassed);
}

TEST_F (KestruneAudioProcessorTest, ProgramsAreThePresetSlots)
{
    const auto p = make();
    settle (*p);

    p->setCurrentProgram (3);
    EXPECT_EQ (p->getCurrentProgram(), 3);
    EXPECT_EQ (p->applied[inputGain], 1.5); // applied at once: the callback lock was free
    EXPECT_EQ (p->getProgramName (3), "Factory 3");

    // An empty user slot selects nothing but still applies what is pending.
    parameterOf (*p, width).setValue (true, 50.0);
    p->setCurrentProgram (25);
    EXPECT_EQ (p->getCurrentProgram(), 3);
    EXPECT_EQ (p->applied[width], 50.0);

    // Indices outside the table are ignored altogether.
    parameterOf (*p, width).setValue (true, 60.0);
    p->setCurrentProgram (30);
    p->setCurrentProgram (-1);
    EXPECT_EQ (p->applied[width], 50.0);

    p->changeProgramName (3, "Renamed");
    EXPECT_EQ (p->getProgramName (3), "Renamed");
    EXPECT_EQ (p->getProgramName (25), "USER006");
}

TEST_F (KestruneAudioProcessorTest, EditorChangesReachProcessingAndHostOnce)
{
    const auto p = make();
    settle (*p);
    p->flushEditorChangesToHost(); // the host learns the values the instance started with
    ListenerLog log;
    p->addListener (&log);

    const float n = parameterOf (*p, inputGain).valueToNormalised (12.0);
    // With the callback lock free, this one call applies the value and tells the listener, and it
    // clears the host bit, so a later flush does not report the same change twice.
    p->setParameterFromEditor (inputGain, n);
    EXPECT_EQ (p->applied[inputGain], 12.0);
    ASSERT_EQ (log.changes.size(), 1u);
    EXPECT_EQ (log.changes[0], std::make_pair ((int) inputGain, n));
    EXPECT_FALSE (parameterOf (*p, inputGain).isDirty (ChangeBit::changedForHost));

    // A preset step marks every parameter it sets; the flush tells the host of each, once.
    log.changes.clear();
    p->stateController.selectPreset (4);
    p->flushEditorChangesToHost();
    EXPECT_EQ ((int) log.changes.size(), numTestProductParameters - 1); // the quality stays
    EXPECT_EQ (p->applied[bypass], 0.0);
    // A second flush with nothing changed in between must stay silent, which shows that the first
    // one consumed the host bits.
    log.changes.clear();
    p->flushEditorChangesToHost();
    EXPECT_TRUE (log.changes.empty());

    p->notifyProcessorListeners();
    EXPECT_EQ (log.processorChanges, 1);
    EXPECT_TRUE (log.programChanged);
    // The log is declared after the processor and is destroyed first, so it has to be taken off
    // the listener list before the scope ends.
    p->removeListener (&log);
}

TEST_F (KestruneAudioProcessorTest, AFlushWaitsForTheAudioThreadToApplyThePriorityParameters)
{
    const auto p = make();
    prepare (*p, 44100.0, 512);
    settle (*p);

    // The fake audio thread holds the callback lock, as during a block, until the editor is
    // about to flush; the flag is set before the lock goes.
    Latch holding, flushing;
    std::atomic<bool> blockEnded{ false };
    std::thread audio (
        [&p, &holding, &flushing, &blockEnded]
        {
            const juce::ScopedLock cl (p->getCallbackLock());
            holding.open();
            flushing.waitOrAbort ("the editor's flush");
            blockEnded = true;
        });

    // Without this wait the change below could find the lock still free and be applied at once,
    // and the test would not reach the busy case.
    holding.waitOrAbort ("the fake audio thread to take the lock");

    // The editor's change finds the lock busy and stays pending ...
    p->setParameterFromEditor (bypass, 1.0f);
    EXPECT_TRUE (parameterOf (*p, bypass).isDirty (ChangeBit::changedForProcessing));

    // ... until the flush, which waits for the block to end.
    flushing.open();
    p->flushEditorChangesToHost();
    // The flag is set while the lock is still held, so whoever gets the lock next must see it as
    // true.
    EXPECT_TRUE (blockEnded) << "the flush returned while the block still held the lock";
    EXPECT_EQ (p->applied[bypass], 1.0);
    // The thread uses the latches and the flag by reference, so it has to end before they go out
    // of scope.
    audio.join();
}

TEST_F (KestruneAudioProcessorTest, GesturesUseTheHostIndexOfTheParameter)
{
    // Reversing the order puts framework index 0, which is inputGain, at the last host index, so
    // mixing up the two kinds of index cannot go unnoticed.
    std::vector<int> reversed;

    for (int i = numTestProductParameters; --i >= 0;)
        reversed.push_back (i);

    TestProduct p (TestProduct::stereoBuses(), reversed);
    ListenerLog log;
    p.addListener (&log);

    EXPECT_EQ (p.getHostParameter (inputGain)->getParameterIndex(), numTestProductParameters - 1);
    EXPECT_EQ (p.getHostParameter (inputGain)->getFrameworkIndex(), (int) inputGain);

    p.beginParameterGesture (inputGain);
    p.setParameterFromEditor (inputGain, 0.75f);
    p.endParameterGesture (inputGain);
    // The listener logs host indices: with n parameters the begin is n - 1 and the end is -1 - (n
    // - 1) = -n.
    EXPECT_EQ (log.gestures, (std::vector<int>{ numTestProductParameters - 1, -numTestProductParameters }));
    ASSERT_EQ (log.changes.size(), 1u);
    EXPECT_EQ (log.changes[0].first, numTestProductParameters - 1);
    p.removeListener (&log);
}

TEST_F (KestruneAudioProcessorTest, LatencyChangesReachTheHostAtOnceOnlyWhereItTakesThem)
{
    const auto p = make();

    p->announceLatency (64); // not prepared: at once
    EXPECT_EQ (p->getLatencySamples(), 64);
    EXPECT_FALSE (p->latencyChanged);

    prepare (*p, 44100.0, 512);
    // The host keeps 64 while 128 waits in pendingLatency, with latencyChanged raised for the
    // editor to see.
    p->announceLatency (128); // prepared: announced to the editor instead
    EXPECT_EQ (p->getLatencySamples(), 64);
    EXPECT_EQ (p->pendingLatency, 128);
    EXPECT_TRUE (p->latencyChanged);

    p->latencyAnyTime = true;
    // Once the host takes changes at any time, the new figure goes straight through, and the
    // announcement left over from 128 is withdrawn with it.
    p->announceLatency (256);
    EXPECT_EQ (p->getLatencySamples(), 256);
    EXPECT_FALSE (p->latencyChanged);

    p->latencyAnyTime = false;
    p->announceLatency (32);
    // Releasing puts pendingLatency back from 32 to 256, the figure the host was last given, so
    // the two agree again.
    p->releaseResources(); // drops the announcement
    EXPECT_FALSE (p->latencyChanged);
    EXPECT_EQ (p->pendingLatency, 256);
    EXPECT_FALSE (p->prepared);
}

TEST_F (KestruneAudioProcessorTest, WrappersThatTakeLatencyChangesAtAnyTime)
{
    // LV2 hosts read the latency port after every run and JUCE's LV2 wrapper never prepares
    // again after instantiation; JUCE's VST3 wrapper restarts the component with
    // kLatencyChanged. A standalone host is told at its next preparation.
    const struct
    {
        juce::AudioProcessor::WrapperType type;
        bool anyTime;
    } cases[] = {
        { juce::AudioProcessor::wrapperType_Undefined, false },  { juce::AudioProcessor::wrapperType_VST3, true },
        { juce::AudioProcessor::wrapperType_Standalone, false }, { juce::AudioProcessor::wrapperType_LV2, true },
        { juce::AudioProcessor::wrapperType_AAX, true },
    };

    for (const auto& c : cases)
    {
        const auto p = make (c.type);
        ASSERT_EQ (p->wrapperType, c.type);
        // The qualified call skips virtual dispatch, so the framework's own answer for the wrapper
        // type is tested and not an override in TestProduct.
        EXPECT_EQ (p->KestruneAudioProcessor::hostTakesLatencyChangesAnyTime(), c.anyTime) << (int) c.type;
    }
}

TEST_F (KestruneAudioProcessorTest, TheLastInstanceFreesTheSharedSettingsAndTypefaces)
{
    auto first = make();
    auto second = make();
    // Our own references show whether the record still holds the faces.
    const juce::Typeface::Ptr regular = getSharedTypefaces().regular;
    const juce::Typeface::Ptr semiBold = getSharedTypefaces().semiBold;
    // Taken while our own pointers are held, so the faces outlive the record and a freed record
    // shows as a drop of exactly one.
    const int regularRefs = regular->getReferenceCount();
    const int semiBoldRefs = semiBold->getReferenceCount();

    // The process's read of the settings file's presets: kept while an instance lives.
    const auto settings = first->stateController.getPresetFilePath();
    // Fills the cache, so that the next look can be answered without a read as long as the entry
    // is kept.
    PresetFileCache::look (settings);
    // True when a look had to go to the file. The look fills the cache again, so each call also
    // changes what the next one would find.
    const auto readAgain = [&settings]
    {
        const int reads = PresetFileCache::readCount();
        PresetFileCache::look (settings);
        return PresetFileCache::readCount() > reads;
    };

    // One instance is still alive, so nothing shared may go yet: same reference count, no new
    // read.
    first.reset();
    EXPECT_TRUE (hasSharedTypefaces());
    EXPECT_EQ (regular->getReferenceCount(), regularRefs);
    EXPECT_FALSE (readAgain());

    second.reset();
    EXPECT_FALSE (hasSharedTypefaces());
    EXPECT_EQ (regular->getReferenceCount(), regularRefs - 1);
    EXPECT_EQ (semiBold->getReferenceCount(), semiBoldRefs - 1);
    EXPECT_TRUE (readAgain());

    // The settings document is read again by the next instance.
    writeProductSettings ("<Kestrune><rendering always_highest_quality=\"yes\"/></Kestrune>");
    const auto third = make();
    EXPECT_TRUE (third->alwaysHighestQuality);
    // Numbering starts at 1 again, as no earlier instance is left to hold a name.
    EXPECT_EQ (third->getInstanceName(), "KSN PLX Brellix (1)");
}
} // namespace kestrune
