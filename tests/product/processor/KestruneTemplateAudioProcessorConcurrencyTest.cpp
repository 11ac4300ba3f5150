#include "ProductProcessorFixture.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kestrune::test;

namespace
{
class KestruneTemplateAudioProcessorConcurrencyTest : public ProductProcessorTest
{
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
                juce::ignoreUnused (p->getDataValue (KestruneTemplateAudioProcessor::outputStageLevelItem),
                                    p->getDataValue (KestruneTemplateAudioProcessor::expressionErrorItem));
            }
        });
    threads.joinOrAbort (std::chrono::seconds (60));

    // Whatever the order, the last preparation reports the quality in force.
    prepare (*p, 44100.0, 256);
    const int quality = param (*p, ParamIndex::quality).getIntValue();
    EXPECT_EQ (p->dsp.stereoChain.qualityMode, quality);
    EXPECT_EQ (p->getLatencySamples(), quality == 0 ? 183 : quality == 1 ? 16 : 0);
}
