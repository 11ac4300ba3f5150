/*
 * Pins down EqCore's default state, its preparation, its high pass and its assignment, reading and
 * writing the inner state through EqProbe. Frequencies are passed to the core as fractions of the
 * processing rate, so a test divides hertz by the rate it gave to prepare. The high-pass tests
 * compare the designed sections with the Butterworth formula. The assignment tests treat a core as
 * two halves, configuration and running state: operator= moves the first, copyRunningState the
 * second, and only both together make a copy that continues the original sample for sample.
 */
#include "engine/EqCore.h"
#include "engine/S_Sample.h"
#include "support/EqProbe.h"

#include "AllocationCounter.h"
#include "ChunkRunner.h"
#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// The two sections run in series, so their complex responses multiply before the magnitude is
// taken. f is a fraction of the sampling rate: 100 Hz at 192 kHz is 100 / 192000.
template <typename T>
double highPassDb (const EqCore<T>& core, double f)
{
    return toDb (std::abs (transfer (EqProbe::hpFirstOrder (core).getCoefficients(), f) *
                           transfer (EqProbe::hpSecondOrder (core).getCoefficients(), f)));
}

// Runs a sine through both high-pass sections and measures the output level.
struct HighPassChain
{
    // Held by value, so running a sine through the chain changes these copies' histories and
    // leaves the core's own sections at rest.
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
    EXPECT_EQ (EqProbe::modelType (core), 0);
    EXPECT_EQ (EqProbe::sampleRate (core), 44100.0);
    EXPECT_FALSE (EqProbe::liveCore (core));
    EXPECT_FALSE (EqProbe::autoGainFromPrototypes (core));
    EXPECT_FALSE (EqProbe::autoGainDeferred (core));
    EXPECT_TRUE (EqProbe::hpOff (core));
    // A default that does not follow the rate: 50 ms at the core's initial 44100 Hz would be 2205
    // samples, which only prepare sets.
    EXPECT_EQ (EqProbe::hpRampLength (core), 1600);
    EXPECT_EQ (EqProbe::hpRampPosition (core), 0);
    EXPECT_EQ (EqProbe::hpFirstOrder (core).b0, 1.0);
    EXPECT_TRUE (EqProbe::hpSecondOrder (core).isIdentity());
    ASSERT_EQ (EqProbe::bandFilters (core).numSections, 3);
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_TRUE (EqProbe::bandFilters (core)[b].isIdentity());
        EXPECT_EQ (EqProbe::bandPrototypes (core)[b].num0, 1.0);
        EXPECT_EQ (EqProbe::bandPrototypes (core)[b].den1, 0.0);
    }
    EXPECT_TRUE (EqProbe::enabledBands (core).none());
    EXPECT_TRUE (EqProbe::processedBands (core).none());
    EXPECT_TRUE (EqProbe::boostBands (core).none());
    // Empty although each filter above is an identity, so membership is not simply read off the
    // coefficients.
    EXPECT_TRUE (EqProbe::identityBands (core).none());
    EXPECT_EQ (EqProbe::outputStage (core).model, 0);
    EXPECT_FALSE (EqProbe::eqSat (core));
    EXPECT_TRUE (EqProbe::responseTable (core).empty());
    EXPECT_FALSE (EqProbe::autoGainOn (core));
    EXPECT_EQ (EqProbe::autoGainFactor (core), 1.0);
    EXPECT_EQ (EqProbe::autoGainTarget (core), 1.0);
    EXPECT_EQ (EqProbe::autoGainRampLength (core), 0);
    EXPECT_TRUE (EqProbe::outputLevelEnvelope (core).isIdentity());
}

TEST (EqCoreTest, PrepareSetsFiftyMillisecondRampsAndTheStageRateFilters)
{
    EqCore<S_Sample> core;
    core.prepare (176400.0, 176400.0);

    EXPECT_EQ (EqProbe::sampleRate (core), 176400.0);
    // 0.05 s x 176400 Hz = 8820 samples.
    EXPECT_EQ (EqProbe::hpRampLength (core), 8820);
    EXPECT_EQ (EqProbe::hpRampPosition (core), 0); // off
    EXPECT_EQ (EqProbe::autoGainRampLength (core), 8820);
    EXPECT_EQ (EqProbe::autoGainRampPosition (core), 8820); // no glide running
    // The table is empty in a fresh core, so prepare is what fills it.
    EXPECT_EQ (EqProbe::responseTable (core).size(), 31);
    EXPECT_EQ (EqProbe::outputStage (core).funkyPreEmphasisGain, 2000.0);

    // 4 pi / rate is 2 pi x 2 Hz / rate, the same 2 Hz as the DC blocker's corner below. The value
    // is about 7.1e-5, where neighbouring doubles lie about 1.4e-20 apart, so this tolerance
    // accepts only the identical number.
    EXPECT_NEAR (EqProbe::satServoCoef (core).left(), 4.0 * pi / 176400.0, 1e-20);
    EXPECT_EQ (EqProbe::satServoCoef (core).left(), EqProbe::satServoCoef (core).right());
    // Half power, about -3.01 dB, at 2 Hz.
    EXPECT_NEAR (toDb (std::abs (transfer (EqProbe::satDcBlocker (core).getCoefficients(), 2.0 / 176400.0))),
                 toDb (std::sqrt (0.5)), 1e-6);

    // Level envelopes: Bessel lowpass at 4 / pi Hz, 3 / sqrt(13) there.
    EXPECT_NEAR (std::abs (transfer (EqProbe::outputLevelEnvelope (core).getCoefficients(), 4.0 / pi / 176400.0)),
                 3.0 / std::sqrt (13.0), 1e-6);
    EXPECT_EQ (EqProbe::eqSatLevelEnvelope (core).b0, EqProbe::outputLevelEnvelope (core).b0);

    // A Live core: bands at the host rate, output stage at the internal rate.
    EqCore<double> live;
    // Switched on before prepare, so that prepare has to place the ramp by the on/off state: at 0
    // for the core above, at the full new length here.
    live.setHighPass (false, 0.001);
    live.prepare (44100.0, 176400.0);
    EXPECT_EQ (EqProbe::hpRampLength (live), 2205);
    EXPECT_EQ (EqProbe::hpRampPosition (live), 2205); // on
    // The same 2000 as for the core above, whose host rate was 176400: the value follows the
    // second argument of prepare, not the first.
    EXPECT_EQ (EqProbe::outputStage (live).funkyPreEmphasisGain, 2000.0);
    // 66.15 is 0.000375 x 176400. Taking the host rate by mistake would give 16.5375.
    EXPECT_NEAR (EqProbe::outputStage (live).mellowAlpha, 1.0 / 66.15, 1e-15);
}

TEST (EqCoreTest, HighPassIsAnEighteenDecibelButterworthAtItsFrequency)
{
    const double rate = 192000.0;
    EqCore<double> core;
    core.prepare (rate, rate);
    core.setHighPass (false, 100.0 / rate);
    EXPECT_FALSE (EqProbe::hpOff (core));

    // Third-order Butterworth: |H|^2 = w^6 / (1 + w^6) with w = f / 100 Hz.
    EXPECT_NEAR (highPassDb (core, 100.0 / rate), -3.0103, 1e-4);
    // At half the corner frequency w^6 = 1/64, so |H|^2 = (1/64) / (65/64) = 1/65, which is the
    // -18.13 dB checked next.
    EXPECT_NEAR (highPassDb (core, 50.0 / rate), 10.0 * std::log10 (1.0 / 64.0 / (1.0 + 1.0 / 64.0)), 1e-3);
    EXPECT_NEAR (highPassDb (core, 50.0 / rate), -18.13, 0.005);
    // w = 0.1 gives w^6 = 1e-6, and the 1 in the denominator hardly counts: -60 dB, 18 dB per
    // octave being 60 dB per decade.
    EXPECT_NEAR (highPassDb (core, 10.0 / rate), -60.0, 1e-3);
    EXPECT_NEAR (highPassDb (core, 0.25), 0.0, 1e-6);

    // The same, measured with a sine through the running sections.
    HighPassChain chain{ EqProbe::hpFirstOrder (core), EqProbe::hpSecondOrder (core) };
    EXPECT_NEAR (measuredSineGainDb (chain, 100.0 / rate, 40000), -3.0103, 1e-3);
    EXPECT_NEAR (measuredSineGainDb (chain, 50.0 / rate, 40000), -18.13, 0.005);

    // A direct core leaves its ramp to the processing.
    EXPECT_EQ (EqProbe::hpRampPosition (core), 0);
}

TEST (EqCoreTest, SwitchingTheHighPassKeepsOrRedesignsTheSameCoefficients)
{
    EqCore<S_Sample> core;
    core.prepare (96000.0, 96000.0);
    core.setHighPass (false, 80.0 / 96000.0);
    // Copies, taken now because the calls below act on the sections these values come from.
    const BiquadCoefficients on = EqProbe::hpSecondOrder (core).getCoefficients();
    const FirstOrderCoefficients onFirst = EqProbe::hpFirstOrder (core).getCoefficients();

    // The frequency differs on purpose: a switch-off that redesigned the sections for 500 Hz would
    // change the filter while it is still fading out.
    core.setHighPass (true, 500.0 / 96000.0);
    EXPECT_TRUE (EqProbe::hpOff (core));
    EXPECT_EQ (EqProbe::hpSecondOrder (core).b0, on.b0); // kept so that the ramp fades the last design out
    EXPECT_EQ (EqProbe::hpFirstOrder (core).a1, onFirst.a1);

    // Exact equality holds because the same frequency goes through the same design again; nothing
    // of the 500 Hz passed while off may remain.
    core.setHighPass (false, 80.0 / 96000.0);
    EXPECT_EQ (EqProbe::hpSecondOrder (core).b1, on.b1);
    EXPECT_EQ (EqProbe::hpSecondOrder (core).a2, on.a2);
    EXPECT_EQ (EqProbe::hpFirstOrder (core).b0, onFirst.b0);

    // A Live core switches at once.
    EqProbe::liveCore (core) = true;
    // Each switch lands on an end of the ramp without a sample being processed, unlike the direct
    // core in the test above, whose position stays at 0 after switching on.
    core.setHighPass (true, 0.01);
    EXPECT_EQ (EqProbe::hpRampPosition (core), 0);
    core.setHighPass (false, 0.01);
    EXPECT_EQ (EqProbe::hpRampPosition (core), EqProbe::hpRampLength (core));
}

TEST (EqCoreTest, HighPassAtOrAboveHalfTheRateOutputsSilence)
{
    // Exactly half the rate, just above it, and beyond the rate itself, where a tangent prewarp
    // would be infinite or come out with a misleading value.
    for (double f : { 0.5, 0.6, 2.0 })
    {
        // No prepare is needed, since the frequency is already relative to the rate.
        EqCore<double> core;
        core.setHighPass (false, f);
        double block[8] = { 1.0, -1.0, 0.5, 0.25, 1.0, 1.0, 1.0, 1.0 };
        // Both sections run in place on the same block, in the order the signal takes. The output
        // must be zero from the first sample, not merely decay to it.
        EqProbe::hpFirstOrder (core).process (block, 8);
        EqProbe::hpSecondOrder (core).process (block, 8);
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
    // Written straight into the core, which designs nothing, so it has to come before the
    // designBand calls that shape the bands by the model.
    EqProbe::modelType (core) = EqModel::british;
    core.setAutoGainOn (true);
    // Two boosts and a cut, so that the boost set differs from the enabled set and a mix-up
    // between them shows.
    core.designBand (0, BandShape::shelf, false, 120.0 / rate, fromDb (5.0));
    core.designBand (1, BandShape::midBell, false, 900.0 / rate, fromDb (-4.0));
    core.designBand (2, BandShape::bell, false, 7000.0 / rate, fromDb (8.0));
    core.setHighPass (false, 50.0 / rate);
    EqProbe::outputStage (core).model = outputModel;
    EqProbe::outputStage (core).drive = fromDb (9.0) * 1.995;
    EqProbe::eqSat (core) = true;
}
} // namespace

TEST (EqCoreTest, AssignmentTakesTheConfigurationAndKeepsTheRunningState)
{
    EqCore<S_Sample> source, target;
    configureBusyCore (source, OutputStageModel::deep, 48000.0);
    EqProbe::liveCore (source) = true;
    // A marker no design here is expected to produce; finding 0.7 in the target later shows that
    // the factor was copied.
    EqProbe::autoGainFactor (source) = 0.7;
    target.prepare (48000.0, 48000.0);
    target.reset();
    // The target runs the same flavour and the EQ saturation before the assignment, so that the
    // histories compared below have been worked on rather than left at their initial values.
    EqProbe::outputStage (target).model = OutputStageModel::deep;
    EqProbe::eqSat (target) = true;
    target.designBand (2, BandShape::bell, false, 0.1, 4.0);
    runInChunks (noisePairs (2000, 1, 0.8), fixedChunks (32),
                 [&] (SampleBlock<S_Sample>& b) { target.processFull (b); });

    // Snapshots of the target's own state. They must be taken before the assignment, which has to
    // replace the coefficients around them and leave these values alone.
    const auto bandHistory = EqProbe::bandFilters (target)[2].y1;
    const auto deepGain = EqProbe::outputStage (target).deepLowGain;
    const auto servo = EqProbe::satServoState (target);
    const auto envelope = EqProbe::eqSatLevelEnvelope (target).y1;
    const int rampPosition = EqProbe::hpRampPosition (target);

    // Starts counting just before the assignment, and the count is read right after it, so the
    // allocations of the setup do not enter.
    kestrune::test::ScopedAllocationCount allocations;
    target = source;
    EXPECT_EQ (allocations.count(), 0);

    // Configuration.
    EXPECT_EQ (EqProbe::modelType (target), EqModel::british);
    EXPECT_TRUE (EqProbe::liveCore (target));
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ (EqProbe::bandFilters (target)[b].getCoefficients().b1,
                   EqProbe::bandFilters (source)[b].getCoefficients().b1)
            << b;
        EXPECT_EQ (EqProbe::bandPrototypes (target)[b].num1, EqProbe::bandPrototypes (source)[b].num1) << b;
        EXPECT_EQ (EqProbe::scope (target).getBandValues (b).gain, EqProbe::scope (source).getBandValues (b).gain) << b;
    }
    EXPECT_EQ (EqProbe::enabledBands (target), EqProbe::enabledBands (source));
    EXPECT_EQ (EqProbe::boostBands (target), EqProbe::boostBands (source));
    EXPECT_FALSE (EqProbe::hpOff (target));
    EXPECT_EQ (EqProbe::hpSecondOrder (target).a1, EqProbe::hpSecondOrder (source).a1);
    EXPECT_EQ (EqProbe::outputStage (target).drive, EqProbe::outputStage (source).drive);
    EXPECT_EQ (EqProbe::autoGainOn (target), true);
    EXPECT_EQ (EqProbe::autoGainFactor (target), 0.7);

    // Running state.
    EXPECT_EQ (EqProbe::bandFilters (target)[2].y1.left(), bandHistory.left());
    EXPECT_EQ (EqProbe::outputStage (target).deepLowGain.left(), deepGain.left());
    EXPECT_EQ (EqProbe::satServoState (target).right(), servo.right());
    EXPECT_EQ (EqProbe::eqSatLevelEnvelope (target).y1.left(), envelope.left());
    EXPECT_EQ (EqProbe::hpRampPosition (target), rampPosition); // same length: the ramp goes on
}

TEST (EqCoreTest, AssignmentRestartsTheHighPassRampOnlyForANewLength)
{
    // Both switch states are needed because the restart position depends on them.
    for (bool off : { true, false })
    {
        EqCore<double> source, target;
        source.prepare (96000.0, 96000.0); // ramp 4800
        source.setHighPass (off, 0.001);
        target.prepare (44100.0, 44100.0); // ramp 2205
        // A position between the two ends, so that a restart and a kept position can be told
        // apart.
        EqProbe::hpRampPosition (target) = 1000;
        target = source;
        EXPECT_EQ (EqProbe::hpRampLength (target), 4800);
        // A position of 1000 out of 2205 means nothing on a ramp of 4800, so the ramp goes
        // straight to the end that matches the switch.
        EXPECT_EQ (EqProbe::hpRampPosition (target), off ? 0 : 4800) << off;

        // Now both lengths are 4800, and the position must survive even though it matches neither
        // end.
        EqProbe::hpRampPosition (target) = 1000;
        target = source;
        EXPECT_EQ (EqProbe::hpRampPosition (target), 1000) << off;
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
        // Its ramps are 2400 samples long against 2205 in the original, so a length left behind
        // would change the output.
        copy.prepare (48000.0, 96000.0); // another rate: the assignment takes it all

        const auto x = noisePairs (3000, 7, 0.8);
        const auto run = [] (EqCore<S_Sample>& core, const std::vector<S_Sample>& in)
        { return runInChunks (in, everyChunkLength(), [&] (SampleBlock<S_Sample>& b) { core.processFull (b); }); };
        run (original, std::vector<S_Sample> (x.begin(), x.begin() + 2000));
        // Both changes start fades of 2205 samples at 44.1 kHz. Only 100 samples follow, so the
        // copy is made while they are still running, which the two assertions confirm.
        original.setHighPass (true, 50.0 / 44100.0);
        original.designBand (1, BandShape::midBell, false, 900.0 / 44100.0, fromDb (3.0));
        run (original, std::vector<S_Sample> (x.begin() + 2000, x.begin() + 2100));
        ASSERT_GT (EqProbe::hpRampPosition (original), 0);
        ASSERT_LT (EqProbe::autoGainRampPosition (original), EqProbe::autoGainRampLength (original));

        // The order matters: the assignment brings lengths and coefficients but keeps the copy's
        // own histories, which the second call then replaces. Either call alone would let the
        // outputs drift apart.
        copy = original;
        copy.copyRunningState (original);
        const std::vector<S_Sample> rest (x.begin() + 2100, x.end());
        // The original runs on only after the copy was taken, so both start this stretch from the
        // same state and must agree bit for bit.
        const auto expected = run (original, rest);
        const auto actual = run (copy, rest);
        for (size_t n = 0; n < rest.size(); ++n)
            ASSERT_TRUE (actual[n].left() == expected[n].left() && actual[n].right() == expected[n].right())
                << "model " << model << ", sample " << n;
    }
}
} // namespace kestrune
