#include "engine/EqCore.h"
#include "engine/S_Sample.h"

#include "AllocationCounter.h"
#include "ChunkRunner.h"
#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kestrune::test;

namespace
{
template <typename T>
double highPassDb (const EqCore<T>& core, double f)
{
    return toDb (std::abs (transfer (core.hpFirstOrder.getCoefficients(), f) *
                           transfer (core.hpSecondOrder.getCoefficients(), f)));
}

// Runs a sine through both high-pass sections and measures the output level.
struct HighPassChain
{
    FirstOrderSection<double> first;
    Biquad<double> second;

    void clearHistory()
    {
        first.clearHistory();
        second.clearHistory();
    }

    double processSample (double x) { return second.processSample (first.processSample (x)); }
};
} // namespace

TEST (EqCoreTest, FreshCoreIsAtRestAndPassesAudioUnchanged)
{
    const EqCore<S_Sample> core;
    EXPECT_EQ (core.modelType, 0);
    EXPECT_EQ (core.sampleRate, 44100.0);
    EXPECT_FALSE (core.liveCore);
    EXPECT_FALSE (core.autoGainFromPrototypes);
    EXPECT_FALSE (core.autoGainDeferred);
    EXPECT_TRUE (core.hpOff);
    EXPECT_EQ (core.hpRampLength, 1600);
    EXPECT_EQ (core.hpRampPosition, 0);
    EXPECT_EQ (core.hpFirstOrder.b0, 1.0);
    EXPECT_TRUE (core.hpSecondOrder.isIdentity());
    ASSERT_EQ (core.bandFilters.numSections, 3);
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_TRUE (core.bandFilters[b].isIdentity());
        EXPECT_EQ (core.bandPrototypes[b].num0, 1.0);
        EXPECT_EQ (core.bandPrototypes[b].den1, 0.0);
    }
    EXPECT_TRUE (core.enabledBands.none());
    EXPECT_TRUE (core.processedBands.none());
    EXPECT_TRUE (core.boostBands.none());
    EXPECT_TRUE (core.identityBands.none());
    EXPECT_EQ (core.outputStage.model, 0);
    EXPECT_FALSE (core.eqSat);
    EXPECT_TRUE (core.responseTable.empty());
    EXPECT_FALSE (core.autoGainOn);
    EXPECT_EQ (core.autoGainFactor, 1.0);
    EXPECT_EQ (core.autoGainTarget, 1.0);
    EXPECT_EQ (core.autoGainRampLength, 0);
    EXPECT_TRUE (core.outputLevelEnvelope.isIdentity());
}

TEST (EqCoreTest, PrepareSetsFiftyMillisecondRampsAndTheStageRateFilters)
{
    EqCore<S_Sample> core;
    core.prepare (176400.0, 176400.0);

    EXPECT_EQ (core.sampleRate, 176400.0);
    EXPECT_EQ (core.hpRampLength, 8820);
    EXPECT_EQ (core.hpRampPosition, 0); // off
    EXPECT_EQ (core.autoGainRampLength, 8820);
    EXPECT_EQ (core.autoGainRampPosition, 8820); // no glide running
    EXPECT_EQ (core.responseTable.size(), 31);
    EXPECT_EQ (core.outputStage.funkyPreEmphasisGain, 2000.0);

    EXPECT_NEAR (core.satServoCoef.left(), 4.0 * pi / 176400.0, 1e-20);
    EXPECT_EQ (core.satServoCoef.left(), core.satServoCoef.right());
    EXPECT_NEAR (toDb (std::abs (transfer (core.satDcBlocker.getCoefficients(), 2.0 / 176400.0))),
                 toDb (std::sqrt (0.5)), 1e-6);

    // Level envelopes: Bessel lowpass at 4 / pi Hz, 3 / sqrt(13) there.
    EXPECT_NEAR (std::abs (transfer (core.outputLevelEnvelope.getCoefficients(), 4.0 / pi / 176400.0)),
                 3.0 / std::sqrt (13.0), 1e-6);
    EXPECT_EQ (core.eqSatLevelEnvelope.b0, core.outputLevelEnvelope.b0);

    // A Live core: bands at the host rate, output stage at the internal rate.
    EqCore<double> live;
    live.setHighPass (false, 0.001);
    live.prepare (44100.0, 176400.0);
    EXPECT_EQ (live.hpRampLength, 2205);
    EXPECT_EQ (live.hpRampPosition, 2205); // on
    EXPECT_EQ (live.outputStage.funkyPreEmphasisGain, 2000.0);
    EXPECT_NEAR (live.outputStage.mellowAlpha, 1.0 / 66.15, 1e-15);
}

TEST (EqCoreTest, HighPassIsAnEighteenDecibelButterworthAtItsFrequency)
{
    const double rate = 192000.0;
    EqCore<double> core;
    core.prepare (rate, rate);
    core.setHighPass (false, 100.0 / rate);
    EXPECT_FALSE (core.hpOff);

    // Third-order Butterworth: |H|^2 = w^6 / (1 + w^6) with w = f / 100 Hz.
    EXPECT_NEAR (highPassDb (core, 100.0 / rate), -3.0103, 1e-4);
    EXPECT_NEAR (highPassDb (core, 50.0 / rate), 10.0 * std::log10 (1.0 / 64.0 / (1.0 + 1.0 / 64.0)), 1e-3);
    EXPECT_NEAR (highPassDb (core, 50.0 / rate), -18.13, 0.005);
    EXPECT_NEAR (highPassDb (core, 10.0 / rate), -60.0, 1e-3);
    EXPECT_NEAR (highPassDb (core, 0.25), 0.0, 1e-6);

    // The same, measured with a sine through the running sections.
    HighPassChain chain{ core.hpFirstOrder, core.hpSecondOrder };
    EXPECT_NEAR (measuredSineGainDb (chain, 100.0 / rate, 40000), -3.0103, 1e-3);
    EXPECT_NEAR (measuredSineGainDb (chain, 50.0 / rate, 40000), -18.13, 0.005);

    // A direct core leaves its ramp to the processing.
    EXPECT_EQ (core.hpRampPosition, 0);
}

TEST (EqCoreTest, SwitchingTheHighPassKeepsOrRedesignsTheSameCoefficients)
{
    EqCore<S_Sample> core;
    core.prepare (96000.0, 96000.0);
    core.setHighPass (false, 80.0 / 96000.0);
    const BiquadCoefficients on = core.hpSecondOrder.getCoefficients();
    const FirstOrderCoefficients onFirst = core.hpFirstOrder.getCoefficients();

    core.setHighPass (true, 500.0 / 96000.0);
    EXPECT_TRUE (core.hpOff);
    EXPECT_EQ (core.hpSecondOrder.b0, on.b0); // kept so that the ramp fades the last design out
    EXPECT_EQ (core.hpFirstOrder.a1, onFirst.a1);

    core.setHighPass (false, 80.0 / 96000.0);
    EXPECT_EQ (core.hpSecondOrder.b1, on.b1);
    EXPECT_EQ (core.hpSecondOrder.a2, on.a2);
    EXPECT_EQ (core.hpFirstOrder.b0, onFirst.b0);

    // A Live core switches at once.
    core.liveCore = true;
    core.setHighPass (true, 0.01);
    EXPECT_EQ (core.hpRampPosition, 0);
    core.setHighPass (false, 0.01);
    EXPECT_EQ (core.hpRampPosition, core.hpRampLength);
}

TEST (EqCoreTest, HighPassAtOrAboveHalfTheRateOutputsSilence)
{
    for (double f : { 0.5, 0.6, 2.0 })
    {
        EqCore<double> core;
        core.setHighPass (false, f);
        double block[8] = { 1.0, -1.0, 0.5, 0.25, 1.0, 1.0, 1.0, 1.0 };
        core.hpFirstOrder.process (block, 8);
        core.hpSecondOrder.process (block, 8);
        for (double y : block)
            EXPECT_EQ (y, 0.0) << f;
    }
}

namespace
{
/** A core with every stage busy: British bands, high pass, an output stage
    flavour, the EQ saturation and auto gain. */
template <typename T>
void configureBusyCore (EqCore<T>& core, int outputModel, double rate)
{
    core.prepare (rate, rate);
    core.reset();
    core.modelType = EqModel::british;
    core.setAutoGainOn (true);
    core.designBand (0, BandShape::shelf, false, 120.0 / rate, fromDb (5.0));
    core.designBand (1, BandShape::midBell, false, 900.0 / rate, fromDb (-4.0));
    core.designBand (2, BandShape::bell, false, 7000.0 / rate, fromDb (8.0));
    core.setHighPass (false, 50.0 / rate);
    core.outputStage.model = outputModel;
    core.outputStage.drive = fromDb (9.0) * 1.995;
    core.eqSat = true;
}
} // namespace

TEST (EqCoreTest, AssignmentTakesTheConfigurationAndKeepsTheRunningState)
{
    EqCore<S_Sample> source, target;
    configureBusyCore (source, OutputStageModel::deep, 48000.0);
    source.liveCore = true;
    source.autoGainFactor = 0.7;
    target.prepare (48000.0, 48000.0);
    target.reset();
    target.outputStage.model = OutputStageModel::deep;
    target.eqSat = true;
    target.designBand (2, BandShape::bell, false, 0.1, 4.0);
    runInChunks (noisePairs (2000, 1, 0.8), fixedChunks (32),
                 [&] (SampleBlock<S_Sample>& b) { target.processFull (b); });

    const auto bandHistory = target.bandFilters[2].y1;
    const auto deepGain = target.outputStage.deepLowGain;
    const auto servo = target.satServoState;
    const auto envelope = target.eqSatLevelEnvelope.y1;
    const int rampPosition = target.hpRampPosition;

    kestrune::test::ScopedAllocationCount allocations;
    target = source;
    EXPECT_EQ (allocations.count(), 0);

    // Configuration.
    EXPECT_EQ (target.modelType, EqModel::british);
    EXPECT_TRUE (target.liveCore);
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ (target.bandFilters[b].getCoefficients().b1, source.bandFilters[b].getCoefficients().b1) << b;
        EXPECT_EQ (target.bandPrototypes[b].num1, source.bandPrototypes[b].num1) << b;
        EXPECT_EQ (target.scope.getBandValues (b).gain, source.scope.getBandValues (b).gain) << b;
    }
    EXPECT_EQ (target.enabledBands, source.enabledBands);
    EXPECT_EQ (target.boostBands, source.boostBands);
    EXPECT_FALSE (target.hpOff);
    EXPECT_EQ (target.hpSecondOrder.a1, source.hpSecondOrder.a1);
    EXPECT_EQ (target.outputStage.drive, source.outputStage.drive);
    EXPECT_EQ (target.autoGainOn, true);
    EXPECT_EQ (target.autoGainFactor, 0.7);

    // Running state.
    EXPECT_EQ (target.bandFilters[2].y1.left(), bandHistory.left());
    EXPECT_EQ (target.outputStage.deepLowGain.left(), deepGain.left());
    EXPECT_EQ (target.satServoState.right(), servo.right());
    EXPECT_EQ (target.eqSatLevelEnvelope.y1.left(), envelope.left());
    EXPECT_EQ (target.hpRampPosition, rampPosition); // same length: the ramp goes on
}

TEST (EqCoreTest, AssignmentRestartsTheHighPassRampOnlyForANewLength)
{
    for (bool off : { true, false })
    {
        EqCore<double> source, target;
        source.prepare (96000.0, 96000.0); // ramp 4800
        source.setHighPass (off, 0.001);
        target.prepare (44100.0, 44100.0); // ramp 2205
        target.hpRampPosition = 1000;
        target = source;
        EXPECT_EQ (target.hpRampLength, 4800);
        EXPECT_EQ (target.hpRampPosition, off ? 0 : 4800) << off;

        target.hpRampPosition = 1000;
        target = source;
        EXPECT_EQ (target.hpRampPosition, 1000) << off;
    }
}

TEST (EqCoreTest, CoreTakingAnothersConfigurationAndStateContinuesItExactly)
{
    // Every flavour, mid-way through the high-pass ramp and an auto-gain glide:
    // the copy must carry every state the processing reads.
    for (int model = OutputStageModel::linear; model <= OutputStageModel::funky; ++model)
    {
        EqCore<S_Sample> original, copy;
        configureBusyCore (original, model, 44100.0);
        copy.prepare (48000.0, 96000.0); // another rate: the assignment takes it all

        const auto x = noisePairs (3000, 7, 0.8);
        const auto run = [] (EqCore<S_Sample>& core, const std::vector<S_Sample>& in)
        { return runInChunks (in, everyChunkLength(), [&] (SampleBlock<S_Sample>& b) { core.processFull (b); }); };
        run (original, std::vector<S_Sample> (x.begin(), x.begin() + 2000));
        original.setHighPass (true, 50.0 / 44100.0);
        original.designBand (1, BandShape::midBell, false, 900.0 / 44100.0, fromDb (3.0));
        run (original, std::vector<S_Sample> (x.begin() + 2000, x.begin() + 2100));
        ASSERT_GT (original.hpRampPosition, 0);
        ASSERT_LT (original.autoGainRampPosition, original.autoGainRampLength);

        copy = original;
        copy.copyRunningState (original);
        const std::vector<S_Sample> rest (x.begin() + 2100, x.end());
        const auto expected = run (original, rest);
        const auto actual = run (copy, rest);
        for (size_t n = 0; n < rest.size(); ++n)
            ASSERT_TRUE (actual[n].left() == expected[n].left() && actual[n].right() == expected[n].right())
                << "model " << model << ", sample " << n;
    }
}
