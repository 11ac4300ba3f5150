#include "engine/OutputStage.h"
#include "engine/FixedFilters.h"
#include "engine/S_Sample.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{

template <typename Section>
double sectionDbAt (const Section& section, double hz, double rate)
{
    return toDb (std::abs (transfer (section.getCoefficients(), hz / rate)));
}
} // namespace

TEST (OutputStageTest, ConstructionIsAtRest)
{
    const OutputStage<S_Sample> stage;
    EXPECT_EQ (stage.model, 0);
    EXPECT_EQ (stage.drive, 1.0);
    EXPECT_EQ (stage.mellowGain.left(), 1.0);
    EXPECT_EQ (stage.deepHighGain.right(), 1.0);
    EXPECT_EQ (stage.mellowMeanSquare.left(), 0.0);
    EXPECT_EQ (stage.funkyState.left(), 0.0);
    EXPECT_EQ (stage.funkyRange, 125.89254117941688);
    EXPECT_NEAR (stage.funkyRange, std::pow (10.0, 42.0 / 20.0), 1e-12);
    EXPECT_EQ (stage.funkyGainCompensation, 1.0);
    EXPECT_TRUE (stage.silkyFilter1.isIdentity());
    EXPECT_EQ (stage.funkyDcBlocker.b0, 1.0);
}

TEST (OutputStageTest, ConstantsFollowTheStageRate)
{
    struct Case
    {
        double stageRate;
        double compensationDb, preEmphasisGain, deEmphasisHz;
    };
    const Case cases[] = {
        { 176400.0, 0.1, 2000.0, 11000.0 },  { 192000.0, 0.1, 2000.0, 11000.0 }, { 88200.0, 0.43, 2000.0, 11000.0 },
        { 96000.0, 0.325, 2000.0, 11000.0 }, { 44100.0, 0.43, 1000.0, 5500.0 },  { 48000.0, 0.325, 1000.0, 5500.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stageRate);
        OutputStage<double> stage;
        stage.prepare (c.stageRate);

        EXPECT_NEAR (stage.funkyGainCompensation, std::pow (10.0, c.compensationDb / 20.0), 1e-15);
        EXPECT_EQ (stage.funkyPreEmphasisGain, c.preEmphasisGain);
        EXPECT_NEAR (sectionDbAt (stage.funkyDeEmphasis, c.deEmphasisHz, c.stageRate), minus3dB, 1e-9);
        EXPECT_NEAR (stage.mellowAlpha, 1.0 / (0.000375 * c.stageRate), 1e-15);
        EXPECT_EQ (stage.deepLowAlpha, stage.mellowAlpha);
        EXPECT_EQ (stage.deepHighAlpha, stage.mellowAlpha);
    }

    OutputStage<double> stage;
    stage.prepare (176400.0);
    EXPECT_NEAR (stage.mellowAlpha, 1.0 / 66.15, 1e-15);
}

TEST (OutputStageTest, FixedFiltersSitAtTheirFrequencies)
{
    const double rate = 176400.0;
    OutputStage<S_Sample> stage;
    stage.prepare (rate);

    // Bessel lowpasses: 3 / sqrt(13) at their design frequency, 1 at DC.
    EXPECT_NEAR (sectionDbAt (stage.silkyFilter1, 200.0, rate), toDb (3.0 / std::sqrt (13.0)), 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.silkyFilter2, 20.0, rate), toDb (3.0 / std::sqrt (13.0)), 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.silkyFilter2, 0.0, rate), 0.0, 1e-7); // 1 - cos w is tiny at 20 Hz

    EXPECT_NEAR (sectionDbAt (stage.sidechainHighPass, 50.0, rate), minus3dB, 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.mellowSmoother, 3000.0, rate), toDb (0.72), 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.deepLowSmoother, 3000.0, rate), toDb (0.72), 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.deepHighSmoother, 3000.0, rate), toDb (0.72), 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.deepSplit, 1500.0, rate), minus3dB, 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.funkyPreEmphasis, 5.5, rate), minus3dB, 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.funkyDcBlocker, 5.0, rate), minus3dB, 1e-9);
    EXPECT_NEAR (sectionDbAt (stage.funkyDriveSmoother, 32.0, rate), minus3dB, 1e-9);

    // Coefficients only: the detector states wait for the reset.
    EXPECT_EQ (stage.mellowMeanSquare.left(), 0.0);
}

namespace
{
std::vector<double> tone (double hz, double rate, double amplitude, int length)
{
    std::vector<double> x ((size_t) length);
    for (int n = 0; n < length; ++n)
        x[(size_t) n] = amplitude * std::sin (2.0 * pi * hz / rate * n);
    return x;
}

OutputStage<double> preparedStage (int model, double drive, double rate)
{
    OutputStage<double> stage;
    stage.prepare (rate);
    stage.reset();
    stage.model = model;
    stage.drive = drive;
    return stage;
}

std::vector<double> runStage (OutputStage<double>& stage, std::vector<double> x, Biquad<double>& envelope)
{
    for (size_t done = 0; done < x.size(); done += 32)
    {
        SampleBlock<double> block;
        block.numSamples = (int) std::min<size_t> (32, x.size() - done);
        std::copy_n (x.begin() + (long) done, block.numSamples, block.samples);
        stage.process (block, envelope);
        std::copy_n (block.samples, block.numSamples, x.begin() + (long) done);
    }
    return x;
}

// Amplitude of harmonic h of a tone with `period` samples, over the last `periods` periods of y.
double harmonicAmplitude (const std::vector<double>& y, int period, int h, int periods)
{
    const size_t length = (size_t) (period * periods), start = y.size() - length;
    double inPhase = 0.0, quadrature = 0.0;
    for (size_t n = start; n < y.size(); ++n)
    {
        inPhase += y[n] * std::sin (2.0 * pi * h * (double) n / period);
        quadrature += y[n] * std::cos (2.0 * pi * h * (double) n / period);
    }
    return 2.0 * std::hypot (inPhase, quadrature) / (double) length;
}
} // namespace

TEST (OutputStageTest, LinearLeavesTheBlockAndTheLevelAlone)
{
    auto stage = preparedStage (OutputStageModel::linear, 4.0, 44100.0);
    Biquad<double> envelope;
    const auto x = tone (1000.0, 44100.0, 0.8, 300);
    EXPECT_EQ (runStage (stage, x, envelope), x);
    EXPECT_EQ (envelope.y1, 0.0);
}

TEST (OutputStageTest, SilkyAddsTermsThatScaleWithDriveAndLevel)
{
    // 1 kHz at 48 kHz (48 samples a period). The first added term, s^2 r1,
    // makes the even harmonics and grows with the cube of the level; the
    // second, s^3 r2, the odd ones with the fourth power. Both scale with drive.
    const double rate = 48000.0;
    const auto addedHarmonic = [&] (double amplitude, double drive, int h)
    {
        auto stage = preparedStage (OutputStageModel::silky, drive, rate);
        Biquad<double> envelope;
        const auto x = tone (1000.0, rate, amplitude, 48000);
        auto y = runStage (stage, x, envelope);
        for (size_t n = 0; n < y.size(); ++n)
            y[n] -= x[n];
        return harmonicAmplitude (y, 48, h, 200);
    };

    EXPECT_NEAR (addedHarmonic (0.5, 8.0, 2) / addedHarmonic (0.5, 4.0, 2), 2.0, 1e-9);
    EXPECT_NEAR (addedHarmonic (0.5, 4.0, 2) / addedHarmonic (0.25, 4.0, 2), 8.0, 1e-6);
    EXPECT_NEAR (addedHarmonic (0.5, 4.0, 3) / addedHarmonic (0.25, 4.0, 3), 16.0, 1e-6);

    // Silence after a reset stays exactly silent.
    auto stage = preparedStage (OutputStageModel::silky, 4.0, rate);
    Biquad<double> envelope;
    EXPECT_EQ (runStage (stage, std::vector<double> (500, 0.0), envelope), std::vector<double> (500, 0.0));
}

TEST (OutputStageTest, MellowSettlesOnTheTanhGainOfItsLevelOneSampleLate)
{
    // A 10 kHz tone: the detector's ripple at 20 kHz is smoothed away, so the
    // gain sits on its steady value.
    const double rate = 44100.0;
    const auto x = tone (10000.0, rate, 0.5, 22050);

    double previousGain = 1.0;
    for (double drive : { 4.0, 16.0 })
    {
        auto stage = preparedStage (OutputStageModel::mellow, drive, rate);
        Biquad<double> envelope;
        std::vector<double> y (x.size());
        for (size_t n = 0; n < x.size(); ++n)
        {
            // One sample at a time: each output uses the gain from before its update.
            const double gain = stage.mellowGain;
            SampleBlock<double> block;
            block.numSamples = 1;
            block.samples[0] = x[n];
            stage.process (block, envelope);
            ASSERT_EQ (block.samples[0], x[n] * gain) << n;
        }

        // Settled: the gain g solves g = tanh(e) / e with e = drive x 0.1 x the
        // RMS of the side-chain (the tone; the 50 Hz high pass passes it) times g.
        double g = 1.0;
        for (int i = 0; i < 100; ++i)
        {
            const double e = drive * 0.1 * 0.5 / std::sqrt (2.0) * g;
            g = std::tanh (e) / e;
        }
        EXPECT_NEAR (stage.mellowGain, g, 1e-3) << drive;
        EXPECT_LT (stage.mellowGain, previousGain);
        previousGain = stage.mellowGain;
    }
}

TEST (OutputStageTest, DeepLowDetectorHearsLowTonesThroughItsSideChainHighPass)
{
    // The low band's detector listens through the 50 Hz high pass: a 20 Hz
    // tone reaches it about 16 dB down, so its gain stays much nearer 1 than
    // for a 200 Hz tone of the same level; the high band (above the 1500 Hz
    // split) sees almost nothing of the 20 Hz tone.
    const double rate = 44100.0;
    // The smallest gains over the last 20 Hz period, sample by sample.
    const auto smallestGains = [&] (double hz, double& highGain)
    {
        auto stage = preparedStage (OutputStageModel::deep, 16.0, rate);
        Biquad<double> envelope;
        const auto x = tone (hz, rate, 0.7, 44100);
        runStage (stage, std::vector<double> (x.begin(), x.end() - 2205), envelope);
        double lowGain = 1.0;
        highGain = 1.0;
        for (size_t n = x.size() - 2205; n < x.size(); ++n)
        {
            runStage (stage, { x[n] }, envelope);
            lowGain = std::min (lowGain, stage.deepLowGain);
            highGain = std::min (highGain, stage.deepHighGain);
        }
        return lowGain;
    };

    double high20 = 0.0, high200 = 0.0;
    const double low20 = smallestGains (20.0, high20), low200 = smallestGains (200.0, high200);
    EXPECT_LT (low200, 0.85);
    EXPECT_LT (1.0 - low20, 0.1 * (1.0 - low200));
    EXPECT_GT (high20, 0.9999);
    EXPECT_NEAR (toDb (std::abs (transfer (rbjHighpass (50.0 / rate, butterworthTwoQ), 20.0 / rate))), -16.0, 0.1);
}

TEST (OutputStageTest, FunkyHysteresisStopsMovingOnASteadyInput)
{
    // The drive smoother steps once per block, so it settles after some 8000
    // blocks; then the clamped input stands still, dir is 0 and the state holds.
    auto stage = preparedStage (OutputStageModel::funky, 4.0, 44100.0);
    Biquad<double> envelope;
    runStage (stage, std::vector<double> (9000 * 32, 0.3), envelope);
    const double state = stage.funkyState, previous = stage.funkyPrevious;
    runStage (stage, std::vector<double> (64, 0.3), envelope);
    EXPECT_EQ (stage.funkyState, state);
    EXPECT_EQ (stage.funkyPrevious, previous);
    EXPECT_NE (state, 0.0);
}
} // namespace kestrune
