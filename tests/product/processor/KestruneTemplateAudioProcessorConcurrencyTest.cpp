#include "ProductProcessorFixture.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
class KestruneTemplateAudioProcessorConcurrencyTest : public ProductProcessorTest
{
protected:
    static constexpr int maxBlockSize = 1024;

    /** Runs changes (given the count of blocks played so far) on a host thread while an audio
        thread plays and an editor reads the data items; the refresh thread runs throughout.
        Hosts stop the audio while they prepare, so nothing here prepares. */
    static void runAgainstAudio (Processor& p, const std::function<void (const std::atomic<int>&)>& changes)
    {
        std::atomic<bool> done{ false }, audioFinite{ true };
        std::atomic<int> blocksPlayed{ 0 };
        TestThreads threads;
        threads.start (
            [&]
            {
                changes (blocksPlayed);
                done = true;
            });
        threads.start ([&] { audioFinite = playUntil (p, done, blocksPlayed); });
        threads.start ([&] { readDataItemsUntil (p, done); });
        threads.joinOrAbort (std::chrono::seconds (120));
        EXPECT_TRUE (audioFinite.load());
    }

    /** Keeps a host thread in step with the audio: at least count blocks played, then a pause
        that gives the refresh thread its turns. */
    static void waitForBlocks (const std::atomic<int>& blocksPlayed, int count)
    {
        while (blocksPlayed.load() < count)
            std::this_thread::yield();

        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

private:
    /** As a wrapper's audio callback: blocks of a sine under the callback lock until done is
        set, alternately short and long enough (over 1023 samples) to refresh the Live engine
        on the audio thread; blocksPlayed counts them. Returns whether every output sample
        stayed finite. */
    static bool playUntil (Processor& p, const std::atomic<bool>& done, std::atomic<int>& blocksPlayed)
    {
        juce::AudioBuffer<float> buffer (2, maxBlockSize);
        juce::MidiBuffer midi;
        bool finite = true;

        for (int block = 0; !done.load(); ++block)
        {
            const int n = block % 2 == 0 ? 256 : maxBlockSize;
            buffer.setSize (2, n, false, false, true);

            for (int i = 0; i < n; ++i)
                buffer.setSample (0, i, 0.25f * std::sin (0.13f * (float) i));

            buffer.copyFrom (1, 0, buffer, 0, 0, n);
            {
                const juce::ScopedLock cl (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    finite = finite && std::isfinite (buffer.getSample (c, i));

            ++blocksPlayed;
            std::this_thread::yield();
        }

        return finite;
    }

    /** The editor's frame: every data item under the callback lock, and the peak cleared. */
    static void readDataItemsUntil (Processor& p, const std::atomic<bool>& done)
    {
        while (!done.load())
        {
            {
                const juce::ScopedLock cl (p.getCallbackLock());

                for (int item = 0; item <= DataItem::expressionErrorItem; ++item)
                    juce::ignoreUnused (p.getDataValue (item));
            }

            p.setControlValue (0, {});
            std::this_thread::yield();
        }
    }
};
} // namespace

// A preparation holds the callback lock and the DSP lock, a quality change arrives under the
// callback lock and needs the DSP lock, and the refresh thread takes the DSP lock alone: none
// of them may wait for another for ever.
TEST_F (KestruneTemplateAudioProcessorConcurrencyTest, PreparationsAndQualityChangesNeverDeadlock)
{
    constexpr int iterations = 500;
    const auto p = make();
    prepare (*p, 44100.0, 256);

    // Each loop keeps within a few steps of the other, so the two really meet.
    std::atomic<int> prepares{ 0 }, changes{ 0 };
    const auto keepPace = [] (const std::atomic<int>& other, int i)
    {
        while (other.load() + 4 < i && other.load() < iterations)
            std::this_thread::yield();
    };

    TestThreads threads;
    threads.start (
        [&]
        {
            for (int i = 0; i < iterations; ++i, ++prepares)
            {
                keepPace (changes, i);
                p->prepareToPlay (i % 2 == 0 ? 96000.0 : 44100.0, 256);
            }
        });
    threads.start (
        [&]
        {
            // Full, Eco and Live in turn.
            auto* quality = p->getHostParameter (ParamIndex::quality);

            for (int i = 0; i < iterations; ++i, ++changes)
            {
                keepPace (prepares, i);
                quality->setValue ((float) ((i + 1) % 3) / 2.0f);
            }
        });
    threads.start (
        [&]
        {
            // The editor's frame: data items under the callback lock.
            while (prepares.load() < iterations || changes.load() < iterations)
            {
                const juce::ScopedLock cl (p->getCallbackLock());
                juce::ignoreUnused (p->getDataValue (DataItem::outputStageLevelItem),
                                    p->getDataValue (DataItem::expressionErrorItem));
            }
        });
    threads.joinOrAbort (std::chrono::seconds (60));

    // Whatever the order, the last preparation reports the quality in force.
    prepare (*p, 44100.0, 256);
    const int quality = param (*p, ParamIndex::quality).getIntValue();
    EXPECT_EQ (p->dsp.getQualityMode(), quality);
    EXPECT_EQ (p->getLatencySamples(), quality == 0 ? 183 : quality == 1 ? 16 : 0);
}

// Quality changes while the audio and the refresh thread run: applied on the host's thread when
// the callback lock is free, else by the audio thread between two chunks, where it waits for
// the DSP lock that the refresh thread may hold.
TEST_F (KestruneTemplateAudioProcessorConcurrencyTest, QualityChangesUnderAudioNeverDeadlock)
{
    constexpr int iterations = 300;
    const auto p = make();
    prepare (*p, 44100.0, maxBlockSize);

    runAgainstAudio (*p,
                     [&p] (const std::atomic<int>& blocksPlayed)
                     {
                         auto* quality = p->getHostParameter (ParamIndex::quality);
                         auto* gain = p->getHostParameter (ParamIndex::midBandGain);
                         auto* mode = p->getHostParameter (ParamIndex::mode);

                         // Full, Eco and Live in turn, a band change in each, and now and then
                         // the other chain.
                         for (int i = 0; i < iterations; ++i)
                         {
                             quality->setValue ((float) ((i + 1) % 3) / 2.0f);
                             gain->setValue ((float) (i % 7) / 6.0f);

                             if (i % 10 == 0)
                                 mode->setValue (i % 20 == 0 ? 0.0f : 0.2f); // Mono, Stereo

                             waitForBlocks (blocksPlayed, i);
                         }
                     });

    p->applyPendingChangesIfFree();
    EXPECT_EQ (p->dsp.getQualityMode(), param (*p, ParamIndex::quality).getIntValue());
}

// In Live every writer meets the refresh thread's and the audio thread's engine updates and the
// audio thread's take-over, while the editor reads the engine's cores.
TEST_F (KestruneTemplateAudioProcessorConcurrencyTest, LiveChangesMeetTheRefreshAndTheAudio)
{
    constexpr int iterations = 300;
    const auto p = make();
    set (*p, ParamIndex::quality, QualityMode::live);
    set (*p, ParamIndex::autoGain, 0.0);
    set (*p, ParamIndex::midBandFreq, 1000.0);
    prepare (*p, 48000.0, maxBlockSize);

    runAgainstAudio (
        *p,
        [&p] (const std::atomic<int>& blocksPlayed)
        {
            // Bands, high pass, model, saturation, stage, drive, auto gain; some
            // meet a running block and wait for its housekeeping.
            const int indices[] = { ParamIndex::midBandGain, ParamIndex::lowBandFreq, ParamIndex::hpFreq,
                                    ParamIndex::eqModel,     ParamIndex::eqSat,       ParamIndex::outSatModel,
                                    ParamIndex::outSatDrive, ParamIndex::autoGain,    ParamIndex::highBandShape };

            for (int i = 0; i < iterations; ++i)
            {
                for (const int index : indices)
                    p->getHostParameter (index)->setValue ((float) ((i * 7 + index) % 11) / 10.0f);

                waitForBlocks (blocksPlayed, i);
            }
        });

    // The last values reach the audio once things are quiet.
    for (const auto& [index, value] : { std::pair<int, double>{ ParamIndex::outSatModel, 0 },
                                        { ParamIndex::eqSat, 0 },
                                        { ParamIndex::hpFreq, 10 },
                                        { ParamIndex::autoGain, 0 },
                                        { ParamIndex::midBandGain, -9 } })
        set (*p, index, value);

    EXPECT_NEAR (measureSine (*p, 1000.0).gainDb[0], -9.0, 0.1);
}

// Band-model keys arrive with states on a host thread while host automation switches the model
// and the audio applies it: the audio installs only what was prepared, and once things are quiet
// the keys of the last state are in force.
TEST_F (KestruneTemplateAudioProcessorConcurrencyTest, CustomBandModelKeysMeetTheAudio)
{
    constexpr int iterations = 200;
    const auto p = make();
    prepare (*p, 48000.0, maxBlockSize);
    const auto& model = param (*p, ParamIndex::eqModel);

    runAgainstAudio (
        *p,
        [&p, &model] (const std::atomic<int>& blocksPlayed)
        {
            for (int i = 0; i < iterations; ++i)
            {
                p->getHostParameter (ParamIndex::eqModel)->setValue (model.valueToNormalised ((i + 1) % 4));

                const auto modelText = model.valueToText (i % 4);
                const auto low = customModelKey (modelText, "_LOW_FREQ");
                juce::XmlElement state ("state");
                state.setAttribute ("eqModelParam", modelText);
                state.setAttribute (low + "_MIN", 20 + i);
                state.setAttribute (low + "_MAX", "400");
                state.setAttribute (low + "_SNAPMAP", i % 2 == 0 ? ":100:400:3S" : "250,300");
                state.setAttribute (customModelKey (modelText, "_MID_GAIN_SNAPMAP"), "-6,0,6");
                p->stateController.loadStateFromXml (state, false);

                waitForBlocks (blocksPlayed, i);
            }
        });

    p->applyPendingChangesIfFree();
    const auto& low = param (*p, ParamIndex::lowBandFreq);
    EXPECT_EQ (model.getIntValue(), (iterations - 1) % 4);
    EXPECT_EQ (low.getMin(), 20.0 + iterations - 1);
    EXPECT_EQ (low.getMax(), 400.0);
    // A list gains the ends of the range it lacks.
    EXPECT_EQ (*low.getSnapList(), (Parameter::SnapList{ 219, 250, 300, 400 }));
    EXPECT_EQ (*param (*p, ParamIndex::midBandGain).getSnapList(), (Parameter::SnapList{ -18, -6, 0, 6, 18 }));
}
} // namespace kestrune
