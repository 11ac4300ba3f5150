#include "TestProduct.h"

#include "framework/processor/PresetFileWatch.h"
#include "support/MessagePump.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

/** The threads of a session in a host: audio, automation, state saves and restores, and the
    editor on the message thread. Deadlocks abort the test; races show under ThreadSanitizer. */
class KestruneAudioProcessorConcurrencyTest : public ProcessorTest
{
};

TEST_F (KestruneAudioProcessorConcurrencyTest, AudioAutomationStateAndEditorTogetherNeitherRaceNorDeadlock)
{
    const auto p = make();
    p->recordChanges = false;
    prepare (*p, 48000.0, 256);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 }, automations{ 0 }, restores{ 0 }, editorSteps{ 0 };
    TestThreads threads;
    constexpr std::chrono::seconds limit{ 120 }; // generous: sanitizers slow everything down

    threads.start (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);

            while (!stop)
            {
                buffer.clear();
                buffer.setSample (0, 0, 1.0f);
                processFloat (*p, buffer);
                ++blocks;
            }
        });

    threads.start (
        [&]
        {
            juce::Random random (1);

            while (!stop)
            {
                for (auto* parameter : p->hostParameters)
                    parameter->setValue (random.nextFloat());

                p->getHostParameter (random.nextInt (numTestProductParameters))->getCurrentValueAsText();
                ++automations;
            }
        });

    threads.start (
        [&]
        {
            juce::MemoryBlock garbage ("not a chunk", 11);

            while (!stop)
            {
                juce::MemoryBlock block;
                p->getStateInformation (block);
                p->setStateInformation (block.getData(), (int) block.getSize());

                if (restores % 16 == 0)
                    p->setStateInformation (garbage.getData(), (int) garbage.getSize());

                ++restores;
            }
        });

    threads.start (
        [&]
        {
            juce::Random random (2);
            auto& c = p->stateController;

            while (!stop)
            {
                switch (editorSteps % 8)
                {
                    case 0:
                        c.selectPreset (random.nextInt (20));
                        break;
                    case 1:
                        p->setParameterFromEditor (random.nextInt (numTestProductParameters), random.nextFloat());
                        break;
                    case 2:
                        c.undo();
                        break;
                    case 3:
                        c.switchToB();
                        break;
                    case 4:
                        p->setCurrentProgram (random.nextInt (30));
                        break;
                    case 5:
                        c.switchToA();
                        break;
                    case 6:
                        p->beginParameterGesture (inputGain);
                        p->setParameterFromEditor (inputGain, random.nextFloat());
                        p->endParameterGesture (inputGain);
                        break;
                    default:
                        c.redo();
                        break;
                }

                p->flushEditorChangesToHost();
                p->notifyProcessorListeners();

                // The editor's frame: data items, instance name, latency notice.
                p->requestDataItem (0);
                p->requestDataItem (1);
                p->receiveReplies();
                juce::ignoreUnused (p->getDataItem (0), p->getInstanceName(), p->latencyChanged.load());
                p->clearChangedDataItems();

                if (editorSteps % 32 == 0)
                    p->sendControl (0.0);

                ++editorSteps;
            }
        });

    juce::Thread::sleep (2000);
    stop = true;
    threads.joinOrAbort (limit);

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (automations.load(), 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_GT (editorSteps.load(), 0);

    // Once everything is applied, the processing holds the parameters' values (for a stepped
    // parameter its step: a host move within a step is no change).
    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->applyAllPendingParameterChanges();
    }

    for (int i = 0; i < numTestProductParameters; ++i)
    {
        const auto& parameter = parameterOf (*p, i);
        const double value = parameter.getValue();
        const double applied = p->applied[(size_t) i];
        EXPECT_TRUE (std::isfinite (value));

        if (parameter.getNumSteps() != 0)
            EXPECT_EQ (std::floor (applied + 0.5), std::floor (value + 0.5)) << i;
        else
            EXPECT_EQ (applied, value) << i;
    }
}

TEST_F (KestruneAudioProcessorConcurrencyTest, InstancesComeAndGoOnHostThreadsWhileThePresetFileWatchLooks)
{
    // The watch reads the file on the message thread for every prepared instance, while a host
    // thread makes and destroys instances and another instance keeps renaming a preset.
    const auto p = make();
    prepare (*p, 48000.0, 256);
    ProgramListNotices notices;
    p->addListener (&notices);

    std::atomic<bool> stop{ false };
    std::atomic<int> made{ 0 }, renames{ 0 };
    TestThreads threads;

    threads.start (
        [&]
        {
            while (!stop)
            {
                auto q = make();
                prepare (*q, 48000.0, 256);
                q->getProgramName (22);
                q.reset();
                ++made;
            }
        });

    threads.start (
        [&]
        {
            const auto other = make();
            auto& c = other->stateController;
            EXPECT_TRUE (c.saveUserPreset (22, "Bar 0").ok());

            while (!stop)
            {
                EXPECT_TRUE (c.overwriteActivePreset ("Bar " + juce::String (++renames)).ok());
                juce::Thread::sleep (10);
            }
        });

    const bool told = pumpMessagesUntil ([&] { return notices.count.load() >= 3 && made.load() > 0; });
    stop = true;
    threads.joinOrAbort (std::chrono::seconds (120));
    p->removeListener (&notices);

    EXPECT_TRUE (told) << notices.count.load() << " notices, " << made.load() << " instances made";
    EXPECT_GT (renames.load(), 0);
}

TEST_F (KestruneAudioProcessorConcurrencyTest, InstancesComeAndGoWhileATickIsUnderWay)
{
    // A client of the watch whose first tick lasts until an instance came and went meanwhile.
    struct SlowClient final : PresetFileWatch::Client
    {
        void presetFileTick (const PresetFileCache::Read&) override
        {
            if (ticks++ > 0)
                return;

            inTick.signal();
            cameAndWent = left.wait (30000);
        }

        juce::WaitableEvent inTick, left;
        std::atomic<int> ticks{ 0 };
        std::atomic<bool> cameAndWent{ false };
    } slow;

    const auto p = make();
    PresetFileWatch::add (slow, p->stateController.getPresetFilePath());
    TestThreads threads;

    threads.start (
        [&]
        {
            slow.inTick.wait();
            auto q = make();
            prepare (*q, 48000.0, 256);
            q.reset();
            slow.left.signal();
        });

    EXPECT_TRUE (pumpMessagesUntil ([&] { return slow.ticks.load() > 0; }));
    threads.joinOrAbort (std::chrono::seconds (120));
    PresetFileWatch::remove (slow);
    EXPECT_TRUE (slow.cameAndWent.load()) << "an instance waited for the tick";
}

TEST_F (KestruneAudioProcessorConcurrencyTest, AProgramChangeOffTheMessageThreadNeverWaitsForABusyController)
{
    const auto p = make();
    juce::WaitableEvent held, changed;
    std::atomic<bool> returnedWhileHeld{ false };
    TestThreads threads;

    // Another thread holds the controller lock, as while it writes the settings file...
    threads.start (
        [&]
        {
            const kestrune::RankedScopedLock sl (p->stateController.getLock());
            held.signal();
            returnedWhileHeld = changed.wait (30000);
        });

    // ...while a host's audio thread changes the program.
    threads.start (
        [&]
        {
            held.wait();
            p->setCurrentProgram (5);
            changed.signal();
        });

    threads.joinOrAbort (std::chrono::seconds (120));
    EXPECT_TRUE (returnedWhileHeld.load());

    // The change is made on the message thread once the controller is free.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return p->getCurrentProgram() == 5; }));
    EXPECT_EQ (p->applied[inputGain], 2.5);
}

TEST_F (KestruneAudioProcessorConcurrencyTest,
        Vst3ProgramChangesThroughOurControllerAmidAudioAndAutomationNeitherRaceNorDeadlock)
{
    // A host's thread chooses programs through our controller while its audio thread processes
    // and automates and the message thread asks for the values to be read again.
    const auto p = make (juce::AudioProcessor::wrapperType_VST3);
    p->recordChanges = false;
    prepare (*p, 48000.0, 256);

    CountingValuesRefresh refresher;
    std::atomic<bool> stop{ false }, chosen{ false };
    std::atomic<int> blocks{ 0 };
    TestThreads threads;

    threads.start (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::Random random (5);

            while (!stop)
            {
                // Automation now and then, so that some blocks come without a write.
                if (random.nextInt (4) == 0)
                    p->hostParameters[(size_t) firstBand]->setValue (random.nextFloat());

                buffer.clear();
                processFloat (*p, buffer);
                ++blocks;
            }
        });

    threads.start (
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                const HostProgramChangeScope scope (&refresher);
                p->setCurrentProgram (1 + i % 5);
            }

            chosen = true;
        });

    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return chosen.load() && refresher.asked.load() + refresher.notAsked.load() > 0; },
                                    std::chrono::seconds (120)));
    stop = true;
    threads.joinOrAbort (std::chrono::seconds (120));

    // With audio stopped, the last change's values are read once the host counts as idle.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return refresher.references.load() == 1; }, std::chrono::seconds (30)));
    EXPECT_GT (blocks.load(), 0);
}
} // namespace kestrune
