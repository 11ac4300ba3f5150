/*
 * Runs an EqCore over known signals and compares its output and inner state, read through EqProbe,
 * with results worked out separately: the same sections run one after another, a closed formula,
 * or a mono core. Whole signals go through processFull or processEco in chunks, while processBands
 * and softClip are also called directly to isolate one stage. Since reset completes the ramps, a
 * test that wants to see a ramp sets its position, the switch or the gain factor after reset.
 * Comparisons are exact where the core does the same arithmetic, and have a tolerance where a
 * formula gets there another way.
 */
#include "engine/EqCore.h"
#include "engine/S_Sample.h"
#include "engine/Saturation.h"
#include "engine/SimdKernels.h"
#include "support/EqProbe.h"

#include "ChunkRunner.h"
#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// The fixed seed makes each call return the same sequence, so noise (20) equals the start of noise
// (200). The unsigned state wraps on overflow; its bits above the lowest 8, divided by 2^24, give
// a value from 0 up to but not including 1, which is then spread over -amplitude to amplitude.
std::vector<double> noise (int length, double amplitude = 1.0)
{
    std::vector<double> x ((size_t) length);
    unsigned state = 12345u;
    for (auto& sample : x)
    {
        state = state * 1664525u + 1013904223u;
        sample = amplitude * ((double) (state >> 8) / (double) (1u << 24) * 2.0 - 1.0);
    }
    return x;
}

// The core is taken by reference and keeps its histories and ramps, so a second call continues
// where the first one ended.
std::vector<double> runCore (EqCore<double>& core, const std::vector<double>& x, int chunk = 32)
{
    return runInChunks (x, fixedChunks (chunk), [&] (SampleBlock<double>& block) { core.processFull (block); });
}

// The same sections run on their own, in the given order, from cleared histories.
std::vector<double> runSections (std::vector<Biquad<double>> sections, std::vector<double> x)
{
    for (auto& section : sections)
        section.process (x.data(), (int) x.size());
    return x;
}

// The samples have to fit the block's own array, since std::copy does not check its target. The
// tests here pass at most 32.
SampleBlock<double> blockOf (const std::vector<double>& x)
{
    SampleBlock<double> block;
    block.numSamples = (int) x.size();
    std::copy (x.begin(), x.end(), block.samples);
    return block;
}

std::vector<double> samplesOf (const SampleBlock<double>& block)
{
    return { block.samples, block.samples + block.numSamples };
}
} // namespace

TEST (EqCoreProcessingTest, BandsRunLowMidHighAndBypassedBandsCostNothing)
{
    EqCore<double> core;
    core.prepare (44100.0, 44100.0);
    core.reset();
    const auto x = noise (200);

    // All bands bypassed: unchanged, and no boost part even with the EQ saturation on.
    EqProbe::eqSat (core) = true;
    for (int b = 0; b < 3; ++b)
        core.designBand (b, BandShape::bell, true, 0.01, 4.0);
    SampleBlock<double> block = blockOf (std::vector<double> (x.begin(), x.begin() + 32)), boost;
    // Starts as true, so the check below passes only if processBands itself writes false. The
    // other tests likewise start from the opposite of what they expect.
    bool hasBoostPart = true;
    core.processBands (block, boost, hasBoostPart);
    EXPECT_FALSE (hasBoostPart);
    EXPECT_EQ (samplesOf (block), std::vector<double> (x.begin(), x.begin() + 32));

    // Without the EQ saturation: low, mid, high in that order.
    EqProbe::eqSat (core) = false;
    core.designBand (0, BandShape::shelf, false, 100.0 / 44100.0, 2.0);
    core.designBand (1, BandShape::midBell, false, 1000.0 / 44100.0, 0.6);
    core.designBand (2, BandShape::shelf, false, 8000.0 / 44100.0, 1.4);
    const auto expected = runSections (
        { EqProbe::bandFilters (core)[0], EqProbe::bandFilters (core)[1], EqProbe::bandFilters (core)[2] }, x);
    // Chunks of 7 do not divide the 200 samples evenly, so the histories have to carry over chunk
    // borders and a shorter last chunk. Exact equality also pins the order, as another order would
    // round differently.
    EXPECT_EQ (runCore (core, x, 7), expected);
}

TEST (EqCoreProcessingTest, EqSaturationSplitsOffWhatTheBoostingBandsAdd)
{
    const auto x = noise (32, 0.5);
    struct Case
    {
        double lowGain, midGain;
    };
    // The first case has the boost in the low band, the second in the mid band. In the second the
    // boosting band has to run ahead of a lower-numbered one, which a plain low to high order
    // would not give.
    for (const Case c : { Case{ 2.0, 0.5 }, Case{ 0.5, 2.0 } })
    {
        EqCore<double> core;
        core.prepare (44100.0, 44100.0);
        EqProbe::eqSat (core) = true;
        core.designBand (0, BandShape::bell, false, 300.0 / 44100.0, c.lowGain);
        core.designBand (1, BandShape::midBell, false, 3000.0 / 44100.0, c.midGain);
        const Biquad<double> boosting =
            c.lowGain > 1.0 ? EqProbe::bandFilters (core)[0] : EqProbe::bandFilters (core)[1];
        const Biquad<double> cutting =
            c.lowGain > 1.0 ? EqProbe::bandFilters (core)[1] : EqProbe::bandFilters (core)[0];

        SampleBlock<double> block = blockOf (x), boost;
        bool hasBoostPart = false;
        core.processBands (block, boost, hasBoostPart);

        // The boosting band runs first; the boost part is its output minus the input.
        const auto boosted = runSections ({ boosting }, x);
        ASSERT_TRUE (hasBoostPart);
        ASSERT_EQ (boost.numSamples, 32);
        // The boost part is taken before the cutting band runs. The block itself still contains
        // it: its samples are the full output of both bands.
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (boost.samples[i], boosted[(size_t) i] - x[(size_t) i]) << i;
        EXPECT_EQ (samplesOf (block), runSections ({ boosting, cutting }, x));
    }

    // The only processed band cutting: no boost part, the ordinary order.
    EqCore<double> core;
    core.prepare (44100.0, 44100.0);
    EqProbe::eqSat (core) = true;
    core.designBand (1, BandShape::midBell, false, 3000.0 / 44100.0, 0.5);
    SampleBlock<double> block = blockOf (x), boost;
    bool hasBoostPart = true;
    core.processBands (block, boost, hasBoostPart);
    EXPECT_FALSE (hasBoostPart);
    EXPECT_EQ (samplesOf (block), runSections ({ EqProbe::bandFilters (core)[1] }, x));
}

TEST (EqCoreProcessingTest, IdentityBandsAreNotComputedButFollowTheSignal)
{
    EqCore<double> core;
    core.prepare (44100.0, 44100.0);
    core.designBand (2, BandShape::shelf, false, 0.4, 2.0); // a high shelf from 0.39 on: the pass-through
    ASSERT_TRUE (EqProbe::identityBands (core).test (2));
    // The band counts as a boost because of its gain of 2, although it passes the signal through.
    // The loop therefore also takes it through the path that splits off a boost part.
    ASSERT_TRUE (EqProbe::boostBands (core).test (2));

    for (bool eqSat : { false, true })
    {
        EqProbe::eqSat (core) = eqSat;
        const auto x = noise (20);
        EXPECT_EQ (runCore (core, x), x);
        // A pass-through has output equal to input, so its histories have to end as the last two
        // samples, x[19] and then x[18]. With stale histories, a later change to a real filter
        // would start with a jump.
        EXPECT_EQ (EqProbe::bandFilters (core)[2].x1, x[19]);
        EXPECT_EQ (EqProbe::bandFilters (core)[2].y1, x[19]);
        EXPECT_EQ (EqProbe::bandFilters (core)[2].x2, x[18]);
        EXPECT_EQ (EqProbe::bandFilters (core)[2].y2, x[18]);
    }
}

TEST (EqCoreProcessingTest, HighPassSwitchesWithALinearRampAndPassesFullyWhenOn)
{
    const double rate = 176400.0;
    EqCore<double> core;
    // The first argument is the bypass flag, so false switches the filter on. This happens before
    // reset, which then leaves the ramp at its full length; switched on after reset, the filter
    // would have to fade in from 0.
    core.setHighPass (false, 100.0 / rate);
    core.prepare (rate, rate);
    core.reset();
    // 50 ms at 176400 Hz: 0.05 x 176400 = 8820 samples.
    ASSERT_EQ (EqProbe::hpRampPosition (core), 8820);

    // On with the ramp complete: the filtered signal, no dry share.
    const FirstOrderSection<double> first = EqProbe::hpFirstOrder (core);
    const Biquad<double> second = EqProbe::hpSecondOrder (core);
    const auto x = noise (64);
    auto filtered = x;
    FirstOrderSection<double> firstCopy = first;
    Biquad<double> secondCopy = second;
    firstCopy.process (filtered.data(), 64);
    secondCopy.process (filtered.data(), 64);
    EXPECT_EQ (runCore (core, x), filtered);

    // Switched off with the ramp at 30 of 8820: the filtered share falls by
    // 1/8820 per sample to 0, then the block passes and the filter stands still.
    core.reset();
    // Set after reset, which would move the ramp back to its end. The first sample still has the
    // share 30 / 8820, sample 29 has 1 / 8820, and samples 30 and 31 are dry, so this one chunk
    // contains both the fall and its end.
    EqProbe::hpRampPosition (core) = 30;
    core.setHighPass (true, 100.0 / rate);
    const auto y = runCore (core, std::vector<double> (x.begin(), x.begin() + 32));
    for (int n = 0; n < 32; ++n)
    {
        const double k = std::max (30 - n, 0) / 8820.0;
        EXPECT_NEAR (y[(size_t) n], k * filtered[(size_t) n] + (1.0 - k) * x[(size_t) n], 1e-15) << n;
    }
    EXPECT_EQ (EqProbe::hpRampPosition (core), 0);
    // With the ramp at 0 and the filter off, the sections are not run at all, so this history
    // value has to survive 64 more samples unchanged.
    const double held = EqProbe::hpSecondOrder (core).y1;
    EXPECT_EQ (runCore (core, x), x);
    EXPECT_EQ (EqProbe::hpSecondOrder (core).y1, held);

    // Switched on again during a ramp, it turns round from where it stands.
    EqProbe::hpRampPosition (core) = 10;
    core.setHighPass (false, 100.0 / rate);
    // The position moves by one per sample whatever the input is: 10 + 5 = 15. Silence is enough
    // here.
    runCore (core, std::vector<double> (5, 0.0));
    EXPECT_EQ (EqProbe::hpRampPosition (core), 15);
}

TEST (EqCoreProcessingTest, AutoGainGlidesOverFiftyMillisecondsOnADirectCore)
{
    EqCore<double> core;
    core.prepare (44100.0, 44100.0);
    core.reset();
    ASSERT_EQ (EqProbe::autoGainRampLength (core), 2205); // 68 chunks and 29 samples
    EqProbe::autoGainOn (core) = true;
    // Written after reset, which would otherwise take 0.5 as both start and target and leave
    // nothing to glide. The ramp so begins at the gain 1 and heads for 0.5.
    EqProbe::autoGainFactor (core) = 0.5;

    // With an input of ones, the output is the gain itself, sample by sample.
    const std::vector<double> ones (2400, 1.0);
    auto y = runCore (core, ones);
    for (int n = 0; n < 2205; ++n)
        ASSERT_NEAR (y[(size_t) n], 1.0 - 0.5 * n / 2205.0, 1e-15) << n;
    // From sample 2205 on the gain has to be the factor itself and not the end of a sum of small
    // steps, hence the exact comparison.
    for (size_t n = 2205; n < y.size(); ++n)
        ASSERT_EQ (y[n], 0.5) << n;

    // Switched off: the factor becomes 1 and the gain glides from 0.5 back up.
    EqProbe::autoGainOn (core) = false;
    y = runCore (core, ones);
    EXPECT_EQ (EqProbe::autoGainFactor (core), 1.0);
    for (int n = 0; n < 2205; ++n)
        ASSERT_NEAR (y[(size_t) n], 0.5 + 0.5 * n / 2205.0, 1e-15) << n;
    for (size_t n = 2205; n < y.size(); ++n)
        ASSERT_EQ (y[n], 1.0) << n;

    // A Live core applies its factor at once, and stops when switched off.
    EqCore<double> live;
    EqProbe::liveCore (live) = true;
    live.prepare (44100.0, 44100.0);
    EqProbe::autoGainOn (live) = true;
    EqProbe::autoGainFactor (live) = 0.5;
    EXPECT_EQ (runCore (live, std::vector<double> (3, 1.0)), std::vector<double> (3, 0.5));
    EqProbe::autoGainOn (live) = false;
    EXPECT_EQ (runCore (live, std::vector<double> (3, 1.0)), std::vector<double> (3, 1.0));
}

TEST (EqCoreProcessingTest, SoftClipExchangesTheBoostPartForItsShapedForm)
{
    // Unprepared: no servo and no DC blocker, so the result is P(u) / g exactly.
    EqCore<double> core;
    EqProbe::outputStage (core).drive = 1.0;
    // The scale is drive / 10^(50/20), here 1 / 316.228 = 0.0031623. The sample 50 becomes u =
    // 0.158, while 1e6 becomes 3162, outside the polynomial's range, so u is held at
    // softClipHighest.
    const double g = 1.0 / (std::pow (10.0, 50.0 / 20.0) / 1.0);

    // The boost part is a copy of the whole block. Taking it out leaves nothing, and what comes
    // back is its shaped form alone.
    SampleBlock<double> block = blockOf ({ 1e6, -1e6, 0.0, 50.0 }), boost = block;
    core.softClip (block, boost, true);
    EXPECT_NEAR (block.samples[0], softClipPolynomial (softClipHighest) / g, 1e-9);
    EXPECT_NEAR (block.samples[1], softClipPolynomial (softClipLowest) / g, 1e-9);
    EXPECT_EQ (block.samples[2], 0.0);
    EXPECT_NEAR (block.samples[3], softClipPolynomial (50.0 * g) / g, 1e-12);

    // Without a boost part nothing moves, not even the level envelope.
    core.prepare (44100.0, 44100.0);
    core.reset();
    block = blockOf (noise (32));
    const auto before = samplesOf (block);
    // The boost block still holds samples from the call above; the false flag alone has to keep
    // them out.
    core.softClip (block, boost, false);
    EXPECT_EQ (samplesOf (block), before);
    EXPECT_EQ (EqProbe::eqSatLevelEnvelope (core).y1, 0.0);

    // A boost part of 0 changes nothing.
    SampleBlock<double> zero = blockOf (std::vector<double> (32, 0.0));
    // Here the flag is true and the shaping does run, but a boost of 0 maps to 0, and the servo
    // and DC blocker, at rest since reset, add nothing.
    core.softClip (block, zero, true);
    EXPECT_EQ (samplesOf (block), before);
}

TEST (EqCoreProcessingTest, EqSaturationFollowsTheDriveAlsoWithALinearOutputStage)
{
    // A +12 dB bell at 2205 Hz (20 samples a period) on a unit tone there: the
    // boost part has amplitude 3, u = 3 g with g = drive / 10^(50/20), and the
    // polynomial's square term gives P / g a second harmonic of c2 9 g / 2,
    // growing with the drive.
    const double rate = 44100.0, hz = 2205.0;
    std::vector<double> x (8820);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = std::sin (2.0 * pi * hz / rate * (double) n);

    for (double drive : { 0.5, 1.0, 4.0 })
    {
        EqCore<double> core;
        core.prepare (rate, rate);
        core.reset();
        core.designBand (1, BandShape::midBell, false, hz / rate, 4.0);
        EqProbe::outputStage (core).drive = drive;
        EqProbe::eqSat (core) = true;
        const auto y = runCore (core, x);

        // Amplitude of the second harmonic over the last 4400 samples (220 periods).
        double inPhase = 0.0, quadrature = 0.0;
        // The first 4420 samples are left out so that the filters can settle. Over a whole number
        // of periods the fundamental and the other harmonics cancel in both sums, and hypot makes
        // the result independent of the phase. The factor 2 / 4400 turns the sums into an
        // amplitude.
        for (size_t n = 4420; n < y.size(); ++n)
        {
            inPhase += y[n] * std::sin (2.0 * pi * 2.0 * hz / rate * (double) n);
            quadrature += y[n] * std::cos (2.0 * pi * 2.0 * hz / rate * (double) n);
        }
        const double secondHarmonic = 2.0 * std::hypot (inPhase, quadrature) / 4400.0;
        const double g = drive / 316.22776601683825;
        // For drive 1, g is 0.0031623 and the expected amplitude 0.051012 x 4.5 x 0.0031623 =
        // 0.000726; drive 4 gives four times that. The division by g cancels one of the two
        // factors g in the square term, which is why the growth is linear.
        EXPECT_NEAR (secondHarmonic, 0.051012188210767 * 9.0 * g / 2.0, 0.01 * secondHarmonic) << drive;
        EXPECT_GT (EqProbe::eqSatLevelEnvelope (core).y1, 0.0);
        EXPECT_EQ (EqProbe::outputLevelEnvelope (core).y1, 0.0); // the output stage is Linear
    }
}

TEST (EqCoreProcessingTest, ActivityLevelsFollowTheDrivenRectifiedSignal)
{
    // The level envelope's DC gain is 1: a steady |x| = 0.2 settles at
    // 0.2 x drive x pi / 2.
    EqCore<S_Sample> core;
    core.prepare (44100.0, 44100.0);
    core.reset();
    EqProbe::outputStage (core).model = OutputStageModel::mellow;
    EqProbe::outputStage (core).drive = 3.0;
    std::vector<S_Sample> x (3 * 44100);
    // The left lane alternates in sign and the right lane is constant, yet both are steady once
    // rectified: about 0.942 on the left and 0.471 on the right. Three seconds give the envelope
    // time to settle.
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = S_Sample (n % 2 == 0 ? 0.2 : -0.2, 0.1);
    runInChunks (x, fixedChunks (32), [&] (SampleBlock<S_Sample>& block) { core.processFull (block); });
    EXPECT_NEAR (EqProbe::outputLevelEnvelope (core).y1.left(), 0.2 * 3.0 * pi / 2.0, 1e-4);
    EXPECT_NEAR (EqProbe::outputLevelEnvelope (core).y1.right(), 0.1 * 3.0 * pi / 2.0, 1e-4);
}

TEST (EqCoreProcessingTest, EcoStepRunsBandsAndHighPassOnlySwitchedAtOnce)
{
    EqCore<double> core;
    core.prepare (176400.0, 176400.0);
    core.reset();
    core.designBand (1, BandShape::midBell, false, 1000.0 / 176400.0, 3.0);
    // EQ saturation, an output stage and auto gain are all switched on so that processEco has
    // something to leave out. A factor of 0.25 reaching the output would fail the exact comparison
    // below.
    EqProbe::eqSat (core) = true;
    EqProbe::outputStage (core).model = OutputStageModel::funky;
    EqProbe::autoGainOn (core) = true;
    EqProbe::autoGainFactor (core) = 0.25;
    core.setHighPass (false, 200.0 / 176400.0); // the ramp stands at 0: Eco ignores it

    const auto x = noise (96);
    Biquad<double> band = EqProbe::bandFilters (core)[1], hp2 = EqProbe::hpSecondOrder (core);
    FirstOrderSection<double> hp1 = EqProbe::hpFirstOrder (core);
    auto expected = x;
    band.process (expected.data(), 96);
    hp1.process (expected.data(), 96);
    hp2.process (expected.data(), 96);

    const auto y = runInChunks (x, fixedChunks (32), [&] (SampleBlock<double>& block) { core.processEco (block); });
    EXPECT_EQ (y, expected);
    EXPECT_EQ (EqProbe::outputLevelEnvelope (core).y1, 0.0);
    EXPECT_EQ (EqProbe::eqSatLevelEnvelope (core).y1, 0.0);
}

TEST (EqCoreProcessingTest, ResetReturnsTheRunningStateToRest)
{
    EqCore<S_Sample> core;
    core.setHighPass (false, 0.001);
    core.prepare (96000.0, 96000.0);
    core.designBand (0, BandShape::bell, false, 0.002, 3.0);
    EqProbe::eqSat (core) = true;
    EqProbe::outputStage (core).model = OutputStageModel::deep;
    EqProbe::autoGainOn (core) = true;
    EqProbe::autoGainFactor (core) = 0.7;
    std::vector<S_Sample> x (2000);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = S_Sample (std::sin (0.01 * (double) n), std::cos (0.03 * (double) n));
    runInChunks (x, fixedChunks (32), [&] (SampleBlock<S_Sample>& block) { core.processFull (block); });

    // A position in the middle of the ramp, so that reset has to move it. With the high-pass on,
    // rest means a completed ramp, not position 0.
    EqProbe::hpRampPosition (core) = 3;
    core.reset();
    EXPECT_EQ (EqProbe::hpRampPosition (core), EqProbe::hpRampLength (core));
    EXPECT_EQ (EqProbe::hpSecondOrder (core).y1.left(), 0.0);
    EXPECT_EQ (EqProbe::bandFilters (core)[0].x1.right(), 0.0);
    EXPECT_EQ (EqProbe::satServoState (core).left(), 0.0);
    EXPECT_EQ (EqProbe::autoGainRampPosition (core), EqProbe::autoGainRampLength (core));
    // Start and target both equal the factor 0.7, so the first block after a reset is played at
    // that gain without a glide.
    EXPECT_EQ (EqProbe::autoGainTarget (core), EqProbe::autoGainFactor (core));
    EXPECT_EQ (EqProbe::autoGainStart (core), EqProbe::autoGainFactor (core));
    EXPECT_EQ (EqProbe::outputLevelEnvelope (core).y1.left(), 0.0);

    const auto& stage = EqProbe::outputStage (core);
    // The gains and mean squares rest at 1, not 0, so clearing the whole stage to zero would be a
    // wrong reset. The run above has moved the state of the deep model.
    for (const S_Sample value : { stage.mellowGain, stage.mellowMeanSquare, stage.deepLowGain, stage.deepLowMeanSquare,
                                  stage.deepHighGain, stage.deepHighMeanSquare })
        EXPECT_EQ (value.right(), 1.0);
    EXPECT_EQ (stage.funkyState.left(), 0.0);
    EXPECT_EQ (stage.deepSplit.y1.left(), 0.0);
    EXPECT_EQ (stage.funkyDriveSmoother.y1, 0.0);
    // The detector smoothers sit in the steady state of a constant 1.
    EXPECT_EQ (stage.deepLowSmoother.x2.left(), 1.0);
    EXPECT_NEAR (stage.deepLowSmoother.y1.left(), 1.0, 1e-12);
    EXPECT_NEAR (stage.silkyFilter2.y2.right(), 1.0, 1e-9); // a 20 Hz section: its DC gain rounds to 5e-11
}

// The stereo core's lanes hold to the mono core bit for bit on each build of
// the stereo loops (the Deep flavour runs its detectors, the servo and the
// level envelopes in one loop there), including the levels the editor reads.
TEST (EqCoreProcessingTest, StereoLanesMatchTheMonoCoreOnEverySimdPath)
{
    constexpr double rate = 192000.0;
    constexpr int length = 1000;
    const auto left = noise (length, 0.8);
    // The seed is fixed, so a plain second call would only give a scaled copy of the left signal.
    // Seven extra samples are drawn and the first seven dropped, which makes the lanes unrelated,
    // and a mix-up between them shows.
    auto right = noise (length + 7, 0.5);
    right.erase (right.begin(), right.begin() + 7);

    const auto configure = [] (auto& core, int stage, bool eqSat)
    {
        core.prepare (rate, rate);
        core.designBand (0, BandShape::shelf, false, 100.0 / rate, 2.0);
        core.designBand (1, BandShape::midBell, false, 1000.0 / rate, 1.6);
        core.designBand (2, BandShape::shelf, false, 8000.0 / rate, 0.7);
        // Has to come before the reset below, so that the high-pass is fully on from the first
        // sample.
        core.setHighPass (false, 40.0 / rate);
        EqProbe::eqSat (core) = eqSat;
        EqProbe::outputStage (core).model = stage;
        EqProbe::outputStage (core).drive = 4.0;
        core.reset();
    };

    // Two paths, five stages and two saturation settings make 20 combinations, each with fresh
    // cores so that no state is carried over.
    for (const SimdPath path : { SimdPath::sse2, SimdPath::avx2 })
        for (int stage = 0; stage <= 4; ++stage)
            for (const bool eqSat : { false, true })
            {
                SCOPED_TRACE (testing::Message()
                              << simdKernelsFor (path).name << ", stage " << stage << ", EQ sat " << eqSat);
                EqCore<S_Sample> stereo;
                EqCore<double> monoLeft, monoRight;
                configure (stereo, stage, eqSat);
                configure (monoLeft, stage, eqSat);
                configure (monoRight, stage, eqSat);
                // Chosen after configure, and for the stereo core only; the mono cores are the
                // reference.
                EqProbe::outputStage (stereo).simd = &simdKernelsFor (path);

                std::vector<S_Sample> x ((size_t) length);
                for (size_t i = 0; i < x.size(); ++i)
                    x[i] = S_Sample (left[i], right[i]);
                const auto out = runInChunks (x, fixedChunks (32),
                                              [&] (SampleBlock<S_Sample>& block) { stereo.processFull (block); });
                const auto outLeft = runCore (monoLeft, left);
                const auto outRight = runCore (monoRight, right);

                // Counting the differing samples gives one failure per combination instead of up
                // to 2000. Each sample adds 0, 1 or 2, one for each lane that differs.
                int differing = 0;
                for (size_t i = 0; i < out.size(); ++i)
                    differing += (out[i].left() != outLeft[i]) + (out[i].right() != outRight[i]);
                EXPECT_EQ (differing, 0);
                EXPECT_EQ (EqProbe::outputLevelEnvelope (stereo).y1.left(), EqProbe::outputLevelEnvelope (monoLeft).y1);
                EXPECT_EQ (EqProbe::eqSatLevelEnvelope (stereo).y1.right(), EqProbe::eqSatLevelEnvelope (monoRight).y1);
            }
}
} // namespace kestrune
