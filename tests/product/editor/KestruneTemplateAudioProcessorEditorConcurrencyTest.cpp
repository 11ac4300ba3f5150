#include "ScriptedProductEditor.h"

#include "support/MessagePump.h"
#include "support/PaintBench.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kestrune::test
{
namespace
{
/** How long the host automates: 5 s, or KESTRUNE_EDITOR_AUTOMATION_SECONDS for a longer run. */
std::chrono::milliseconds stressDuration()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("KESTRUNE_EDITOR_AUTOMATION_SECONDS", "5");
    return std::chrono::milliseconds (juce::jmax (1, text.getIntValue()) * 1000);
}

/** As a wrapper's audio callback: noise blocks under the callback lock until stop is set. */
void playUntil (KestruneTemplateAudioProcessor& p, const std::atomic<bool>& stop, std::atomic<int>& blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (7);

    while (!stop.load())
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        {
            const juce::ScopedLock sl (p.getCallbackLock());
            p.processBlock (buffer, midi);
        }

        ++blocks;
        std::this_thread::yield();
    }
}

/** As host automation from the host's own thread: every parameter to a random value, round
    after round, until stop is set. */
void automateUntil (KestruneTemplateAudioProcessor& p, const std::atomic<bool>& stop, std::atomic<int>& rounds)
{
    juce::Random random (11);

    while (!stop.load())
    {
        for (int i = 0; i < ParamIndex::count; ++i)
            p.getHostParameter (i)->setValue (random.nextFloat());

        ++rounds;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace

class ProductEditorConcurrencyTest : public TempHomeTest
{
};

// An editor open on its own frame clock while the host automates every parameter and the audio
// runs: under ThreadSanitizer a race fails it; in any build the editor ends up showing every
// value the host left. Two models carry ranges and snap maps of their own, and a built-in list
// stored in the shared settings reads as empty, so the model automation swaps ranges and snap
// lists under the editor's frames.
TEST_F (ProductEditorConcurrencyTest, TheEditorRunsWhileTheHostAutomatesEveryParameter)
{
    auto processor = std::make_unique<KestruneTemplateAudioProcessor>();
    auto& p = *processor;
    p.stateController.setSharedSetting ("refreshRate", "fps", "100");
    p.stateController.setSharedSetting ("snap", "lowBandGainParam", ":18:-18");

    juce::XmlElement state ("state");
    state.setAttribute ("CUSTOM_MODEL_American_LOW_FREQ_MIN", "20");
    state.setAttribute ("CUSTOM_MODEL_American_LOW_FREQ_MAX", "200");
    state.setAttribute ("CUSTOM_MODEL_American_LOW_FREQ_SNAPMAP", "30,50,100");
    state.setAttribute ("CUSTOM_MODEL_American_LOW_GAIN_SNAPMAP", "-12,0,12");
    state.setAttribute ("CUSTOM_MODEL_British_MID_GAIN_MIN", "-24");
    state.setAttribute ("CUSTOM_MODEL_British_MID_GAIN_MAX", "12");
    state.setAttribute ("CUSTOM_MODEL_British_MID_GAIN_SNAPMAP", ":-24:12:6L");
    p.stateController.loadStateFromXml (state, false);
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    std::unique_ptr<juce::AudioProcessorEditor> opened (p.createEditorIfNeeded());
    auto* editor = dynamic_cast<KestruneTemplateAudioProcessorEditor*> (opened.get());
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 }, rounds{ 0 };
    TestThreads threads;
    threads.start ([&] { playUntil (p, stop, blocks); });
    threads.start ([&] { automateUntil (p, stop, rounds); });

    // Frames come from the editor's clock thread; the editor is painted now and then, as a
    // window would be.
    const auto end = std::chrono::steady_clock::now() + stressDuration();
    auto nextPaint = std::chrono::steady_clock::now();
    const bool ran = pumpMessagesUntil (
        [&]
        {
            const auto now = std::chrono::steady_clock::now();

            if (now >= nextPaint)
            {
                PaintBench::snapshot (*editor);
                nextPaint = now + std::chrono::milliseconds (100);
            }

            return now >= end;
        },
        stressDuration() + std::chrono::seconds (60));

    stop = true;
    threads.joinOrAbort (std::chrono::seconds (60));
    EXPECT_TRUE (ran);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (rounds.load(), 0);
    EXPECT_GT (editor->getFrameCount(), 3);

    // The host is quiet: the next frame shows where it left every parameter (a selector or a
    // switch the step its value falls on).
    editor->frameUpdate();
    const auto& manager = p.stateController.getManager();

    for (int i = 0; i < ParamIndex::count; ++i)
    {
        const auto& param = manager.getParameter (i);
        const double expected =
            param.getNumSteps() > 0 ? param.valueToNormalised (param.getIntValue()) : param.getNormalised();
        EXPECT_NEAR (shownNormalised (*editor, param, i), expected, 1e-6) << param.getId();
    }

    p.editorBeingDeleted (editor);
    opened.reset();
    processor.reset();
}
} // namespace kestrune::test
