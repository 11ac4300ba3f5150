/*
 * Checks how EqDsp shares the work between its stereo chain, which handles sample pairs, and its
 * mono chain, which handles single values. The channel mode and the layout decide which chain
 * receives the band settings and the audio, and the quality mode decides whether a band lands in
 * the chain's direct core or in the pending core of its Live engine. In modes that process only
 * part of the pair, the rest goes through a delay as long as the mono chain's latency, so that the
 * parts line up when the pair is rebuilt. The tests set modes through EqProbe before prepare,
 * which derives latencies and delays from them.
 */
#include "engine/EqDsp.h"

#include "ChunkRunner.h"
#include "FilterMeasure.h"
#include "support/EqProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace kestrune
{
using kestrune::test::applyBand;
using kestrune::test::everyChunkLength;
using kestrune::test::runDsp;

namespace
{
using kestrune::test::noisePairs;

/** Eco at 44.1 kHz with a core that halves the signal: each chain gives
    exactly 0.5 x the input delayed by 16 samples (the zero-stuffed samples
    meet only the kernel's centre tap, 0.25, and 0.25 x 4 x 0.5 is exact). */
void prepareHalvingEco (EqDsp& dsp)
{
    // Has to come before prepare, which takes the latency from the quality mode.
    EqProbe::qualityMode (EqProbe::stereoChain (dsp)) = EqProbe::qualityMode (EqProbe::monoChain (dsp)) =
        QualityMode::eco;
    // The tests compare from the first sample on, so neither chain may start out bypassed.
    EqProbe::bypassed (EqProbe::stereoChain (dsp)) = EqProbe::bypassed (EqProbe::monoChain (dsp)) = false;
    dsp.prepare (44100.0);
    dsp.reset();
    // Generic because the stereo core works on S_Sample and the mono core on double.
    const auto halve = [] (auto& core)
    {
        // Writes the gain of 0.5 directly, without a band design. The bit set next is needed as
        // well: a band missing from processedBands is left out of the processing.
        EqProbe::bandFilters (core)[0].setCoefficients (BiquadCoefficients::constant (0.5));
        EqProbe::processedBands (core).set (0);
    };
    halve (EqProbe::directCore (EqProbe::stereoChain (dsp)));
    halve (EqProbe::directCore (EqProbe::monoChain (dsp)));
}

// Prepares the cores alone, so an oversampling factor set by hand on the chains stays in force.
void prepareDirectCores (EqDsp& dsp, double rate)
{
    EqProbe::directCore (EqProbe::stereoChain (dsp)).prepare (rate, rate);
    EqProbe::directCore (EqProbe::monoChain (dsp)).prepare (rate, rate);
}
} // namespace

TEST (EqDspTest, BandsGoToTheChainInUseAtItsProcessingRate)
{
    EqDsp dsp;
    EqProbe::osFactor (EqProbe::stereoChain (dsp)) = EqProbe::osFactor (EqProbe::monoChain (dsp)) = 4;
    prepareDirectCores (dsp, 176400.0);

    // Stereo mode with a stereo layout: the stereo chain, 1 kHz at 4 x 44.1 kHz.
    EqProbe::channelMode (dsp) = ChannelMode::stereo;
    // The frequency is given relative to the host rate; EqDsp has to divide it by the factor of 4
    // before the core sees it.
    applyBand (dsp, 1, BandShape::midBell, false, 1000.0 / 44100.0, 2.0);
    EXPECT_TRUE (EqProbe::enabledBands (EqProbe::directCore (EqProbe::stereoChain (dsp))).test (1));
    EXPECT_FALSE (EqProbe::enabledBands (EqProbe::directCore (EqProbe::monoChain (dsp))).test (1));
    // A gain of 2 is 6.02 dB, found at the bell's centre. Without the division by 4 the centre
    // would lie at 4 kHz and this point on its flank.
    EXPECT_NEAR (kestrune::test::magnitudeDb (
                     EqProbe::bandFilters (EqProbe::directCore (EqProbe::stereoChain (dsp)))[1].getCoefficients(),
                     1000.0 / 176400.0),
                 kestrune::test::toDb (2.0), 1e-9);

    // Every other mode, and a mono layout, use the mono chain.
    for (int mode : { ChannelMode::mono, ChannelMode::sum, ChannelMode::diff, ChannelMode::left, ChannelMode::right })
    {
        // A new object for each mode, so that a band enabled by an earlier pass cannot satisfy the
        // check.
        EqDsp other;
        EqProbe::channelMode (other) = mode;
        applyBand (other, 0, BandShape::shelf, false, 0.001, 2.0);
        EXPECT_TRUE (EqProbe::enabledBands (EqProbe::directCore (EqProbe::monoChain (other))).test (0)) << mode;
        EXPECT_FALSE (EqProbe::enabledBands (EqProbe::directCore (EqProbe::stereoChain (other))).test (0)) << mode;
    }

    EqDsp monoLayout;
    EqProbe::monoLayout (monoLayout) = true;
    applyBand (monoLayout, 2, BandShape::shelf, false, 0.01, 2.0);
    EXPECT_TRUE (EqProbe::enabledBands (EqProbe::directCore (EqProbe::monoChain (monoLayout))).test (2));
}

TEST (EqDspTest, LiveBandsGoToTheEnginesPendingCoreAndLeaveTheDirectCoreAlone)
{
    EqDsp dsp;
    EqProbe::qualityMode (EqProbe::stereoChain (dsp)) = QualityMode::live;
    applyBand (dsp, 1, BandShape::midBell, false, 0.01, 2.0);
    // The direct core must stay untouched, since in Live quality the settings belong to the
    // engine.
    EXPECT_TRUE (EqProbe::enabledBands (EqProbe::directCore (EqProbe::stereoChain (dsp))).none());
    EXPECT_TRUE (EqProbe::bandFilters (EqProbe::directCore (EqProbe::stereoChain (dsp)))[1].isIdentity());

    EqEngine<S_Sample>& engine = EqProbe::liveEngine (EqProbe::stereoChain (dsp));
    EXPECT_TRUE (EqProbe::settingsDirty (engine));
    // The frequency arrives as 0.01, undivided: Live bands run at the host rate.
    EXPECT_EQ (EqProbe::pendingSettings (engine).bands[1], (BandSettings{ false, BandShape::midBell, 0.01, 2.0 }));
    EXPECT_TRUE (EqProbe::enabledBands (EqProbe::pendingCore (engine)).test (1));
    EXPECT_NEAR (
        kestrune::test::magnitudeDb (EqProbe::bandFilters (EqProbe::pendingCore (engine))[1].getCoefficients(), 0.01),
        kestrune::test::toDb (2.0), 1e-9);
    EXPECT_TRUE (EqProbe::enabledBands (EqProbe::activeCore (engine)).none()); // until an update hands it over
    // Only the stereo chain was switched to Live and addressed, so the mono chain's engine has
    // received nothing.
    EXPECT_TRUE (EqProbe::enabledBands (EqProbe::pendingCore (EqProbe::liveEngine (EqProbe::monoChain (dsp)))).none());
}

TEST (EqDspTest, PrepareSizesTheChannelDelayToTheMonoChainsLatency)
{
    EqDsp dsp;
    // Different qualities give different latencies, 183 and 16, so a delay sized from the wrong
    // chain shows.
    EqProbe::qualityMode (EqProbe::monoChain (dsp)) = QualityMode::full;
    EqProbe::qualityMode (EqProbe::stereoChain (dsp)) = QualityMode::eco;
    dsp.prepare (44100.0);
    EXPECT_EQ (EqProbe::latency (EqProbe::monoChain (dsp)), 183);
    EXPECT_EQ (EqProbe::latency (EqProbe::stereoChain (dsp)), 16);
    EXPECT_EQ (EqProbe::channelDelay (dsp).length, 183u);

    // Preparing the same object again must also shorten the delay: the Live chain has no latency,
    // and a leftover of 183 samples would shift the unprocessed part against the processed one.
    EqProbe::qualityMode (EqProbe::monoChain (dsp)) = QualityMode::live;
    dsp.prepare (44100.0);
    EXPECT_EQ (EqProbe::channelDelay (dsp).length, 0u);
}

TEST (EqDspTest, ChannelModesRouteAndRebuildThePair)
{
    const int delay = 16;
    const auto x = noisePairs (400, 1);
    // The input as it appears after the latency, with silence before it. The test on n comes first
    // because n - delay is unsigned and would wrap round for the first 16 samples.
    const auto in = [&] (size_t n, bool left)
    {
        if (n < (size_t) delay)
            return 0.0;
        return left ? x[n - delay].left() : x[n - delay].right();
    };

    // One mode with the outputs expected from the delayed pair. For the sum mode, mid (l + r) / 2
    // is halved and side (l - r) / 2 only delayed, then left = mid + side and right = mid - side:
    // l = 1, r = 0 gives 0.75 and -0.25.
    struct Case
    {
        int mode;
        double (*left) (double l, double r);
        double (*right) (double l, double r);
    };
    // l and r are the input pair delayed by the latency; the chains halve.
    const Case cases[] = {
        { ChannelMode::stereo, [] (double l, double) { return 0.5 * l; }, [] (double, double r) { return 0.5 * r; } },
        { ChannelMode::mono, [] (double l, double) { return 0.5 * l; }, [] (double l, double) { return 0.5 * l; } },
        { ChannelMode::sum, [] (double l, double r) { return 0.25 * (l + r) + 0.5 * (l - r); },
          [] (double l, double r) { return 0.25 * (l + r) - 0.5 * (l - r); } },
        { ChannelMode::diff, [] (double l, double r) { return 0.5 * (l + r) + 0.25 * (l - r); },
          [] (double l, double r) { return 0.5 * (l + r) - 0.25 * (l - r); } },
        { ChannelMode::left, [] (double l, double) { return 0.5 * l; }, [] (double, double r) { return r; } },
        { ChannelMode::right, [] (double l, double) { return l; }, [] (double, double r) { return 0.5 * r; } },
    };

    for (const Case& c : cases)
    {
        EqDsp dsp;
        EqProbe::channelMode (dsp) = c.mode;
        prepareHalvingEco (dsp);
        double peak = 0.0;
        const auto y = runDsp (dsp, x, peak, everyChunkLength());
        for (size_t n = 0; n < y.size(); ++n)
        {
            // The halving is exact, but forming and undoing mid and side can round, hence a
            // tolerance instead of equality.
            ASSERT_NEAR (y[n].left(), c.left (in (n, true), in (n, false)), 1e-15) << "mode " << c.mode << ", " << n;
            ASSERT_NEAR (y[n].right(), c.right (in (n, true), in (n, false)), 1e-15) << "mode " << c.mode << ", " << n;
        }
    }

    // Any other mode leaves the chunk as it is.
    EqDsp dsp;
    // None of the modes in the table. The output must equal the input without the 16 samples of
    // delay, although both chains were prepared with that latency.
    EqProbe::channelMode (dsp) = 6;
    prepareHalvingEco (dsp);
    double peak = 0.0;
    const auto y = runDsp (dsp, x, peak);
    for (size_t n = 0; n < y.size(); ++n)
        ASSERT_TRUE (y[n].left() == x[n].left() && y[n].right() == x[n].right()) << n;
}

TEST (EqDspTest, BypassedMidSideModesPassTheInputDelayedByTheMonoLatency)
{
    const auto x = noisePairs (700, 2);
    for (int mode : { ChannelMode::sum, ChannelMode::diff, ChannelMode::left, ChannelMode::right })
    {
        EqDsp dsp;
        EqProbe::channelMode (dsp) = mode;
        EqProbe::forceBypass (EqProbe::monoChain (dsp)) = true; // the bypass parameter; the ramp starts at 0
        dsp.prepare (44100.0);
        dsp.reset();
        // A strong boost, so that any processed signal leaking into the bypassed output would
        // exceed the tolerance.
        applyBand (dsp, 1, BandShape::midBell, false, 1000.0 / 44100.0, 4.0);

        double peak = 0.0;
        const auto y = runDsp (dsp, x, peak, everyChunkLength());
        for (size_t n = 0; n < y.size(); ++n)
        {
            // 183 samples is the latency of the full quality. It applies to both outputs: one part
            // of the signal passes through the bypassed chain and the other through the channel
            // delay, and a difference of one sample between them would spoil the rebuilt pair.
            const double left = n < 183 ? 0.0 : x[n - 183].left(), right = n < 183 ? 0.0 : x[n - 183].right();
            ASSERT_NEAR (y[n].left(), left, 1e-15) << "mode " << mode << ", " << n;
            ASSERT_NEAR (y[n].right(), right, 1e-15) << "mode " << mode << ", " << n;
        }
    }
}

TEST (EqDspTest, StereoLanesNeverInfluenceEachOther)
{
    // Left only, through every flavour with the EQ saturation and the high pass
    // on: the right lane stays exactly 0, and the left lane is what the mono
    // chain makes of the same signal (up to the order of the FIR sums).
    std::vector<S_Sample> x = noisePairs (3000, 3);
    std::vector<double> left (x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        // Silences the right lane while the left one is also kept as plain doubles, to feed the
        // mono chain with the same signal.
        x[n] = S_Sample (x[n].left(), 0.0);
        left[n] = x[n].left();
    }

    for (double rate : { 44100.0, 96000.0 })
    {
        for (int model = OutputStageModel::linear; model <= OutputStageModel::funky; ++model)
        {
            EqDsp dsp;
            EqProbe::bypassed (EqProbe::stereoChain (dsp)) = EqProbe::bypassed (EqProbe::monoChain (dsp)) = false;
            dsp.prepare (rate);
            dsp.reset();
            for (int layout = 0; layout < 2; ++layout)
            {
                EqProbe::monoLayout (dsp) = layout == 1; // routes the band settings to each chain in turn
                applyBand (dsp, 0, BandShape::shelf, false, 120.0 / rate, 3.0);
                applyBand (dsp, 1, BandShape::midBell, false, 2500.0 / rate, 2.0);
                applyBand (dsp, 2, BandShape::shelf, false, 9000.0 / rate, 0.5);
            }
            const auto saturate = [&] (auto& chain)
            {
                // This goes to the core directly, past the conversion that applyBand's settings
                // receive, so the factor has to be included here: 30 Hz at 44.1 kHz with a factor
                // of 4 is 30 / 176400.
                EqProbe::directCore (chain).setHighPass (false, 30.0 / (rate * EqProbe::osFactor (chain)));
                EqProbe::outputStage (EqProbe::directCore (chain)).model = model;
                EqProbe::outputStage (EqProbe::directCore (chain)).drive = 8.0;
                EqProbe::eqSat (EqProbe::directCore (chain)) = true;
            };
            saturate (EqProbe::stereoChain (dsp));
            saturate (EqProbe::monoChain (dsp));
            // The loop above ends with the mono layout; without this the pair would not be routed
            // to the stereo chain.
            EqProbe::monoLayout (dsp) = false;

            double peak = 0.0;
            const auto y = runDsp (dsp, x, peak, everyChunkLength());
            // The mono chain runs by itself here, with the same settings and chunk lengths, as the
            // reference for the left lane.
            const auto mono = kestrune::test::runChain (EqProbe::monoChain (dsp), left, everyChunkLength());
            double worst = 0.0;
            for (size_t n = 0; n < y.size(); ++n)
            {
                // Exact, unlike the left lane: zeros that meet no other lane stay zero through
                // every stage, so the slightest crosstalk fails.
                ASSERT_EQ (y[n].right(), 0.0) << rate << " Hz, model " << model << ", " << n;
                worst = std::max (worst, std::fabs (y[n].left() - mono[n]));
            }
            // The low-frequency sections at the oversampled rate amplify the
            // rounding differences of the two FIR summation orders to ~1e-12.
            EXPECT_LT (worst, 1e-10) << rate << " Hz, model " << model;
        }
    }
}

TEST (EqDspTest, OutputPeakOnlyRisesAndIgnoresNaN)
{
    EqDsp dsp;
    EqProbe::channelMode (dsp) = 6; // unprocessed: the peak is taken from the input
    double peak = 0.0;

    // The filler samples reach at most 0.06 in magnitude, so the pair placed at index 2 decides
    // the peak of the chunk.
    const auto chunkWith = [] (double left, double right)
    {
        SampleBlock<S_Sample> block;
        block.numSamples = 4;
        for (int i = 0; i < 4; ++i)
            block.samples[i] = S_Sample (0.01 * i, -0.02 * i);
        block.samples[2] = S_Sample (left, right);
        return block;
    };

    // The peak is the largest magnitude of either lane, so -0.5 counts as 0.5. It is passed in and
    // carried from call to call, which is why the quieter chunk after this one leaves it alone.
    auto block = chunkWith (0.1, -0.5);
    dsp.processChunk (block, false, peak);
    EXPECT_EQ (peak, 0.5);
    block = chunkWith (0.25, 0.0);
    dsp.processChunk (block, false, peak);
    EXPECT_EQ (peak, 0.5);

    // The pair's other lane holds 0.9, above the current peak, and still does not raise it: a NaN
    // in one lane discards the whole pair.
    block = chunkWith (std::numeric_limits<double>::quiet_NaN(), 0.9);
    dsp.processChunk (block, false, peak);
    EXPECT_EQ (peak, 0.5);

    SampleBlock<S_Sample> empty;
    dsp.processChunk (empty, false, peak);
    EXPECT_EQ (peak, 0.5);

    // After the NaN the peak must still be able to rise, here through the right lane.
    block = chunkWith (0.0, -0.75);
    dsp.processChunk (block, false, peak);
    EXPECT_EQ (peak, 0.75);
}
} // namespace kestrune
