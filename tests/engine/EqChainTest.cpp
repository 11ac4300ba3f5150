#include "engine/EqChain.h"
#include "engine/EqDsp.h"
#include "engine/S_Sample.h"
#include "support/EqProbe.h"

#include "AliasMeasure.h"
#include "AllocationCounter.h"
#include "ChunkRunner.h"
#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
const double hostRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };

std::vector<double> sineSum (const std::vector<std::pair<double, double>>& tones, double rate, int length)
{
    std::vector<double> x ((size_t) length);
    for (int n = 0; n < length; ++n)
        for (const auto& [hz, amplitude] : tones)
            x[(size_t) n] += amplitude * std::sin (2.0 * pi * hz / rate * n);
    return x;
}

template <typename T>
std::vector<T> stereoOf (const std::vector<double>& left, double rightScale)
{
    std::vector<T> x (left.size());
    for (size_t i = 0; i < left.size(); ++i)
        x[i] = makeSample<T> (left[i], rightScale * left[i]);
    return x;
}

/** Three bells at 200 Hz, 1 kHz and 5 kHz designed at the chain's processing rate. */
template <typename T>
void designThreeBells (EqChain<T>& chain, double gain)
{
    const double rate = EqProbe::hostRate (chain) * EqProbe::osFactor (chain);
    EqProbe::directCore (chain).designBand (0, BandShape::bell, false, 200.0 / rate, gain);
    EqProbe::directCore (chain).designBand (1, BandShape::midBell, false, 1000.0 / rate, gain);
    EqProbe::directCore (chain).designBand (2, BandShape::bell, false, 5000.0 / rate, gain);
}

/** The bands' steady-state output for a sum of sines, delayed by delay samples,
    from the textbook transfer function of each section. */
template <typename T>
std::vector<double> expectedResponse (const EqChain<T>& chain, const std::vector<std::pair<double, double>>& tones,
                                      int delay, int length)
{
    const double hostRate = EqProbe::hostRate (chain), rate = hostRate * EqProbe::osFactor (chain);
    std::vector<double> y ((size_t) length);
    for (const auto& [hz, amplitude] : tones)
    {
        std::complex<double> h = 1.0;
        for (int b = 0; b < 3; ++b)
            h *= transfer (EqProbe::bandFilters (EqProbe::directCore (chain))[b].getCoefficients(), hz / rate);
        for (int n = 0; n < length; ++n)
            y[(size_t) n] +=
                amplitude * std::abs (h) * std::sin (2.0 * pi * hz / hostRate * (n - delay) + std::arg (h));
    }
    return y;
}

struct AliasCase
{
    int model;
    bool eqSat;
    double amplitude, driveDb, boostGain;
};

void configureSaturation (EqCore<double>& core, const AliasCase& c, double rate)
{
    EqProbe::outputStage (core).model = c.model;
    EqProbe::outputStage (core).drive = fromDb (c.driveDb) * 1.995;
    EqProbe::eqSat (core) = c.eqSat;
    if (c.boostGain != 1.0)
        core.designBand (1, BandShape::midBell, false, 5000.0 / rate, c.boostGain);
}

double fullChainAliasDbc (const AliasCase& c)
{
    EqChain<double> chain;
    prepareChain (chain, QualityMode::full, 44100.0);
    configureSaturation (EqProbe::directCore (chain), c, 4.0 * 44100.0);
    return worstAliasDbc (runChain (chain, aliasInput (c.amplitude)), aliasFftSize, aliasBin);
}

double hostRateCoreAliasDbc (const AliasCase& c)
{
    EqCore<double> core;
    core.prepare (44100.0, 44100.0);
    core.reset();
    configureSaturation (core, c, 44100.0);
    const auto y = runInChunks (aliasInput (c.amplitude), fixedChunks (32),
                                [&] (SampleBlock<double>& block) { core.processFull (block); });
    return worstAliasDbc (y, aliasFftSize, aliasBin);
}
} // namespace

template <typename T>
class EqChainTypedTest : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (EqChainTypedTest, SampleTypes);

TYPED_TEST (EqChainTypedTest, PreparationSetsFactorLatencyDelaysAndBypassRamp)
{
    struct Case
    {
        double rate;
        int factor, fullLatency, ecoLatency, branchDelay, bypassRamp;
    };
    const Case cases[] = {
        { 44100.0, 4, 183, 16, 0, 1588 },  { 48000.0, 4, 183, 16, 0, 1728 }, { 88200.0, 2, 171, 16, 74, 3175 },
        { 96000.0, 2, 171, 16, 74, 3456 }, { 192000.0, 1, 0, 0, 0, 6912 },
    };

    for (const Case& c : cases)
    {
        for (int quality : { QualityMode::full, QualityMode::eco, QualityMode::live })
        {
            EqChain<TypeParam> chain;
            EqProbe::qualityMode (chain) = quality;
            chain.prepare (c.rate);
            const bool live = quality == QualityMode::live;
            const int latency = live ? 0 : quality == QualityMode::full ? c.fullLatency : c.ecoLatency;
            SCOPED_TRACE (testing::Message() << c.rate << " Hz, quality " << quality);

            EXPECT_EQ (EqProbe::latency (chain), latency);
            EXPECT_EQ (EqProbe::osFactor (chain), live ? 1 : c.factor);
            EXPECT_EQ ((int) EqProbe::inputDelay (chain).length, latency);
            EXPECT_EQ ((int) EqProbe::dryDelay (chain).length, latency);
            EXPECT_EQ ((int) EqProbe::branchDelay (chain).length, quality == QualityMode::full ? c.branchDelay : 0);
            EXPECT_EQ (EqProbe::bypassRampLength (chain), c.bypassRamp);
            EXPECT_EQ (EqProbe::bypassRampPosition (chain), 0); // constructed bypassed
            if (!live)
            {
                EXPECT_EQ (EqProbe::hostRate (chain), c.rate);
                EXPECT_EQ (EqProbe::sampleRate (EqProbe::directCore (chain)), c.factor * c.rate);
            }
        }
    }

    // Live keeps the direct core of the last Full or Eco preparation.
    EqChain<TypeParam> chain;
    chain.prepare (48000.0);
    EqProbe::qualityMode (chain) = QualityMode::live;
    chain.prepare (96000.0);
    EXPECT_EQ (EqProbe::hostRate (chain), 48000.0);
    EXPECT_EQ (EqProbe::sampleRate (EqProbe::directCore (chain)), 192000.0);

    // Prepared while processing, the chain starts fully processed.
    EqProbe::qualityMode (chain) = QualityMode::full;
    EqProbe::bypassed (chain) = false;
    chain.prepare (44100.0);
    EXPECT_EQ (EqProbe::bypassRampPosition (chain), 1588);
}

TYPED_TEST (EqChainTypedTest, ImpulseThroughAnUnchangingCoreArrivesExactlyAtTheLatency)
{
    for (int quality : { QualityMode::full, QualityMode::eco })
    {
        for (double rate : hostRates)
        {
            // Eco at 2x: twice the half-band kernel's centre tap, 0.500000238f.
            const double scale =
                quality == QualityMode::eco && rate >= 50000.0 && rate < 100000.0 ? 1.0000004768371582 : 1.0;
            for (int split = 0; split <= maxChunkSize; ++split)
            {
                EqChain<TypeParam> chain;
                prepareChain (chain, quality, rate);
                SCOPED_TRACE (testing::Message() << "quality " << quality << ", " << rate << " Hz, split " << split);

                // An empty chunk first: legal, and it moves nothing.
                SampleBlock<TypeParam> empty;
                chain.processChunk (empty, false);
                ASSERT_EQ (empty.numSamples, 0);

                const TypeParam impulse = makeSample<TypeParam> (1.0, -0.5);
                std::vector<TypeParam> x ((size_t) EqProbe::latency (chain) + 64, TypeParam (0.0));
                x[0] = impulse;
                const auto y = runChain (chain, x, split == 0 ? everyChunkLength() : fixedChunks (split));

                for (size_t n = 0; n < y.size(); ++n)
                    for (int l = 0; l < 2; ++l)
                        ASSERT_EQ (lane (y[n], l),
                                   n == (size_t) EqProbe::latency (chain) ? lane (impulse, l) * scale : 0.0)
                            << "sample " << n << ", lane " << l;
            }
        }
    }
}

TYPED_TEST (EqChainTypedTest, ResamplingPathIsLinearPhaseAboutTheLatency)
{
    // A core that halves the signal: only the change (-0.5 x the input) passes
    // the resampling, whose DC gain is 1, so the impulse response sums to 0.5
    // and is symmetric about the latency, where it peaks.
    for (double rate : { 44100.0, 96000.0 })
    {
        for (bool nonLinear : { false, true })
        {
            EqChain<TypeParam> chain;
            prepareChain (chain, QualityMode::full, rate);
            EqProbe::bandFilters (EqProbe::directCore (chain))[0].setCoefficients (BiquadCoefficients::constant (0.5));
            EqProbe::processedBands (EqProbe::directCore (chain)).set (0);
            EqProbe::eqSat (EqProbe::directCore (chain)) = nonLinear; // no boosting band: nothing to saturate
            SCOPED_TRACE (testing::Message() << rate << " Hz, non-linear stage " << nonLinear);

            const int latency = EqProbe::latency (chain);
            std::vector<TypeParam> x ((size_t) (2 * latency + 64), TypeParam (0.0));
            x[0] = makeSample<TypeParam> (1.0, 1.0);
            const auto y = runChain (chain, x, everyChunkLength());

            double sum = 0.0;
            for (const auto& sample : y)
                sum += lane (sample, 0);
            EXPECT_NEAR (sum, 0.5, 1e-12);

            const double peak = lane (y[(size_t) latency], 0);
            EXPECT_NEAR (peak, 0.5, 0.05);
            for (int k = 1; k <= latency; ++k)
            {
                const double before = lane (y[(size_t) (latency - k)], 0), after = lane (y[(size_t) (latency + k)], 0);
                EXPECT_NEAR (before, after, 1e-12) << k;
                EXPECT_LT (std::fabs (before), 0.1 * std::fabs (peak)) << k;
            }
            for (size_t n = (size_t) (2 * latency + 1); n < y.size(); ++n)
                EXPECT_EQ (lane (y[n], 0), 0.0) << n;
        }
    }
}

TYPED_TEST (EqChainTypedTest, WetPathEqualsTheCoreResponseDelayedByTheLatency)
{
    const std::vector<std::pair<double, double>> tones = { { 150.0, 0.3 }, { 1300.0, 0.3 }, { 6000.0, 0.3 } };
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        EqChain<TypeParam> chain;
        prepareChain (chain, QualityMode::full, rate);
        designThreeBells (chain, fromDb (6.0));
        SCOPED_TRACE (testing::Message() << rate << " Hz");

        const int length = 12288, settled = 8192;
        const auto y = runChain (chain, stereoOf<TypeParam> (sineSum (tones, rate, length), -0.5), everyChunkLength());
        const auto expected = expectedResponse (chain, tones, EqProbe::latency (chain), length);

        double worst = 0.0;
        for (int n = settled; n < length; ++n)
        {
            worst = std::max (worst, std::fabs (lane (y[(size_t) n], 0) - expected[(size_t) n]));
            const double rightScale = lane (makeSample<TypeParam> (1.0, -0.5), 1);
            worst = std::max (worst, std::fabs (lane (y[(size_t) n], 1) - rightScale * expected[(size_t) n]));
        }
        EXPECT_LT (worst, 1e-6);
    }
}

TYPED_TEST (EqChainTypedTest, SwitchingANonLinearStageMakesNoTransient)
{
    // Cutting bells and the EQ saturation switched on and off every few
    // chunks: there is no boost part, so the output must follow the linear
    // response while the paths change branch (at 2x between the two
    // down-samplers).
    const std::vector<std::pair<double, double>> tones = { { 150.0, 0.3 }, { 1300.0, 0.3 }, { 6000.0, 0.3 } };
    for (double rate : { 44100.0, 88200.0, 96000.0 })
    {
        EqChain<TypeParam> chain;
        prepareChain (chain, QualityMode::full, rate);
        designThreeBells (chain, fromDb (-6.0));

        const int length = 16384, settled = 8192;
        const auto x = stereoOf<TypeParam> (sineSum (tones, rate, length), 1.0);
        int chunk = 0;
        const auto y = runInChunks (x, fixedChunks (24),
                                    [&] (SampleBlock<TypeParam>& block)
                                    {
                                        EqProbe::eqSat (EqProbe::directCore (chain)) = (chunk++ / 5) % 2 == 1;
                                        chain.processChunk (block, false);
                                    });
        const auto expected = expectedResponse (chain, tones, EqProbe::latency (chain), length);

        double worst = 0.0;
        for (int n = settled; n < length; ++n)
            worst = std::max (worst, std::fabs (lane (y[(size_t) n], 0) - expected[(size_t) n]));
        EXPECT_LT (worst, 1e-6) << rate;
    }
}

TYPED_TEST (EqChainTypedTest, OutputDoesNotDependOnTheChunkSplit)
{
    // Bands, high pass and auto gain at 4x and 2x: every split gives the same
    // stream, bit for bit (the carry and the histories bridge the chunks).
    for (double rate : { 44100.0, 96000.0 })
    {
        std::vector<TypeParam> reference;
        std::mt19937 random (7);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        std::vector<TypeParam> x (1500);
        for (auto& sample : x)
            sample = makeSample<TypeParam> (noise (random), noise (random));

        for (int split = 0; split <= maxChunkSize; ++split)
        {
            EqChain<TypeParam> chain;
            prepareChain (chain, QualityMode::full, rate);
            designThreeBells (chain, fromDb (9.0));
            EqProbe::directCore (chain).setHighPass (false, 80.0 / (rate * EqProbe::osFactor (chain)));
            EqProbe::directCore (chain).setAutoGainOn (true);

            const auto y = runChain (chain, x, split == 0 ? everyChunkLength() : fixedChunks (split));
            if (split == 0)
            {
                reference = y;
                continue;
            }
            for (size_t n = 0; n < y.size(); ++n)
                for (int l = 0; l < 2; ++l)
                    ASSERT_EQ (lane (y[n], l), lane (reference[n], l)) << rate << " Hz, split " << split << ", " << n;
        }
    }
}

TYPED_TEST (EqChainTypedTest, FullyBypassedChainOnlyDelaysTheInput)
{
    struct Case
    {
        int quality;
        double rate;
        int delay;
    };
    const Case cases[] = {
        { QualityMode::full, 44100.0, 183 }, { QualityMode::full, 96000.0, 171 }, { QualityMode::eco, 48000.0, 16 },
        { QualityMode::live, 44100.0, 0 },   { QualityMode::full, 192000.0, 0 },
    };

    std::mt19937 random (3);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<TypeParam> x (700);
    for (auto& sample : x)
        sample = makeSample<TypeParam> (noise (random), noise (random));

    for (const Case& c : cases)
    {
        EqChain<TypeParam> chain;
        EqProbe::qualityMode (chain) = c.quality;
        chain.prepare (c.rate); // constructed bypassed: the ramp stays at 0
        chain.reset();
        designThreeBells (chain, 4.0);
        EqProbe::outputGain (chain) = 3.0; // never applied to the dry signal

        const auto y = runChain (chain, x, everyChunkLength(), true);
        for (size_t n = 0; n < y.size(); ++n)
            for (int l = 0; l < 2; ++l)
                ASSERT_EQ (lane (y[n], l), n < (size_t) c.delay ? 0.0 : lane (x[n - (size_t) c.delay], l))
                    << "quality " << c.quality << ", " << c.rate << " Hz, sample " << n;
    }
}

TEST (EqChainTest, BypassFadesOverThirtySixMillisecondsAndTurnsRoundWithoutAJump)
{
    // Eco with an unchanging core passes the input delayed by 16 samples at 44.1
    // and 48 kHz, bit for bit: with output gain 2 the processed signal of a
    // constant 1 is 2 and the dry signal 1, so the output reads 1 + weight.
    for (double rate : { 44100.0, 48000.0 })
    {
        EqChain<double> chain;
        prepareChain (chain, QualityMode::eco, rate);
        EqProbe::outputGain (chain) = 2.0;
        const int length = EqProbe::bypassRampLength (chain); // 1588, 1728
        const double step = 1.0 / length;

        const std::vector<double> ones (320, 1.0);
        auto y = runChain (chain, ones); // settles past the latency
        EXPECT_EQ (y.back(), 2.0);

        // Engaged: the first affected sample still carries full weight, and
        // exactly length samples later the output is the dry signal.
        y = runChain (chain, std::vector<double> ((size_t) length + 64, 1.0), everyChunkLength(), true);
        EXPECT_EQ (y[0], 2.0);
        for (int j = 1; j < length; ++j)
            ASSERT_NEAR (y[(size_t) j], 2.0 - j * step, 1e-12) << j;
        for (size_t j = (size_t) length; j < y.size(); ++j)
            ASSERT_EQ (y[j], 1.0) << j;
        EXPECT_EQ (EqProbe::bypassRampPosition (chain), 0);

        // Released from fully bypassed: the first sample is exactly dry, the
        // sample length later and all after it exactly processed.
        y = runChain (chain, std::vector<double> ((size_t) length + 64, 1.0));
        EXPECT_EQ (y[0], 1.0);
        for (size_t j = (size_t) length; j < y.size(); ++j)
            ASSERT_EQ (y[j], 2.0) << j;

        // Toggled within a fade: the weight turns round at the next chunk with
        // no jump; at weight 0.5 the output is 0.5 x 2 x processed + 0.5 x dry.
        y = runChain (chain, std::vector<double> (200, 1.0), fixedChunks (20), true);
        const auto back = runChain (chain, std::vector<double> ((size_t) length, 1.0), fixedChunks (20), false);
        y.insert (y.end(), back.begin(), back.end());
        for (size_t j = 1; j < y.size(); ++j)
            ASSERT_LE (std::fabs (y[j] - y[j - 1]), step + 1e-12) << j;
        EXPECT_NEAR (y[199], 2.0 - 199 * step, 1e-12);
        EXPECT_NEAR (y[200], 2.0 - 200 * step, 1e-12); // the turn: 200 steps down, then up again
        EXPECT_NEAR (y[201], 2.0 - 199 * step, 1e-12);
    }

    EqChain<double> chain;
    prepareChain (chain, QualityMode::eco, 192000.0);
    EqProbe::outputGain (chain) = 2.0;
    EqProbe::bypassed (chain) = true;
    EqProbe::bypassRampPosition (chain) = EqProbe::bypassRampLength (chain) / 2; // 3456 of 6912
    const auto y = runChain (chain, std::vector<double> (1, 1.0), fixedChunks (1), true);
    EXPECT_EQ (y[0], 0.5 * 2.0 * 1.0 + 0.5 * 1.0);
}

TEST (EqChainTest, ResetSilencesEveryPath)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<S_Sample> loud (4000);
    for (auto& sample : loud)
        sample = S_Sample (noise (random), noise (random));
    const std::vector<S_Sample> silence (600);

    for (int quality : { QualityMode::full, QualityMode::eco })
    {
        for (double rate : hostRates)
        {
            for (int model = OutputStageModel::linear; model <= OutputStageModel::funky; ++model)
            {
                EqChain<S_Sample> chain;
                prepareChain (chain, quality, rate);
                designThreeBells (chain, 4.0);
                EqProbe::directCore (chain).setHighPass (false, 60.0 / (rate * EqProbe::osFactor (chain)));
                EqProbe::outputStage (EqProbe::directCore (chain)).model = model;
                EqProbe::outputStage (EqProbe::directCore (chain)).drive = 8.0;
                EqProbe::eqSat (EqProbe::directCore (chain)) = true;
                runChain (chain, loud);

                chain.reset();
                const auto y = runChain (chain, silence, everyChunkLength());
                for (size_t n = 0; n < y.size(); ++n)
                    ASSERT_TRUE (y[n].left() == 0.0 && y[n].right() == 0.0)
                        << "quality " << quality << ", " << rate << " Hz, model " << model << ", sample " << n;
            }
        }
    }
}

TEST (EqChainTest, AliasProductsStayNinetyDecibelsDownAtTheDefaultDrive)
{
    // A 5 kHz sine at 0.5 in Full at 44.1 kHz, drive 6 dB, through each flavour
    // and through the EQ saturation of a +6 dB bell.
    const AliasCase cases[] = {
        { OutputStageModel::silky, false, 0.5, 6.0, 1.0 },          { OutputStageModel::mellow, false, 0.5, 6.0, 1.0 },
        { OutputStageModel::deep, false, 0.5, 6.0, 1.0 },           { OutputStageModel::funky, false, 0.5, 6.0, 1.0 },
        { OutputStageModel::linear, true, 0.5, 6.0, fromDb (6.0) },
    };
    for (const AliasCase& c : cases)
        EXPECT_LT (fullChainAliasDbc (c), -90.0) << "model " << c.model << ", EQ saturation " << c.eqSat;
}

TEST (EqChainTest, OversamplingRemovesTheAliasesOfAHardDrivenSaturation)
{
    // The EQ saturation of a +18 dB bell at 5 kHz driven at 18 dB by a sine of
    // amplitude 3: its polynomial makes harmonics up to the eighth (40 kHz).
    // At the host rate they fold back near -48 dBc; at 4x they stay below the
    // 4x Nyquist frequency and the down-sampler removes them.
    const AliasCase hot{ OutputStageModel::linear, true, 3.0, 18.0, fromDb (18.0) };
    EXPECT_GT (hostRateCoreAliasDbc (hot), -55.0);
    EXPECT_LT (fullChainAliasDbc (hot), -150.0);

    // Funky's hysteresis is the hardest curve: its aliases at the default drive
    // fall from near -95 dBc at the host rate by more than 20 dB.
    const AliasCase funky{ OutputStageModel::funky, false, 0.5, 6.0, 1.0 };
    EXPECT_LT (fullChainAliasDbc (funky), hostRateCoreAliasDbc (funky) - 20.0);
}

TEST (EqChainTest, TenSecondsOfChunksAllocateNothing)
{
    std::mt19937 random (5);

    for (int quality : { QualityMode::full, QualityMode::eco })
    {
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            EqDsp dsp;
            EqProbe::qualityMode (EqProbe::stereoChain (dsp)) = EqProbe::qualityMode (EqProbe::monoChain (dsp)) =
                quality;
            EqProbe::bypassed (EqProbe::stereoChain (dsp)) = EqProbe::bypassed (EqProbe::monoChain (dsp)) = false;
            dsp.prepare (rate);
            dsp.reset();
            EqProbe::directCore (EqProbe::stereoChain (dsp)).setAutoGainOn (true);
            EqProbe::directCore (EqProbe::monoChain (dsp)).setAutoGainOn (true);
            designThreeBells (EqProbe::stereoChain (dsp), 3.0);
            designThreeBells (EqProbe::monoChain (dsp), 3.0);
            EqProbe::directCore (EqProbe::stereoChain (dsp))
                .setHighPass (false, 40.0 / (rate * EqProbe::osFactor (EqProbe::stereoChain (dsp))));
            EqProbe::directCore (EqProbe::monoChain (dsp))
                .setHighPass (false, 40.0 / (rate * EqProbe::osFactor (EqProbe::monoChain (dsp))));

            const int second = (int) rate;
            double peak = 0.0;
            ScopedAllocationCount allocations;
            for (int s = 0; s < 10; ++s)
            {
                // Every flavour, the EQ saturation on and off, both chains,
                // a bypass fade and a change of output gain.
                EqProbe::outputStage (EqProbe::directCore (EqProbe::stereoChain (dsp))).model = s % 5;
                EqProbe::eqSat (EqProbe::directCore (EqProbe::stereoChain (dsp))) = s % 2 == 0;
                EqProbe::outputStage (EqProbe::directCore (EqProbe::monoChain (dsp))).model = (s + 2) % 5;
                EqProbe::eqSat (EqProbe::directCore (EqProbe::monoChain (dsp))) = s % 3 == 0;
                EqProbe::channelMode (dsp) = s % 4 == 3 ? ChannelMode::sum : ChannelMode::stereo;
                EqProbe::forceBypass (EqProbe::stereoChain (dsp)) = s == 6;
                EqProbe::outputGain (EqProbe::stereoChain (dsp)) = s == 8 ? 0.5 : 1.0;

                for (int done = 0; done < second;)
                {
                    SampleBlock<S_Sample> block = randomNoiseChunk (random, second - done);
                    dsp.processChunk (block, false, peak);
                    done += block.numSamples;
                }
            }
            EXPECT_EQ (allocations.count(), 0) << "quality " << quality << ", " << rate << " Hz";
        }
    }
}

TEST (EqChainTest, EcoSwitchesTheHighPassAtOnceAndAppliesAutoGainWithoutAGlide)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        EqChain<double> chain;
        prepareChain (chain, QualityMode::eco, rate);
        const double scale = EqProbe::osFactor (chain) == 2 ? 1.0000004768371582 : 1.0;
        const std::vector<double> ones (64, 1.0);
        runChain (chain, ones);

        // The high pass switched on acts at once: 3 ms later a constant input
        // has decayed through its 2 kHz step response, where a 50 ms fade
        // would still pass 94 percent of it.
        EqProbe::directCore (chain).setHighPass (false, 2000.0 / (rate * EqProbe::osFactor (chain)));
        const auto y = runChain (chain, std::vector<double> (2000, 1.0));
        EXPECT_LT (std::fabs (y[(size_t) EqProbe::latency (chain) + (size_t) (0.003 * rate)]), 0.02) << rate;

        // Auto gain 0.5: every output sample halved from the first one on.
        EqChain<double> gained;
        prepareChain (gained, QualityMode::eco, rate);
        runChain (gained, ones);
        EqProbe::autoGainOn (EqProbe::directCore (gained)) = true;
        EqProbe::autoGainFactor (EqProbe::directCore (gained)) = 0.5;
        EXPECT_EQ (runChain (gained, ones), std::vector<double> (64, 0.5 * scale)) << rate;
    }
}

TEST (EqChainTest, ApplyTakesOnlyTheGivenPartsToTheCoresOfTheQuality)
{
    EqSettings settings;
    settings.core.bands[2] = { false, BandShape::shelf, 0.01, 2.0 };
    settings.core.eqSat = true;
    settings.outputGain = 0.5;

    for (int quality : { QualityMode::full, QualityMode::live })
    {
        EqChain<double> chain;
        prepareChain (chain, quality, 48000.0);
        chain.apply (settings, EqSettings::highBandPart | EqSettings::gainPart);

        const auto& direct = EqProbe::directCore (chain);
        const auto& engine = EqProbe::liveEngine (chain);
        const bool live = quality == QualityMode::live;
        EXPECT_EQ (EqProbe::enabledBands (direct).test (2), !live) << quality;
        EXPECT_EQ (EqProbe::pendingSettings (engine).bands[2] == settings.core.bands[2], live) << quality;
        // EQ Sat was not among the parts.
        EXPECT_FALSE (EqProbe::eqSat (direct)) << quality;
        EXPECT_FALSE (EqProbe::pendingSettings (engine).eqSat) << quality;
        EXPECT_EQ (EqProbe::outputGain (chain), 0.5) << quality;
    }
}
} // namespace kestrune
