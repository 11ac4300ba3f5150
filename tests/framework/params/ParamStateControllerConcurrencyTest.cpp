/*
 * Drives one controller from six threads at once to bring out data races and deadlocks. Two loops
 * stand for the audio callback and a reader of names and undo texts; four workers edit, automate,
 * step through presets and store a shared setting, each for a fixed number of rounds.
 * FakeProcessor supplies the callback lock, so the controller's own locking is exercised together
 * with a second lock. The test succeeds if the threads finish within the limit and the saves have
 * reached the manager; races show up when it runs under a thread sanitizer.
 */
#include "TestPresetStore.h"

#include "framework/params/SharedSettings.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** Stands in for the processor: a callback lock held by the "audio thread" while it consumes
    pending changes, and the follow-up the processor makes after controller operations. */
class FakeProcessor final : public ControllerFollowUp
{
public:
    // Keeps only a reference, so the manager must outlive this object. The test declares the
    // controller first, which makes it the last to be destroyed.
    explicit FakeProcessor (const ParamManager& m) : manager (m) {}

    // Reading the string property under the callback lock makes the audio side overlap with
    // threads that replace state, not just single values.
    void processBlock()
    {
        const juce::ScopedLock cl (callbackLock);
        applyPending();
        consumed += manager.getStringProperty (expressionKey).length();
    }

    void applyPendingChangesIfFree() override
    {
        // A try-lock does not wait. If another thread holds the lock, the changes stay flagged and
        // a later call consumes them.
        const juce::ScopedTryLock cl (callbackLock);

        if (cl.isLocked())
            applyPending();
    }

    void flushEditorChangesToHost() override
    {
        const juce::ScopedLock cl (callbackLock);
        applyPending();

        // Host and processing changes have separate bits, so consuming one kind does not lose the
        // other for the same parameter.
        for (int i = 0; i < manager.getCount(); ++i)
            if (manager.getParameter (i).clearDirty (ChangeBit::changedForHost))
                consumed += manager.getParameter (i).getNormalised();
    }

    void notifyProcessorListeners() override { applyPendingChangesIfFree(); }

    // Added to only while callbackLock is held, so a plain double is enough although several
    // threads contribute.
    double consumed = 0.0;

private:
    // Callers must hold callbackLock. The flag is cleared before the value is read; in the reverse
    // order, a change arriving between the two steps could lose its flag after the old value had
    // been read.
    void applyPending()
    {
        for (int i = 0; i < manager.getCount(); ++i)
            if (manager.getParameter (i).clearDirty (ChangeBit::changedForProcessing))
                consumed += manager.getParameter (i).getProcessValue();
    }

    const ParamManager& manager;
    juce::CriticalSection callbackLock;
};

} // namespace

// Drops the shared settings document on both sides of the test, so the "ui_scale" written here
// does not carry over.
class ParamStateControllerConcurrencyTest : public TempHomeTest
{
protected:
    void SetUp() override { SharedSettings::freeDocument(); }
    void TearDown() override { SharedSettings::freeDocument(); }
};

TEST_F (ParamStateControllerConcurrencyTest, EditingSteppingAndReadingTogetherNeitherRaceNorDeadlock)
{
    auto controller = makeTestController();
    auto& c = *controller;
    FakeProcessor processor (c.getManager());
    std::atomic<bool> stop{ false };
    std::atomic<int> texts{ 0 };
    // Kept apart because they end differently: workers finish by themselves, loops run until stop
    // is set.
    TestThreads loops, workers;
    constexpr std::chrono::seconds limit{ 120 }; // generous: sanitizers slow everything down

    loops.start (
        [&]
        {
            while (!stop)
                processor.processBlock();
        });

    loops.start (
        [&]
        {
            while (!stop)
            {
                texts += c.getUndoDescription().length() + c.getRedoDescription().length();
                texts += c.getPresetName (c.getActivePresetIndex()).length();
                texts += (c.isEqualToOtherState() ? 1 : 0) + (c.isActivePresetModified() ? 1 : 0);
                c.takeHistoryChanged();
            }
        });

    workers.start (
        [&]
        {
            // The fixed seed repeats the same sequence of edits on each run; only the interleaving
            // of the threads varies.
            juce::Random random (1);

            for (int i = 0; i < 1500; ++i)
            {
                const int index = random.nextInt (numTestParameters);

                // Every 50th round wraps five changes in a gesture, 30 gestures in 1500 rounds;
                // the other rounds make a single change outside one.
                if (i % 50 == 0)
                {
                    c.beginGesture (index);

                    for (int k = 0; k < 5; ++k)
                        c.changeParameter (index, random.nextFloat());

                    c.endGesture (index);
                }
                else
                {
                    c.changeParameter (index, random.nextFloat());
                }

                processor.applyPendingChangesIfFree();
            }
        });

    workers.start (
        [&]
        {
            juce::Random random (2);

            for (int i = 0; i < 1500; ++i)
                c.setParameterFromHost (random.nextInt (numTestParameters), random.nextFloat());
        });

    workers.start (
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                switch (i % 10)
                {
                    case 0:
                        c.switchToB();
                        break;
                    case 1:
                        c.copyAToB();
                        break;
                    case 2:
                        c.switchToA();
                        break;
                    case 3:
                        c.undo();
                        break;
                    case 4:
                        c.redo();
                        break;
                    case 5:
                        c.selectPreviousPreset();
                        break;
                    case 6:
                        c.resetToOriginalState();
                        break;
                    case 7:
                        // True for i = 7, 67, 127, 187 and 247, which gives five saves, into slots
                        // 20, 21, 22, 20 and 21. Saving in each round of ten would make file
                        // writes dominate the run.
                        if (i % 60 == 7)
                            c.saveUserPreset (20 + (i / 60) % 3, "Saved " + juce::String (i));
                        break;
                    default:
                        // Stepping does not wrap around, so at the last preset the walk starts
                        // again from slot 0.
                        if (!c.selectNextPreset())
                            c.selectPreset (0);
                        break;
                }

                processor.flushEditorChangesToHost();
                processor.notifyProcessorListeners();
            }
        });

    workers.start (
        [&]
        {
            // Alternating the value makes each call differ from the one before.
            for (int i = 0; i < 40; ++i)
                c.setSharedSetting ("ui_scale", "scale", i % 2 == 0 ? "1.25" : "1.5");
        });

    workers.joinOrAbort (limit);
    // Set only after the workers are done, so the loops overlap with their whole run, and before
    // joining the loops, which would otherwise not return.
    stop = true;
    loops.joinOrAbort (limit);

    EXPECT_GT (texts.load(), 0);
    EXPECT_TRUE (c.getManager().presets[20].inUse) << "the saves went through";
}
} // namespace kestrune
