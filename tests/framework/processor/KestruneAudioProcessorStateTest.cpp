#include "TestProduct.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

class KestruneAudioProcessorStateTest : public ProcessorTest
{
protected:
    static juce::MemoryBlock save (KestruneAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    static void restore (KestruneAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    static juce::MemoryBlock chunkOf (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
        return block;
    }

    /** Every value as the user sees it. */
    static juce::StringArray shownValues (KestruneAudioProcessor& p)
    {
        juce::StringArray texts;

        for (int i = 0; i < numTestProductParameters; ++i)
            texts.add (parameterOf (p, i).getValueText());

        return texts;
    }

    static juce::StringArray shownValues (KestruneAudioProcessor& p, const PresetState& state)
    {
        juce::StringArray texts;

        for (int i = 0; i < numTestProductParameters; ++i)
            texts.add (parameterOf (p, i).valueToText (state.getValue (i)));

        return texts;
    }

    static std::unique_ptr<juce::XmlElement> savedXml (KestruneAudioProcessor& p)
    {
        const auto block = save (p);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    static void expectFactoryState (KestruneAudioProcessor& p)
    {
        const auto& m = p.stateController.getManager();
        EXPECT_EQ (m.activeIndex, 0);
        EXPECT_FALSE (m.bActive);
        EXPECT_TRUE (m.linked);
        EXPECT_EQ (m.presets[3].name, "Factory 3");
        EXPECT_EQ (parameterOf (p, inputGain).getValue(), 0.0);
    }

    /** A processor with a state worth saving: edits, a renamed preset, A/B, undo and redo. */
    std::unique_ptr<TestProduct> makeEdited()
    {
        auto p = make();
        auto& c = p->stateController;
        p->setCurrentProgram (5);
        p->setParameterFromEditor (inputGain, 0.8f);
        c.renamePreset (7, "Seven");
        c.copyAToB();
        c.switchToB();
        juce::Thread::sleep (60); // changes closer together would merge into one undo step
        p->setParameterFromEditor (flavour, 0.5f);
        juce::Thread::sleep (60);
        p->setParameterFromEditor (highFreq, 0.3f);
        c.undo();
        p->setInstanceName ("Mix", false);
        return p;
    }
};

TEST_F (KestruneAudioProcessorStateTest, ASavedStateRestoresWholeIntoAFreshInstance)
{
    auto original = makeEdited();
    const auto block = save (*original);
    const auto values = shownValues (*original);
    const auto& before = original->stateController;
    const int undoSteps = before.getHistory().getUndoCount();
    const int redoSteps = before.getHistory().getRedoCount();
    const auto undoText = before.getUndoDescription();
    const auto stateA = shownValues (*original, before.getManager().stateA);
    original.reset(); // frees its name

    const auto fresh = make();
    restore (*fresh, block);
    const auto& c = fresh->stateController;
    const auto& m = c.getManager();

    EXPECT_EQ (shownValues (*fresh), values);
    EXPECT_EQ (fresh->getCurrentProgram(), 5);
    EXPECT_EQ (fresh->getProgramName (7), "Seven");
    EXPECT_TRUE (m.bActive);
    EXPECT_FALSE (m.linked);
    EXPECT_EQ (shownValues (*fresh, m.stateA), stateA);
    EXPECT_EQ (c.getHistory().getUndoCount(), undoSteps);
    EXPECT_EQ (c.getHistory().getRedoCount(), redoSteps);
    EXPECT_EQ (c.getUndoDescription(), undoText);
    EXPECT_EQ (fresh->getInstanceName(), "Mix");
    EXPECT_EQ (fresh->getVersionString(), testProductVersion);

    // The values wait for the processing, which takes them up at its next block.
    EXPECT_TRUE (parameterOf (*fresh, inputGain).isDirty (ChangeBit::changedForProcessing));
}

TEST_F (KestruneAudioProcessorStateTest, AStoredNameAnotherInstanceHoldsIsNotTaken)
{
    const auto edited = makeEdited();
    const auto block = save (*edited);

    const auto fresh = make(); // takes "(1)", which the edited instance gave up for "Mix"
    restore (*fresh, block);
    EXPECT_EQ (fresh->getInstanceName(), "KSN PLX Brellix (1)");

    edited->setInstanceName ("Mix 3", false);
    restore (*fresh, save (*edited));
    EXPECT_EQ (fresh->getInstanceName(), "Mix (1)");
}

TEST_F (KestruneAudioProcessorStateTest, AReopenedProjectLeavesAPresetReplacedElsewhereAlone)
{
    // A saves "Bass" and is closed with its project.
    auto a = make();
    const int slot = a->stateController.getManager().findFreeUserPresetSlot (a->stateController.getPresetFileName());
    a->setParameterFromEditor (firstBand, 0.8f);
    ASSERT_TRUE (a->stateController.saveUserPreset (slot, "Bass"));
    const auto project = save (*a);
    a.reset();

    // B deletes it and saves a new "Bass", which takes the same slot.
    const auto b = make();
    auto& other = b->stateController;
    other.selectPreset (slot);
    ASSERT_TRUE (other.deleteActiveUserPreset());
    b->setParameterFromEditor (firstBand, 0.2f);
    ASSERT_TRUE (other.saveUserPreset (other.getManager().findFreeUserPresetSlot (other.getPresetFileName()), "Bass"));
    ASSERT_EQ (other.getActivePresetIndex(), slot);
    const juce::File file (other.getPresetFilePath());
    const auto stored = file.loadFileAsString();

    const auto reopened = make();
    restore (*reopened, project);
    auto& c = reopened->stateController;
    ASSERT_EQ (c.getActivePresetIndex(), slot);
    EXPECT_EQ (c.saveActivePreset().status, ParamManager::FileResult::Status::changedElsewhere);
    EXPECT_EQ (c.deleteActiveUserPreset().status, ParamManager::FileResult::Status::changedElsewhere);
    EXPECT_EQ (file.loadFileAsString(), stored);
    EXPECT_EQ (reopened->getProgramName (slot), "Bass");
}

TEST_F (KestruneAudioProcessorStateTest, AnInvalidChunkResetsToTheFactoryStateAndKeepsHistoryAndName)
{
    auto valid = chunkOf ("<KSNPLXBrellix/>");
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'W';

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } invalid[] = {
        { "8 bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "another root", chunkOf ("<Kestrune/>") },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& c : invalid)
    {
        const auto p = makeEdited();
        const int undoSteps = p->stateController.getHistory().getUndoCount();
        restore (*p, c.block);

        expectFactoryState (*p);
        EXPECT_EQ (p->stateController.getHistory().getUndoCount(), undoSteps) << c.what;
        EXPECT_EQ (p->getInstanceName(), "Mix") << c.what;
        EXPECT_EQ (p->getVersionString(), testProductVersion) << c.what;
    }
}

TEST_F (KestruneAudioProcessorStateTest, TheRootNameIsComparedIgnoringCase)
{
    const auto p = make();
    restore (*p, chunkOf ("<ksnplxbrellix inputGainParam=\"6.0\"/>"));
    EXPECT_EQ (parameterOf (*p, inputGain).getValue(), 6.0);
}

TEST_F (KestruneAudioProcessorStateTest, TheVersionFollowsTheLastRestoredChunk)
{
    const auto p = make();
    restore (*p, chunkOf ("<KSNPLXBrellix><info version=\"1.2.0\"/></KSNPLXBrellix>"));
    EXPECT_EQ (p->getVersionString(), "1.2.0");

    restore (*p, chunkOf ("<KSNPLXBrellix><info/></KSNPLXBrellix>"));
    EXPECT_EQ (p->getVersionString(), "");

    const auto saved = savedXml (*p);
    ASSERT_NE (saved, nullptr);
    const auto* info = saved->getChildByName ("info");
    ASSERT_NE (info, nullptr);
    EXPECT_TRUE (info->hasAttribute ("version"));
    EXPECT_EQ (info->getStringAttribute ("version"), "");
}

TEST_F (KestruneAudioProcessorStateTest, ThePerInstanceElementTravelsWhole)
{
    const auto p = make();
    restore (*p, chunkOf ("<KSNPLXBrellix><param instance=\"Vocals\" colour=\"red\"><note text=\"x\"/></param>"
                          "</KSNPLXBrellix>"));
    EXPECT_EQ (p->getInstanceName(), "Vocals");

    const auto saved = savedXml (*p);
    ASSERT_NE (saved, nullptr);
    const auto* param = saved->getChildByName ("param");
    ASSERT_NE (param, nullptr);
    EXPECT_EQ (param->getStringAttribute ("instance"), "Vocals");
    EXPECT_EQ (param->getStringAttribute ("colour"), "red");
    EXPECT_NE (param->getChildByName ("note"), nullptr);
}

TEST_F (KestruneAudioProcessorStateTest, NoChunkHoweverMalformedCrashesHangsOrLeavesANonFiniteValue)
{
    const auto p = makeEdited();
    const auto seed = save (*p);
    const auto seedXml = juce::AudioProcessor::getXmlFromBinary (seed.getData(), (int) seed.getSize());
    ASSERT_NE (seedXml, nullptr);
    juce::Random random (20240611);

    auto blockOf = [] (const juce::XmlElement& xml)
    {
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary (xml, out);
        return out;
    };

    // Counts and indices far out of range, in every place the chunk has them.
    juce::MemoryBlock outOfRange[2];

    for (int k = 0; k < 2; ++k)
    {
        auto text = seedXml->toString().replace ("n=\"", "n=\"2000000000").replace ("pi=\"", "pi=\"99999");
        outOfRange[k] =
            blockOf (*juce::parseXML (text.replace ("active=\"", k == 0 ? "active=\"-" : "active=\"4294967")));
    }

    auto mutate = [&]() -> juce::MemoryBlock
    {
        juce::MemoryBlock block (seed);
        auto* bytes = static_cast<juce::uint8*> (block.getData());

        switch (random.nextInt (6))
        {
            case 0: // bit flips
                for (int k = 1 + random.nextInt (8); --k >= 0;)
                    bytes[random.nextInt ((int) block.getSize())] ^= (juce::uint8) (1 << random.nextInt (8));
                return block;
            case 1: // truncation
                block.setSize ((size_t) random.nextInt ((int) block.getSize()));
                return block;
            case 2: // huge counts and indices
                return outOfRange[random.nextInt (2)];
            case 3: // numbers that are not
            {
                const char* nonNumbers[] = { "nan", "inf", "-inf", "1e999", "" };
                juce::XmlElement xml (*seedXml);
                auto* element = random.nextBool() ? &xml : xml.getChildByName ("logical");

                for (int i = 0; element != nullptr && i < element->getNumAttributes(); ++i)
                    if (random.nextInt (3) == 0)
                        element->setAttribute (element->getAttributeName (i), nonNumbers[random.nextInt (5)]);

                return blockOf (xml);
            }
            case 4: // a stored length that lies
            {
                const auto length = (juce::uint32) random.nextInt();
                std::memcpy (bytes + 4, &length, sizeof (length));
                return block;
            }
            default: // noise
                for (size_t i = 0; i < block.getSize(); ++i)
                    bytes[i] = (juce::uint8) random.nextInt (256);
                return block;
        }
    };

    constexpr int chunks = 100000;

    for (int i = 0; i < chunks; ++i)
    {
        const auto block = mutate();
        p->setStateInformation (block.getData(), (int) block.getSize());

        for (int k = 0; k < numTestProductParameters; ++k)
            ASSERT_TRUE (std::isfinite (parameterOf (*p, k).getValue())) << "chunk " << i;

        // Every garbled attribute name joins JUCE's pool of names, which it would sweep only
        // every 30 s; a session never reads chunks this fast.
        if (i % 1000 == 0)
            juce::StringPool::getGlobalPool().garbageCollect();
    }

    // Whatever it went through, the instance still saves and restores itself.
    const auto last = save (*p);
    const auto fresh = make();
    restore (*fresh, last);
    EXPECT_EQ (shownValues (*fresh), shownValues (*p));
}
} // namespace kestrune

namespace juce
{
/** JUCE's Linux message loop step (juce_linux_Messaging.cpp): dispatches one queued message,
    false when none was queued. Lets the test run exactly what has been posted. */
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrune
{
namespace
{
/** What a wrapper's listener hears from the processor's host parameters. */
struct HostValueListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        const juce::ScopedLock sl (lock);
        notified.insert (index);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    int count() const
    {
        const juce::ScopedLock sl (lock);
        return (int) notified.size();
    }

    juce::CriticalSection lock;
    std::set<int> notified;
    std::atomic<int> gestures{ 0 };
};
} // namespace

TEST_F (KestruneAudioProcessorStateTest, TheHostHearsTheValuesAfterAProgramChangeOrARestoreWithoutGestures)
{
    // LV2 hosts keep their own copies and hear of every change; JUCE's VST3 controller keeps
    // copies that a restore refreshes through setComponentState, a program change only
    // through notifications; other hosts read the values back.
    const struct
    {
        juce::AudioProcessor::WrapperType type;
        bool afterProgramChange, afterRestore;
    } cases[] = {
        { juce::AudioProcessor::wrapperType_LV2, true, true },
        { juce::AudioProcessor::wrapperType_VST3, true, false },
        { juce::AudioProcessor::wrapperType_Standalone, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.type));
        auto p = make (c.type);
        const auto state = save (*p);
        HostValueListener listener;
        p->addListener (&listener);

        p->setCurrentProgram (1);
        EXPECT_EQ (listener.count(), c.afterProgramChange ? numTestProductParameters : 0);

        listener.notified.clear();
        restore (*p, state);
        EXPECT_EQ (listener.count(), c.afterRestore ? numTestProductParameters : 0);

        // From a host thread, a VST3 program change reaches the controller on the message
        // thread, where JUCE's wrapper tells the host without a gesture.
        listener.notified.clear();
        std::thread hostThread ([&p] { p->setCurrentProgram (2); });
        hostThread.join();
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        const int expected = c.afterProgramChange ? numTestProductParameters : 0;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.count() == expected; }));
        EXPECT_EQ (listener.count(), expected);

        EXPECT_EQ (listener.gestures.load(), 0);
        p->removeListener (&listener);
    }
}

TEST_F (KestruneAudioProcessorStateTest, AVst3ProgramChangeFromAHostThreadLeavesOutWhatTheHostWroteSince)
{
    // A host that writes right after the change (and sends it with the next block) must not
    // hear the preset's value of that parameter afterwards, as an edit newer than its own.
    auto p = make (juce::AudioProcessor::wrapperType_VST3);
    p->prepareToPlay (48000.0, 512);
    HostValueListener listener;
    p->addListener (&listener);

    std::thread hostThread (
        [&p]
        {
            p->setCurrentProgram (2);
            p->hostParameters[0]->setValue (0.25f);
        });
    hostThread.join();

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->processBlock (buffer, midi);
    }

    EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.count() >= numTestProductParameters - 1; }));
    EXPECT_EQ (listener.count(), numTestProductParameters - 1);
    EXPECT_EQ (listener.notified.count (0), 0u);
    EXPECT_EQ (listener.gestures.load(), 0);
    p->removeListener (&listener);
    p->releaseResources();
}

TEST_F (KestruneAudioProcessorStateTest, AVst3HostsProgramChangeThroughOurControllerIsToldWithTheNextBlockThenReadAgain)
{
    // A program chosen through our controller's program parameter: nothing reaches the host from
    // inside that call; the next block tells every value (JUCE's VST3 wrapper puts them into that
    // block's output), and once the host has written nothing for a whole block after it, or has
    // stopped processing, the controller has the host read them again. A host that keeps writing
    // is not asked: it had the values with the block.
    const struct
    {
        const char* what;
        bool writes, stopsProcessing;
        bool asked;
    } cases[] = {
        { "a host that writes nothing", false, false, true },
        { "a host that stops processing after that block", false, true, true },
        { "a host that writes with every block", true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = make (juce::AudioProcessor::wrapperType_VST3);
        p->prepareToPlay (48000.0, 512);
        HostValueListener listener;
        p->addListener (&listener);
        CountingValuesRefresh refresher;
        bool applied = false;

        std::thread hostThread (
            [&]
            {
                const HostProgramChangeScope scope (&refresher);
                p->setCurrentProgram (2);
                applied = scope.programApplied();
            });
        hostThread.join();

        ASSERT_TRUE (applied);
        EXPECT_EQ (listener.count(), 0) << "nothing told inside the host's call";
        EXPECT_EQ (refresher.references.load(), 2) << "held until it has refreshed";

        juce::AudioBuffer<float> buffer (2, 512);
        juce::Random random (3);
        const auto block = [&]
        {
            if (c.writes)
                p->hostParameters[(size_t) firstBand]->setValue (random.nextFloat());

            buffer.clear();
            processFloat (*p, buffer);
        };

        block();
        EXPECT_EQ (listener.count(), numTestProductParameters) << "every value told with the block";
        EXPECT_EQ (listener.gestures.load(), 0);
        pumpMessagesUntil ([] { return false; }, std::chrono::milliseconds (20));
        EXPECT_EQ (refresher.asked.load() + refresher.notAsked.load(), 0) << "not before the host took that block";

        EXPECT_TRUE (pumpMessagesUntil (
            [&]
            {
                if (!c.stopsProcessing)
                    block();

                return refresher.asked.load() + refresher.notAsked.load() > 0;
            },
            std::chrono::seconds (30)));

        EXPECT_EQ (refresher.asked.load(), c.asked ? 1 : 0);
        EXPECT_EQ (refresher.notAsked.load(), c.asked ? 0 : 1);
        EXPECT_EQ (refresher.references.load(), 1) << "let go once it has refreshed";
        p->removeListener (&listener);
        p->releaseResources();
    }
}
} // namespace kestrune
