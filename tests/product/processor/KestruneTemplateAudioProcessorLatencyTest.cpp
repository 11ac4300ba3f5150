/*
 * Checks that the latency and tail length the processor reports match its quality setting and
 * sample rate, and that audio really is delayed by that amount. Expected figures come from a small
 * table, while the delay itself is measured by sending an impulse through the processor and
 * finding the output peak. Further tests follow when a quality change becomes the reported
 * latency: at once, or held in latencyChanged and pendingLatency until the next preparation. The
 * last two cover offline rendering that overrides the chosen quality, and which parameters a
 * quality switch marks for processing.
 */
#include "ProductProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
class KestruneTemplateAudioProcessorLatencyTest : public ProductProcessorTest
{
protected:
    /** The output sample at which an impulse at impulseAt arrives, per output channel: the
        largest magnitude, which must stand out from everything else. */
    static std::vector<int> impulseArrival (Processor& p, int blockSize)
    {
        std::vector<float> left (length), right (length);
        // The channels get different levels, and the quieter one, 0.25, still lies above the 0.2
        // threshold below, so one check serves both.
        left[impulseAt] = 0.5f;
        right[impulseAt] = 0.25f;
        const auto out = run (p, { left, right }, blockSize);
        std::vector<int> arrivals;

        for (const auto& channel : out)
        {
            int peak = 0;

            // The strict comparison keeps the earliest of equal peaks, so an all-zero channel
            // yields index 0 and then fails the level check.
            for (int n = 1; n < length; ++n)
                if (std::abs (channel[(size_t) n]) > std::abs (channel[(size_t) peak]))
                    peak = n;

            // Has to be an EXPECT: GoogleTest's fatal assertions return without a value, which a
            // function returning a vector can't do.
            EXPECT_GT (std::abs (channel[(size_t) peak]), 0.2f);
            // Converts a position to a delay: a peak at sample 283 gives 283 - 100 = 183, and an
            // undelayed one at 100 gives 0.
            arrivals.push_back (peak - impulseAt);
        }

        return arrivals;
    }

    /** Prepared in Full under this wrapper, a switch to Live reaches the host at once. */
    void takesAQualityChangeAtOnce (juce::AudioProcessor::WrapperType type);

    static constexpr int length = 4096;
    static constexpr int impulseAt = 100;
};

// One row of expected latencies in samples; quality indices 0, 1 and 2 select full, eco and live.
struct RateLatency
{
    double rate;
    int full, eco, live;
};

const RateLatency latencyTable[] = {
    { 44100.0, 183, 16, 0 }, { 48000.0, 183, 16, 0 }, { 88200.0, 171, 16, 0 },
    { 96000.0, 171, 16, 0 }, { 192000.0, 0, 0, 0 },
};
} // namespace

TEST_F (KestruneTemplateAudioProcessorLatencyTest, EachQualityReportsItsLatencyAtEveryRate)
{
    for (const auto& row : latencyTable)
    {
        for (int quality = 0; quality < 3; ++quality)
        {
            const int expected = quality == 0 ? row.full : quality == 1 ? row.eco : row.live;
            SCOPED_TRACE (juce::String (row.rate) + " Hz, quality " + juce::String (quality));
            const auto p = make();
            // Quality is set before preparing, so the new latency is never owed to the host and
            // latencyChanged must stay false.
            setFromHost (*p, ParamIndex::quality, quality);
            prepare (*p, row.rate, 512);

            EXPECT_EQ (p->getLatencySamples(), expected);
            // The tail is the latency expressed in seconds, for example 16 samples at 48000 Hz is
            // 1/3000 s.
            EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), expected / row.rate);
            EXPECT_FALSE (p->latencyChanged);
        }
    }
}

TEST_F (KestruneTemplateAudioProcessorLatencyTest, BeforeAnyPreparationTheTailIsCountedAt44100)
{
    const auto p = make();
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 183.0 / 44100.0);
}

TEST_F (KestruneTemplateAudioProcessorLatencyTest, AnImpulseArrivesAtTheReportedLatencyInEveryConfiguration)
{
    // Covers single-sample blocks, the sizes on either side of 32, and 4096, which equals the
    // impulse buffer's length.
    const int blockSizes[] = { 1, 31, 32, 33, 64, 512, 4096 };

    for (const bool mono : { false, true })
    {
        for (int quality = 0; quality < 3; ++quality)
        {
            const auto p = make();
            setLayout (*p, mono);
            setFromHost (*p, ParamIndex::quality, quality);

            // Mono runs mode 0 alone, whereas stereo runs modes 0 to 5 on the same processor,
            // prepared afresh for each block size.
            for (int mode = 0; mode < (mono ? 1 : 6); ++mode)
            {
                setFromHost (*p, ParamIndex::mode, mode);

                for (const int blockSize : blockSizes)
                {
                    SCOPED_TRACE ((mono ? "mono, quality " : "stereo, quality ") + juce::String (quality) + ", mode " +
                                  juce::String (mode) + ", block " + juce::String (blockSize));
                    prepare (*p, 44100.0, blockSize);
                    const int latency = p->getLatencySamples();
                    EXPECT_EQ (latency, quality == 0 ? 183 : quality == 1 ? 16 : 0);

                    for (const int arrival : impulseArrival (*p, blockSize))
                        EXPECT_EQ (arrival, latency);
                }
            }
        }
    }
}

TEST_F (KestruneTemplateAudioProcessorLatencyTest, AnImpulseArrivesAtTheReportedLatencyAtHigherRates)
{
    for (const double rate : { 48000.0, 96000.0, 192000.0 })
    {
        for (int quality = 0; quality < 3; ++quality)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, quality " + juce::String (quality));
            const auto p = make();
            setFromHost (*p, ParamIndex::quality, quality);
            prepare (*p, rate, 512);

            // Compares against the reported value alone; the absolute figures for these rates are
            // pinned by the table test.
            for (const int arrival : impulseArrival (*p, 512))
                EXPECT_EQ (arrival, p->getLatencySamples());
        }
    }
}

//==============================================================================
TEST_F (KestruneTemplateAudioProcessorLatencyTest, AQualityChangeWhilePlayingWaitsForTheNextPreparationInAStandalone)
{
    // Must precede make(), because the processor takes its wrapper type at construction; the
    // assertion below confirms it did.
    const ScopedWrapperType wrapper (juce::AudioProcessor::wrapperType_Standalone);
    const auto p = make();
    ASSERT_EQ (p->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    prepare (*p, 44100.0, 512);
    ASSERT_EQ (p->getLatencySamples(), 183);

    setFromHost (*p, ParamIndex::quality, 2.0); // Live
    EXPECT_EQ (p->dsp.getQualityMode(), QualityMode::live);
    EXPECT_TRUE (p->latencyChanged);
    EXPECT_EQ (p->pendingLatency, 0);
    EXPECT_EQ (p->getLatencySamples(), 183) << "the host is told only when it prepares";

    prepare (*p, 44100.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_FALSE (p->latencyChanged);

    // Back and forth to what the host already has: nothing is owed.
    setFromHost (*p, ParamIndex::quality, 1.0);
    // The host was last told 0, so Eco's 16 samples are owed; returning to Live matches 0 again
    // and cancels the debt without a preparation.
    EXPECT_TRUE (p->latencyChanged);
    setFromHost (*p, ParamIndex::quality, 2.0);
    EXPECT_FALSE (p->latencyChanged);
    EXPECT_EQ (p->pendingLatency, 0);

    // Released, the host takes the change at once.
    p->releaseResources();
    setFromHost (*p, ParamIndex::quality, 0.0);
    EXPECT_EQ (p->getLatencySamples(), 183);
    EXPECT_FALSE (p->latencyChanged);
}

TEST_F (KestruneTemplateAudioProcessorLatencyTest, AaxAndVst3TakeAQualityChangeAtOnce)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_AAX, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (type));
        // A failed ASSERT in the helper leaves only the helper, so the remaining wrapper type is
        // still tested.
        takesAQualityChangeAtOnce (type);
    }
}

void KestruneTemplateAudioProcessorLatencyTest::takesAQualityChangeAtOnce (juce::AudioProcessor::WrapperType type)
{
    const ScopedWrapperType wrapper (type);
    const auto p = make();
    prepare (*p, 48000.0, 512);
    ASSERT_EQ (p->getLatencySamples(), 183);

    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Counts only notifications that carry the latency flag, so other kinds of processor
            // change don't disturb the total.
            latencyChanges += details.latencyChanged ? 1 : 0;
        }
        int latencyChanges = 0;
    } listener;

    p->addListener (&listener);
    setFromHost (*p, ParamIndex::quality, 2.0);
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_FALSE (p->latencyChanged);
    EXPECT_EQ (listener.latencyChanges, 1);

    // The same preparation again tells the host nothing new.
    prepare (*p, 48000.0, 512);
    EXPECT_EQ (listener.latencyChanges, 1);
    // The listener is declared after the processor and is destroyed first, so it must be detached
    // before this scope ends.
    p->removeListener (&listener);
}

TEST_F (KestruneTemplateAudioProcessorLatencyTest, OfflineRenderingInHighestQualityForcesFull)
{
    for (const bool highest : { true, false })
    {
        SCOPED_TRACE (highest ? "always_highest_quality yes" : "no");
        const auto p = make();
        p->stateController.setSharedSetting ("rendering", "always_highest_quality", highest ? "yes" : "no");
        // Asks for Live, so a result of Full can only come from the shared setting.
        setFromHost (*p, ParamIndex::quality, 2.0);

        // Playing in Live first, then rendering offline.
        prepare (*p, 44100.0, 512);
        ASSERT_EQ (p->getLatencySamples(), 0);

        p->setNonRealtime (true);
        // The override is checked after preparing again in non-realtime mode, which is where the
        // new latency of 183 is expected to be reported.
        prepare (*p, 44100.0, 512);
        EXPECT_EQ (p->dsp.getQualityMode(), highest ? QualityMode::full : QualityMode::live);
        EXPECT_EQ (p->getLatencySamples(), highest ? 183 : 0);
        // The override changes the processing quality only; the parameter the user sees keeps its
        // Live value in both cases.
        EXPECT_EQ (param (*p, ParamIndex::quality).getValueText(), "Live");

        // The measured latency agrees with the reported one.
        for (const int arrival : impulseArrival (*p, 512))
            EXPECT_EQ (arrival, p->getLatencySamples());
    }
}

TEST_F (KestruneTemplateAudioProcessorLatencyTest, QualityChangesMarkTheRateParametersAndLiveMarksAll)
{
    const auto p = make();
    prepare (*p, 44100.0, 512);

    // Lists the indices still flagged for processing, in ascending order, so the result can be
    // compared directly with a literal vector.
    const auto pending = [&p]
    {
        std::vector<int> indices;

        for (int i = 0; i < 21; ++i)
            if (param (*p, i).isDirty (ChangeBit::changedForProcessing))
                indices.push_back (i);

        return indices;
    };

    ASSERT_TRUE (pending().empty());
    {
        // The lock is confined to this scope so that it is free again when
        // applyPendingChangesIfFree() runs.
        const juce::ScopedLock cl (p->getCallbackLock());
        p->setQualityMode (QualityMode::eco);
    }
    EXPECT_EQ (pending(), (std::vector<int>{ 1, 4, 6, 10 }));
    // Clears the flags, so that the next switch is judged only by what it marks itself.
    p->applyPendingChangesIfFree();

    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->setQualityMode (QualityMode::live);
    }
    // Of the 21 indices scanned, only the quality parameter stays unmarked, which leaves 20.
    EXPECT_EQ (pending().size(), 20u) << "everything but the quality itself";
    p->applyPendingChangesIfFree();

    const int reported = p->getLatencySamples();
    {
        // The quality in force already: nothing at all.
        const juce::ScopedLock cl (p->getCallbackLock());
        p->setQualityMode (QualityMode::live);
    }
    EXPECT_TRUE (pending().empty());
    EXPECT_EQ (p->getLatencySamples(), reported);
}
} // namespace kestrune
