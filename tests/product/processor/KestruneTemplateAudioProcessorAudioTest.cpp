#include "ProductProcessorFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** At 192 kHz "Full" runs without oversampling and without latency, and the "Default" preset
    is flat: what goes in comes out in place, so each chunk's fate can be read sample by sample. */
class KestruneTemplateAudioProcessorAudioTest : public ProductProcessorTest
{
protected:
    static constexpr int chunk = 32;
    static constexpr int length = 3 * chunk;
    static constexpr float level = 0.5f;

    static std::unique_ptr<Processor> makeTransparent (bool mono)
    {
        auto p = make();
        setLayout (*p, mono);
        prepare (*p, 192000.0, length);
        EXPECT_EQ (p->getLatencySamples(), 0);
        return p;
    }

    /** Whether every output sample of chunk k is silent, or every one is the input level. */
    static bool chunkIsSilent (const std::vector<float>& out, int k)
    {
        for (int n = k * chunk; n < (k + 1) * chunk; ++n)
            if (out[(size_t) n] != 0.0f)
                return false;
        return true;
    }

    static bool chunkPassed (const std::vector<float>& out, int k)
    {
        for (int n = k * chunk; n < (k + 1) * chunk; ++n)
            if (std::abs (out[(size_t) n] - level) > 1e-5f)
                return false;
        return true;
    }
};
} // namespace

TEST_F (KestruneTemplateAudioProcessorAudioTest, OneRunawaySampleSilencesItsWholeChunkOnBothSides)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // The bad value sits in the right channel of the middle chunk.
    for (const float bad : { 100000.0f, -100000.0f, nan, inf, -inf })
    {
        SCOPED_TRACE (bad);
        const auto p = makeTransparent (false);
        std::vector<float> left (length, level), right (length, level);
        right[chunk + 7] = bad;
        const auto out = run (*p, { left, right }, length);

        for (const auto& channel : out)
        {
            EXPECT_TRUE (chunkPassed (channel, 0));
            EXPECT_TRUE (chunkIsSilent (channel, 1));
            EXPECT_TRUE (chunkPassed (channel, 2)) << "the next chunk is not silenced";
        }
    }

    // Just below the limit is audio.
    const auto p = makeTransparent (false);
    std::vector<float> left (length, level), right (length, level);
    right[chunk + 7] = 99999.0f;
    const auto out = run (*p, { left, right }, length);
    EXPECT_TRUE (chunkPassed (out[0], 1));
    EXPECT_FLOAT_EQ (out[1][(size_t) chunk + 7], 99999.0f);
}

TEST_F (KestruneTemplateAudioProcessorAudioTest, TheMonoPathHasTheSameGuard)
{
    for (const float bad : { 1e6f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        const auto p = makeTransparent (true);
        std::vector<float> in (length, level);
        in[chunk + 3] = bad;
        const auto out = run (*p, { in }, length);
        ASSERT_EQ (out.size(), 1u);
        EXPECT_TRUE (chunkPassed (out[0], 0));
        EXPECT_TRUE (chunkIsSilent (out[0], 1));
        EXPECT_TRUE (chunkPassed (out[0], 2)) << "no NaN left in the filters";
        EXPECT_TRUE (std::isfinite (p->getOutputPeak()));
    }
}

TEST_F (KestruneTemplateAudioProcessorAudioTest, AnEmptyBlockOnlyRecordsTheBypassAndLayout)
{
    const auto p = makeTransparent (true);
    juce::AudioBuffer<float> empty (1, 0);
    juce::MidiBuffer midi;
    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->processBlockBypassed (empty, midi);
    }
    EXPECT_EQ (dataItem (*p, DataItem::hostBypassItem), juce::var (true));
    EXPECT_EQ (dataItem (*p, DataItem::monoLayoutItem), juce::var (true));
    EXPECT_EQ (p->getOutputPeak(), 0.0);
}

TEST_F (KestruneTemplateAudioProcessorAudioTest, DoubleBlocksAreProcessedLikeFloatOnes)
{
    const auto p = makeTransparent (false);
    juce::AudioBuffer<double> buffer (2, 70);
    juce::MidiBuffer midi;

    for (int n = 0; n < 70; ++n)
    {
        buffer.setSample (0, n, 0.25);
        buffer.setSample (1, n, -0.125);
    }

    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->processBlock (buffer, midi);
    }

    for (int n = 0; n < 70; ++n)
    {
        EXPECT_NEAR (buffer.getSample (0, n), 0.25, 1e-9) << n;
        EXPECT_NEAR (buffer.getSample (1, n), -0.125, 1e-9) << n;
    }

    EXPECT_NEAR (p->getOutputPeak(), 0.25, 1e-9);
}

//==============================================================================
// The refresh thread on its own.
TEST (RefreshThreadTest, StoppingWakesTheLoopInsteadOfWaitingOutItsSleep)
{
    // The loop sleeps until a request comes, however long: stop() must wake it, whether it
    // comes before the loop first sleeps, while it sleeps without a request, or while it paces
    // a requested update. A stop that only asked the loop to end would leave it asleep, and the
    // safety limit would fail the test.
    constexpr int safetyMs = 30000;
    EqDsp dsp;
    const std::atomic<bool> stereo{ true };

    for (int i = 0; i < 30; ++i)
    {
        KestruneTemplateAudioProcessor::RefreshThread thread (dsp, stereo);
        ASSERT_TRUE (thread.startThread());

        if (i % 3 == 1)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        else if (i % 3 == 2)
            thread.requestUpdate();

        EXPECT_TRUE (thread.stop (safetyMs)) << "the loop slept through its stop, round " << i;
        EXPECT_TRUE (thread.threadShouldExit());
        EXPECT_FALSE (thread.isThreadRunning());
    }
}

// Its lock must outlive it however late it ends.
TEST (RefreshThreadTest, DestructionWaitsForALoopThatOverranItsTimeOut)
{
    EqDsp dsp;
    const std::atomic<bool> stereo{ true };
    auto* thread = new KestruneTemplateAudioProcessor::RefreshThread (dsp, stereo);
    ASSERT_TRUE (thread->startThread());
    EXPECT_EQ (thread->getThreadName(), "eq");

    std::atomic<bool> destroyed{ false };
    std::thread destroyer;
    {
        // Held past the 1000 ms the destructor waits: the loop is stuck on it meanwhile.
        // A request makes the loop want the lock after its period.
        const kestrune::RankedScopedLock dl (thread->dspLock);
        thread->requestUpdate();
        while (thread->dspLock.countEntering() == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        destroyer = std::thread (
            [thread, &destroyed]
            {
                delete thread;
                destroyed = true;
            });
        std::this_thread::sleep_for (std::chrono::milliseconds (1100));
        EXPECT_FALSE (destroyed) << "destroyed while its loop still waited for the lock";
    }

    // The loop takes the lock, sees the signal and ends; only then does the object go.
    destroyer.join();
    EXPECT_TRUE (destroyed);
}
} // namespace kestrune
