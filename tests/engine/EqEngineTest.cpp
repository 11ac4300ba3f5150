#include "engine/EqEngine.h"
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
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** A chain in Live quality at a host rate, processing from the first sample. */
template <typename T>
void prepareLive (EqChain<T>& chain, double rate)
{
    prepareChain (chain, QualityMode::live, rate);
}

/** The Chebyshev type I lowpass of order 8 with 0.05 dB ripple, unity gain at
    DC, bilinear-transformed with its ripple edge prewarped to fc: the
    textbook |H|^2 = (1 + e^2) / (1 + e^2 T8(w)^2). */
double chebyshevDb (double f, double fc, double rate)
{
    const double epsilonSquared = std::pow (10.0, 0.05 / 10.0) - 1.0;
    const double w = std::tan (pi * f / rate) / std::tan (pi * fc / rate);
    const double t8 = w <= 1.0 ? std::cos (8.0 * std::acos (w)) : std::cosh (8.0 * std::acosh (w));
    return 10.0 * std::log10 ((1.0 + epsilonSquared) / (1.0 + epsilonSquared * t8 * t8));
}

template <typename T>
double cascadeDb (const BiquadCascade<T>& cascade, double f)
{
    double db = 0.0;
    for (int i = 0; i < cascade.numSections; ++i)
        db += magnitudeDb (cascade[i].getCoefficients(), f);
    return db;
}

/** The analogue bell of the "American" model, from its textbook form
    (s^2 + (A / Q) s + 1) / (s^2 + s / (A Q) + 1) in s / W, at f Hz. */
double americanBellDb (double gainDb, double centreHz, double f)
{
    const double x = std::fabs (gainDb);
    const double q = 0.186417 + 0.063053 * x - 0.002288 * x * x; // below 12 dB
    const double a = std::sqrt (fromDb (gainDb));
    const std::complex<double> s (0.0, f / centreHz);
    return toDb (std::abs ((s * s + (a / q) * s + 1.0) / (s * s + s / (a * q) + 1.0)));
}

/** Spectrum magnitudes in dB of y at the n / 2 + 1 bins of an n-point transform. */
std::vector<double> spectrumDb (const std::vector<double>& y, int n)
{
    RealFft fft (n);
    std::vector<double> in ((size_t) n), out ((size_t) n), work ((size_t) n);
    std::copy_n (y.begin(), std::min ((int) y.size(), n), in.begin());
    fft.perform (in.data(), out.data(), work.data(), 0);
    std::vector<double> db ((size_t) n / 2 + 1);
    db[0] = toDb (std::fabs (out[0]));
    db[(size_t) n / 2] = toDb (std::fabs (out[1]));
    for (int k = 1; k < n / 2; ++k)
        db[(size_t) k] = toDb (std::hypot (out[(size_t) (2 * k)], out[(size_t) (2 * k + 1)]));
    return db;
}

std::vector<double> impulse (int length)
{
    std::vector<double> x ((size_t) length);
    x[0] = 1.0;
    return x;
}

std::vector<double> sine (double hz, double rate, double amplitude, int length)
{
    std::vector<double> x ((size_t) length);
    for (int n = 0; n < length; ++n)
        x[(size_t) n] = amplitude * std::sin (2.0 * pi * hz / rate * n);
    return x;
}

template <typename T>
std::vector<T> asSamples (const std::vector<double>& x)
{
    std::vector<T> out (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = makeSample<T> (x[i], -0.5 * x[i]);
    return out;
}

/** Three bands and a high pass, output stage "Linear", at 44.1 kHz. */
template <typename T>
void setLinearSettings (EqEngine<T>& engine, double rate)
{
    engine.setBand (0, BandShape::shelf, false, 150.0 / rate, fromDb (4.0));
    engine.setBand (1, BandShape::midBell, false, 1200.0 / rate, fromDb (-5.0));
    engine.setBand (2, BandShape::shelf, false, 9000.0 / rate, fromDb (3.0));
    engine.setHighPass (false, 30.0 / rate);
}
} // namespace

template <typename T>
class EqEngineTypedTest : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (EqEngineTypedTest, SampleTypes);

/** A double chain in Live quality at 44.1 kHz. */
class EqEngineHandOverTest : public ::testing::Test
{
protected:
    void SetUp() override { prepareLive (chain, 44100.0); }

    EqChain<double> chain;
    EqEngine<double>& engine = EqProbe::liveEngine (chain);
};

TEST (EqEngineTest, PreparationFollowsTheHostRate)
{
    struct Case
    {
        double rate;
        int fftSize;
        uint32_t crossfade;
        int satFactor;
        double cutoff;
    };
    const Case cases[] = {
        { 44100.0, 256, 882, 4, 20000.0 },  { 48000.0, 288, 960, 4, 20000.0 },    { 88200.0, 512, 1764, 2, 30000.0 },
        { 96000.0, 576, 1920, 2, 30000.0 }, { 176400.0, 1024, 3528, 1, 30000.0 }, { 192000.0, 1152, 3840, 1, 30000.0 },
    };

    for (const Case& c : cases)
    {
        EqChain<S_Sample> chain;
        prepareLive (chain, c.rate);
        EqEngine<S_Sample>& engine = EqProbe::liveEngine (chain);
        const int m = c.fftSize / 2;
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");

        EXPECT_EQ (EqEngine<S_Sample>::correctionFftSizeFor (c.rate), c.fftSize);
        EXPECT_EQ (EqProbe::fftHalfSize (engine), m);
        EXPECT_EQ (EqProbe::fft (engine)->getSize(), c.fftSize);
        EXPECT_EQ (EqProbe::binTable (engine).size(), m + 1);
        EXPECT_EQ (EqProbe::crossfadeLength (engine), c.crossfade);
        EXPECT_EQ (EqProbe::crossfadePosition (engine), c.crossfade); // no crossfade running
        EXPECT_EQ (EqProbe::satOversampling (engine), c.satFactor);
        EXPECT_EQ (EqProbe::latency (chain), 0);

        // Cores: bands at the host rate, non-linear stages at the internal rate.
        EXPECT_EQ (EqProbe::sampleRate (EqProbe::activeCore (engine)), c.rate);
        EXPECT_EQ (EqProbe::hpRampLength (EqProbe::pendingCore (engine)), (int) std::floor (0.05 * c.rate + 0.5));
        EXPECT_EQ (EqProbe::outputStage (EqProbe::stagedCore (engine)).mellowAlpha,
                   1.0 / (0.000375 * c.satFactor * c.rate));

        // Every correction filter: a window of M samples, room for M taps, the identity.
        for (const auto* filter : { &EqProbe::pendingCorrection (engine), &EqProbe::activeCorrection (engine),
                                    &EqProbe::previousCorrection (engine) })
        {
            EXPECT_EQ (filter->ringLength, m);
            EXPECT_GE ((int) filter->kernel.size(), m);
        }

        // The anti-alias cascades: the order-8 Chebyshev lowpass whose ripple band ends at the cut-off.
        const double stageRate = c.satFactor * c.rate;
        for (const auto* cascade :
             { &EqProbe::satUpFilter (engine), &EqProbe::satDiffUpFilter (engine), &EqProbe::satDownFilter (engine) })
        {
            ASSERT_EQ (cascade->numSections, 4);
            for (double ratio : { 0.0, 0.5, 1.0, 1.1, 1.5 })
            {
                const double f = ratio * c.cutoff;
                if (f < 0.5 * stageRate)
                {
                    EXPECT_NEAR (cascadeDb (*cascade, f / stageRate), chebyshevDb (f, c.cutoff, stageRate), 1e-6)
                        << ratio;
                }
            }
        }
    }
}

TEST (EqEngineTest, EveryBandBypassedGivesAUnitImpulseKernelAndUnityAutoGain)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        EqChain<double> chain;
        prepareLive (chain, rate);
        EqEngine<double>& engine = EqProbe::liveEngine (chain);
        engine.setAutoGainOn (true);
        for (int band = 0; band < 3; ++band)
            engine.setBand (band, BandShape::bell, true, 3000.0 / rate, fromDb (9.0));
        engine.setHighPass (false, 60.0 / rate); // in both responses: it cancels
        engine.update();

        const FirFilter<double>& kernel = EqProbe::stagedCorrection (engine);
        ASSERT_GE (kernel.numTaps, 1);
        EXPECT_NEAR (kernel.kernel[0], 1.0, 1e-12) << rate;
        for (int n = 1; n < kernel.numTaps; ++n)
            EXPECT_LT (std::fabs (kernel.kernel[(size_t) n]), 1e-5) << rate << ", tap " << n;
        EXPECT_EQ (EqProbe::autoGainFactor (EqProbe::stagedCore (engine)), 1.0) << rate;
    }
}

TEST (EqEngineTest, LiveResponseFollowsTheAnalogueBellUpToHalfTheRate)
{
    // A +6 dB "American" bell at 44.1 kHz: at 1 kHz the correction restores
    // little; at 15 kHz it undoes the bilinear transform's squeeze; at
    // 17.64 kHz (0.4 of the rate) the section is left out and the correction
    // carries the whole bell. The response is measured from the impulse
    // response on 16384 bins, far finer than the kernel's 128.
    const double rate = 44100.0;
    const int n = 16384;
    for (double centre : { 1000.0, 15000.0, 17640.0 })
    {
        EqChain<double> chain;
        prepareLive (chain, rate);
        EqProbe::liveEngine (chain).setBand (1, BandShape::midBell, false, centre / rate, fromDb (6.0));
        chain.reset(); // stages the change and takes it over at once
        EXPECT_EQ (EqProbe::processedBands (EqProbe::activeCore (EqProbe::liveEngine (chain))).test (1),
                   centre < 0.39 * rate);
        EXPECT_LE (EqProbe::activeCorrection (EqProbe::liveEngine (chain)).numTaps, 128);

        const auto db = spectrumDb (runChain (chain, impulse (n)), n);
        double worst = 0.0;
        for (int k = 0; k <= n / 2; ++k)
            worst = std::max (worst, std::fabs (db[(size_t) k] - americanBellDb (6.0, centre, rate * k / n)));
        EXPECT_LT (worst, 0.02) << centre << " Hz";
    }
}

TYPED_TEST (EqEngineTypedTest, LinearSettingsRespondFromTheFirstSampleWithMinimumPhase)
{
    // A flat Live chain passes the input unchanged: no latency, an identity kernel.
    EqChain<TypeParam> flat;
    prepareLive (flat, 44100.0);
    const auto x = asSamples<TypeParam> (sine (700.0, 44100.0, 0.5, 300));
    const auto same = runChain (flat, x, everyChunkLength());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (lane (same[i], 0), lane (x[i], 0)) << i;

    // With three bands and a high pass the energy starts at sample 0: the
    // impulse response gathers energy at least as fast as any other causal
    // filter of the same magnitude, its time reversal among them.
    EqChain<TypeParam> chain;
    prepareLive (chain, 44100.0);
    setLinearSettings (EqProbe::liveEngine (chain), 44100.0);
    chain.reset();
    const int length = 8192;
    const auto y = runChain (chain, asSamples<TypeParam> (impulse (length)));
    std::vector<double> h ((size_t) length);
    for (int i = 0; i < length; ++i)
        h[(size_t) i] = lane (y[(size_t) i], 0);
    ASSERT_LT (std::fabs (h.back()), 1e-9); // decayed within the window

    EXPECT_GT (h[0], 0.5);
    double energy = 0.0, reversed = 0.0;
    for (int i = 0; i < length; ++i)
    {
        energy += h[(size_t) i] * h[(size_t) i];
        reversed += h[(size_t) (length - 1 - i)] * h[(size_t) (length - 1 - i)];
        ASSERT_GE (energy, reversed - 1e-12) << i;
    }
    EXPECT_GT (h[0] * h[0], 0.5 * energy);
}

TEST (EqEngineTest, BandsFromPointThirtyNineOfTheRateLeaveTheSections)
{
    // At 48 kHz, 19.2 kHz is 0.4 of the rate.
    EqChain<double> chain;
    prepareLive (chain, 48000.0);
    EqEngine<double>& engine = EqProbe::liveEngine (chain);
    engine.setBand (1, BandShape::midBell, false, 0.4, fromDb (6.0));
    engine.setBand (2, BandShape::shelf, false, 0.4, fromDb (6.0));
    EXPECT_TRUE (EqProbe::enabledBands (EqProbe::pendingCore (engine)).test (1));
    EXPECT_FALSE (EqProbe::processedBands (EqProbe::pendingCore (engine)).test (1));
    EXPECT_TRUE (EqProbe::identityBands (EqProbe::pendingCore (engine)).test (2)); // the shelf's pass-through

    // The shelf alone has no effect: the output is the input.
    engine.setBand (1, BandShape::midBell, true, 0.4, fromDb (6.0));
    chain.reset();
    const auto x = sine (18000.0, 48000.0, 0.5, 2000);
    const auto y = runChain (chain, x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1e-12) << i;
}

TYPED_TEST (EqEngineTypedTest, ABandChangeFadesLinearlyFromTheOldToTheNewSettings)
{
    // Three engines see the same input: one keeps the old settings (the
    // previous core continues exactly like it), one switches without a fade
    // (the active core, new settings on the old histories), one crossfades.
    // The crossfade must be exactly k x switched + (1 - k) x old, k rising by
    // 1 / length per sample from the first sample of the first chunk after
    // the update, and the switched output alone afterwards.
    for (double rate : { 44100.0, 48000.0 })
    {
        EqChain<TypeParam> kept, switched, faded;
        for (auto* chain : { &kept, &switched, &faded })
        {
            prepareLive (*chain, rate);
            setLinearSettings (EqProbe::liveEngine (*chain), rate);
            chain->reset();
        }
        EqProbe::crossfadeLength (EqProbe::liveEngine (switched)) =
            EqProbe::crossfadePosition (EqProbe::liveEngine (switched)) = 0;

        const auto x = asSamples<TypeParam> (sine (1000.0, rate, 0.6, 4000));
        const auto head = std::vector<TypeParam> (x.begin(), x.begin() + 1000);
        const auto tail = std::vector<TypeParam> (x.begin() + 1000, x.end());
        for (auto* chain : { &kept, &switched, &faded })
            runChain (*chain, head, everyChunkLength());

        for (auto* chain : { &switched, &faded })
        {
            EqProbe::liveEngine (*chain).setBand (1, BandShape::midBell, false, 1200.0 / rate, fromDb (7.0));
            EqProbe::liveEngine (*chain).update();
        }

        const auto old = runChain (kept, tail, fixedChunks (32));
        const auto fresh = runChain (switched, tail, fixedChunks (32));
        const auto mixed = runChain (faded, tail, fixedChunks (32));
        const int length = (int) EqProbe::crossfadeLength (EqProbe::liveEngine (faded)); // 882, 960
        EXPECT_EQ (length, (int) std::ceil (0.02 * rate));
        for (int n = 0; n < (int) tail.size(); ++n)
        {
            for (int l = 0; l < 2; ++l)
            {
                const double k = std::min (1.0, (double) n / length);
                const double expected = k * lane (fresh[(size_t) n], l) + (1.0 - k) * lane (old[(size_t) n], l);
                ASSERT_NEAR (lane (mixed[(size_t) n], l), expected, 1e-12) << rate << " Hz, sample " << n;
            }
        }
        EXPECT_NE (lane (fresh[100], 0), lane (old[100], 0)); // the settings did change
        EXPECT_EQ (EqProbe::crossfadePosition (EqProbe::liveEngine (faded)),
                   EqProbe::crossfadeLength (EqProbe::liveEngine (faded)));
    }
}

TEST_F (EqEngineHandOverTest, CrossfadePositionAdvancesByTheChunkAndEndsMidChunk)
{
    engine.setBand (0, BandShape::shelf, false, 0.005, 2.0);
    engine.update();

    std::vector<uint32_t> positions;
    runInChunks (std::vector<double> (28 * 32, 0.1), fixedChunks (32),
                 [&] (SampleBlock<double>& block)
                 {
                     chain.processChunk (block, false);
                     positions.push_back (EqProbe::crossfadePosition (engine));
                 });
    EXPECT_EQ (positions[0], 32u);
    EXPECT_EQ (positions[26], 27u * 32u);
    EXPECT_EQ (positions[27], 882u); // 18 samples into the 28th chunk
}

TEST_F (EqEngineHandOverTest, AChangeStagedDuringAFadeWaitsForItsEnd)
{
    const auto runChunks = [&] (int count) { runChain (chain, std::vector<double> ((size_t) count * 32, 0.1)); };

    engine.setBand (1, BandShape::midBell, false, 0.02, 2.0);
    engine.update();
    runChunks (10); // 320 samples into the fade
    EXPECT_EQ (EqProbe::crossfadePosition (engine), 320u);

    // Two updates during the fade: only the last staged core is taken over.
    engine.setBand (1, BandShape::midBell, false, 0.02, 3.0);
    engine.update();
    engine.setBand (1, BandShape::midBell, false, 0.02, 4.0);
    engine.update();
    EXPECT_TRUE (EqProbe::stagedReady (engine));
    runChunks (17); // 864 of 882
    EXPECT_TRUE (EqProbe::stagedReady (engine));
    EXPECT_EQ (EqProbe::scope (EqProbe::activeCore (engine)).getBandValues (1).gain, 2.0);

    runChunks (1); // the fade ends inside this chunk; the take-over waits for the next
    EXPECT_EQ (EqProbe::crossfadePosition (engine), 882u);
    EXPECT_TRUE (EqProbe::stagedReady (engine));
    runChunks (1);
    EXPECT_FALSE (EqProbe::stagedReady (engine));
    EXPECT_EQ (EqProbe::crossfadePosition (engine), 32u);
    EXPECT_EQ (EqProbe::scope (EqProbe::activeCore (engine)).getBandValues (1).gain, 4.0);
}

TEST_F (EqEngineHandOverTest, TwoChangesTakenByOneUpdateMakeOneFade)
{
    engine.setBand (0, BandShape::shelf, false, 0.004, 2.0);
    engine.setBand (2, BandShape::shelf, false, 0.2, 0.5);
    engine.update();

    int takeOvers = 0;
    runInChunks (std::vector<double> (3000, 0.1), fixedChunks (32),
                 [&] (SampleBlock<double>& block)
                 {
                     const bool ready = EqProbe::stagedReady (engine);
                     chain.processChunk (block, false);
                     takeOvers += ready && !EqProbe::stagedReady (engine) ? 1 : 0;
                 });
    EXPECT_EQ (takeOvers, 1);
    EXPECT_EQ (EqProbe::scope (EqProbe::activeCore (engine)).getBandValues (0).gain, 2.0);
    EXPECT_EQ (EqProbe::scope (EqProbe::activeCore (engine)).getBandValues (2).gain, 0.5);
}

TEST_F (EqEngineHandOverTest, AnUpdateWithNothingPendingChangesNothing)
{
    setLinearSettings (engine, 44100.0);
    chain.reset();
    ASSERT_FALSE (EqProbe::settingsDirty (engine));
    ASSERT_FALSE (EqProbe::stagedReady (engine));

    // Writing the values in force again is no change.
    setLinearSettings (engine, 44100.0);
    engine.setOutputStageModel (OutputStageModel::linear);
    engine.setEqSat (false);
    EXPECT_FALSE (EqProbe::settingsDirty (engine));

    const double* kernel = EqProbe::stagedCorrection (engine).kernel.get();
    const double tap = EqProbe::stagedCorrection (engine).kernel[0];
    EqProbe::autoGainFactor (EqProbe::stagedCore (engine)) = 0.25; // a marker an update would overwrite
    engine.update();
    EXPECT_FALSE (EqProbe::stagedReady (engine));
    EXPECT_EQ (EqProbe::autoGainFactor (EqProbe::stagedCore (engine)), 0.25);
    EXPECT_EQ (EqProbe::stagedCorrection (engine).kernel.get(), kernel);
    EXPECT_EQ (EqProbe::stagedCorrection (engine).kernel[0], tap);
}

TEST_F (EqEngineHandOverTest, AValueChangedAndChangedBackBeforeAnUpdateIsDesignedBack)
{
    engine.setBand (1, BandShape::midBell, false, 0.03, 2.0);
    chain.reset();
    const BiquadCoefficients applied = EqProbe::bandFilters (EqProbe::activeCore (engine))[1].getCoefficients();

    engine.setBand (1, BandShape::midBell, false, 0.03, 3.0);
    engine.setBand (1, BandShape::midBell, false, 0.03, 2.0);
    EXPECT_EQ (EqProbe::bandFilters (EqProbe::pendingCore (engine))[1].getCoefficients().b0, applied.b0);
    EXPECT_EQ (EqProbe::bandFilters (EqProbe::pendingCore (engine))[1].getCoefficients().a1, applied.a1);

    // A NaN never equals what was there, so it always counts as a change.
    engine.update();
    engine.setBand (1, BandShape::midBell, false, std::nan (""), 2.0);
    EXPECT_TRUE (EqProbe::settingsDirty (engine));
}

TEST (EqEngineTest, ModelChangeDesignsThePendingBandsAgain)
{
    EqEngine<double> engine;
    engine.setBand (1, BandShape::midBell, false, 0.02, fromDb (-6.0));
    engine.update();

    // British at -6 dB: the cut branch, Q 1.104415; the bell's width changes.
    EXPECT_FALSE (engine.setModel (EqModel::british, {}));
    EXPECT_TRUE (EqProbe::settingsDirty (engine));
    const BiquadCoefficients british = EqProbe::bandFilters (EqProbe::pendingCore (engine))[1].getCoefficients();
    EqCore<double> reference;
    reference.prepare (44100.0, 44100.0);
    EqProbe::modelType (reference) = EqModel::british;
    reference.designBand (1, BandShape::midBell, false, 0.02, fromDb (-6.0));
    EXPECT_EQ (british.b1, EqProbe::bandFilters (reference)[1].getCoefficients().b1);

    // A custom expression replaces it; one that fails to parse leaves the built-in model.
    EXPECT_TRUE (engine.setModel (EqModel::british, "filter(1, peak(2, 2, 1000))"));
    EXPECT_EQ (EqProbe::modelType (EqProbe::pendingCore (engine)), EqModel::custom);
    EXPECT_FALSE (engine.setModel (EqModel::german, "peak(("));
    EXPECT_EQ (EqProbe::modelType (EqProbe::pendingCore (engine)), EqModel::german);
    EXPECT_TRUE (EqProbe::scope (EqProbe::pendingCore (engine)).takeErrorText().startsWith ("parse error: "));
}

TEST_F (EqEngineHandOverTest, TakeOversLeaveOldBandModelsToTheDesigningThread)
{
    // Three model changes on: the core that fades out holds the last reference to
    // the oldest parsed model. Freeing it would be a release on the audio thread.
    const char* models[] = { "filter(1, peak(2, 2, 1000))", "filter(1, peak(3, 2, 1000))",
                             "filter(1, peak(4, 2, 1000))", "filter(1, peak(5, 2, 1000))",
                             "filter(1, peak(6, 2, 1000))" };
    const int chunks = (int) EqProbe::crossfadeLength (engine) / 32 + 2;

    for (const char* text : models)
    {
        ASSERT_TRUE (engine.setModel (EqModel::american, text));
        engine.update();

        ScopedAllocationCount audioThread;
        for (int c = 0; c < chunks; ++c)
        {
            SampleBlock<double> block;
            block.numSamples = 32;
            std::fill_n (block.samples, 32, 0.25);
            engine.processChunk (block);
        }

        EXPECT_EQ (audioThread.count(), 0) << text;
        EXPECT_EQ (audioThread.releases(), 0) << text;
        EXPECT_EQ (EqProbe::crossfadePosition (engine), EqProbe::crossfadeLength (engine)) << text;
    }
}

TEST (EqEngineTest, ResetTakesTheNewestCoreOverWithoutAFade)
{
    EqChain<double> chain;
    prepareLive (chain, 48000.0);
    EqProbe::liveEngine (chain).setBand (0, BandShape::shelf, false, 0.004, 2.0);
    runChain (chain, std::vector<double> (100, 0.3));
    chain.reset();

    EXPECT_FALSE (EqProbe::stagedReady (EqProbe::liveEngine (chain)));
    EXPECT_EQ (EqProbe::scope (EqProbe::activeCore (EqProbe::liveEngine (chain))).getBandValues (0).gain, 2.0);
    EXPECT_EQ (EqProbe::crossfadePosition (EqProbe::liveEngine (chain)),
               EqProbe::crossfadeLength (EqProbe::liveEngine (chain)));

    // Silence in, silence out: no history survives the reset.
    for (double y : runChain (chain, std::vector<double> (300, 0.0)))
        ASSERT_EQ (y, 0.0);
}

TEST (EqEngineTest, LinearOutputStageWithoutABoostAddsNothing)
{
    // The EQ saturation on with only cutting bands: the up-sampled signal is
    // not changed, so nothing comes back and the output is the clean path.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        EqChain<S_Sample> clean, saturated;
        for (auto* chain : { &clean, &saturated })
        {
            prepareLive (*chain, rate);
            EqProbe::liveEngine (*chain).setBand (1, BandShape::midBell, false, 2000.0 / rate, fromDb (-8.0));
        }
        EqProbe::liveEngine (saturated).setEqSat (true);
        clean.reset();
        saturated.reset();

        const auto x = noisePairs (3000, 4);
        const auto expected = runChain (clean, x, everyChunkLength());
        const auto actual = runChain (saturated, x, everyChunkLength());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_TRUE (actual[i].left() == expected[i].left() && actual[i].right() == expected[i].right())
                << rate << " Hz, sample " << i;
    }
}

TEST (EqEngineTest, OversampledSaturationFoldsBackFarLessThanAtTheHostRate)
{
    // A 5 kHz sine through the EQ saturation of a +18 dB bell driven at 18 dB
    // (amplitude 3: harmonics to 40 kHz, folding back near -48 dBc at the
    // host rate) and through Funky at the default 6 dB (near -98 dBc): the
    // Live engine's 4x stages with their 20 kHz recursive filters must fold
    // back far less than the same stages run at the host rate.
    struct Case
    {
        int model;
        bool eqSat;
        double amplitude, gainDb, driveDb, improvementDb;
    };
    const Case cases[] = { { OutputStageModel::linear, true, 3.0, 18.0, 18.0, 20.0 },
                           { OutputStageModel::funky, false, 0.5, 0.0, 6.0, 15.0 } };
    for (const Case& c : cases)
    {
        double dbc[2];
        for (int factor : { 1, 4 })
        {
            EqChain<double> chain;
            prepareLive (chain, 44100.0);
            EqEngine<double>& engine = EqProbe::liveEngine (chain);
            engine.setBand (1, BandShape::midBell, false, 5000.0 / 44100.0, fromDb (c.gainDb));
            engine.setOutputStageModel (c.model);
            engine.setDrive (fromDb (c.driveDb) * 1.995);
            engine.setEqSat (c.eqSat);
            chain.reset();
            EqProbe::satOversampling (engine) = factor;
            dbc[factor == 4] = worstAliasDbc (runChain (chain, aliasInput (c.amplitude)), aliasFftSize, aliasBin);
        }
        EXPECT_LT (dbc[1], dbc[0] - c.improvementDb) << "model " << c.model;
    }
}

TEST (EqEngineTest, AutomationSweepFadesWithoutSteps)
{
    // A 1 kHz sine of amplitude 0.5 while the mid bell at 1 kHz sweeps from
    // -12 to +12 dB in one second, a new value after every chunk of 32
    // samples, staged every 20 ms as the refresh thread does: each take-over
    // carries at most 0.6 dB.
    //
    // Measure: the fourth difference of the output after the sine's onset.
    // For a clean sine of amplitude a at f it is at most a (2 sin(pi f / fs))^4,
    // 8.2e-4 for a = 2 (0.5 at +12 dB). A linear fade between two outputs that
    // differ by at most d bends at its ends, adding at most 2 d / L there; d
    // is at most 2 (10^(0.6 / 20) - 1) = 0.14, so with L = 882 the threshold is
    // 8.2e-4 + 3.2e-4. Switching without the fade steps at once and must show.
    const double rate = 44100.0, a = 0.5;
    const auto x = sine (1000.0, rate, a, (int) rate);
    const double cleanBound = 4.0 * a * std::pow (2.0 * std::sin (pi * 1000.0 / rate), 4.0);
    const double threshold = cleanBound + 2.0 * (2.0 * (fromDb (0.6) - 1.0)) / 882.0;

    const auto worstFourthDifference = [&] (bool fade)
    {
        EqChain<double> chain;
        prepareLive (chain, rate);
        EqEngine<double>& engine = EqProbe::liveEngine (chain);
        engine.setBand (1, BandShape::midBell, false, 1000.0 / rate, fromDb (-12.0));
        chain.reset();
        if (!fade)
            EqProbe::crossfadeLength (engine) = EqProbe::crossfadePosition (engine) = 0;

        int done = 0, nextUpdate = 0;
        const auto y = runInChunks (x, fixedChunks (32),
                                    [&] (SampleBlock<double>& block)
                                    {
                                        chain.processChunk (block, false);
                                        done += block.numSamples;
                                        const double db = -12.0 + 24.0 * done / rate;
                                        engine.setBand (1, BandShape::midBell, false, 1000.0 / rate, fromDb (db));
                                        if (done >= nextUpdate)
                                        {
                                            engine.update();
                                            nextUpdate += 882;
                                        }
                                    });
        double worst = 0.0;
        for (size_t n = 200; n < y.size(); ++n)
            worst = std::max (worst, std::fabs (y[n] - 4.0 * y[n - 1] + 6.0 * y[n - 2] - 4.0 * y[n - 3] + y[n - 4]));
        return worst;
    };

    EXPECT_LT (worstFourthDifference (true), threshold);
    EXPECT_GT (worstFourthDifference (false), 2.0 * threshold); // the measure does see steps
}

TEST (EqEngineTest, ChunksTakeOversAndUpdatesAllocateNothing)
{
    // Five seconds of Live processing in both chains with every flavour and
    // the EQ saturation, a band change every 20 ms staged on this thread, and
    // every chunk length: nothing allocates, take-overs included.
    std::mt19937 random (9);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        EqDsp dsp;
        EqProbe::qualityMode (EqProbe::stereoChain (dsp)) = EqProbe::qualityMode (EqProbe::monoChain (dsp)) =
            QualityMode::live;
        EqProbe::bypassed (EqProbe::stereoChain (dsp)) = EqProbe::bypassed (EqProbe::monoChain (dsp)) = false;
        dsp.prepare (rate);
        dsp.reset();
        setLinearSettings (EqProbe::liveEngine (EqProbe::stereoChain (dsp)), rate);
        setLinearSettings (EqProbe::liveEngine (EqProbe::monoChain (dsp)), rate);
        EqProbe::liveEngine (EqProbe::stereoChain (dsp)).setAutoGainOn (true);

        double peak = 0.0;
        const int period = (int) std::ceil (0.02 * rate);
        ScopedAllocationCount allocations;
        for (int s = 0; s < 10; ++s)
        {
            EqProbe::channelMode (dsp) = s % 4 == 3 ? ChannelMode::sum : ChannelMode::stereo;
            EqChain<S_Sample>& stereo = EqProbe::stereoChain (dsp);
            EqChain<double>& mono = EqProbe::monoChain (dsp);
            EqProbe::liveEngine (stereo).setOutputStageModel (s % 5);
            EqProbe::liveEngine (stereo).setEqSat (s % 2 == 0);
            EqProbe::liveEngine (mono).setOutputStageModel ((s + 2) % 5);
            EqProbe::liveEngine (mono).setEqSat (s % 3 == 0);

            const int segment = (int) rate / 2;
            for (int done = 0, next = 0; done < segment;)
            {
                if (done >= next)
                {
                    const double gain = fromDb (noise (random) * 12.0);
                    applyBand (dsp, 1, BandShape::midBell, false, (1000.0 + 200.0 * s) / rate, gain);
                    EqProbe::liveEngine (stereo).update();
                    EqProbe::liveEngine (mono).update();
                    next += period;
                }
                SampleBlock<S_Sample> block = randomNoiseChunk (random, segment - done);
                dsp.processChunk (block, false, peak);
                done += block.numSamples;
            }
        }
        EXPECT_EQ (allocations.count(), 0) << rate << " Hz";
        EXPECT_TRUE (std::isfinite (peak));
    }
}
} // namespace kestrune
