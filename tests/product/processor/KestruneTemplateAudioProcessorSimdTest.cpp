/*
 * Renders one fixed noise signal through two freshly built processors, one per SIMD path, and
 * compares the results sample by sample. The chosen path is global state shared by the whole
 * process: render sets it before preparing its processor, checks that the chains hold the matching
 * kernels, then plays the noise block by block. TearDown puts the earlier path back, so other
 * tests do not inherit the choice. The suite runs once per quality mode, and the comparison covers
 * 35 combinations of output stage and channel mode in each.
 */
#include "ProductProcessorFixture.h"

#include "engine/SimdKernels.h"
#include "support/EqProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** The same settings and noise through a processor prepared on the SSE2 build and
    one prepared on the AVX2 build: the outputs must agree bit for bit. Rendered in
    double precision, so no rounding to float can hide a difference, and offline, so
    the Live engine takes its changes at the same block in both. */
class KestruneTemplateAudioProcessorSimdTest : public ProductProcessorTest, public ::testing::WithParamInterface<int>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int length = 4 * blockSize + 100; // ends in a short block

    struct Case
    {
        int outputStage; // 0 Linear .. 4 Funky
        int mode;        // 0 Mono .. 5 Right; -1 for the mono layout
    };

    void TearDown() override
    {
        setSimdPath (pathBefore);
        ProductProcessorTest::TearDown();
    }

    // Initialised when the fixture is constructed, before the test body can call render, so it
    // holds the path to restore.
    const SimdPath pathBefore = getSimdPath();

    static std::vector<std::vector<double>> noise()
    {
        // The fixed seed gives each render the same input. Both channels draw from one generator
        // in turn, so left and right differ and a difference of the two is not silence.
        std::mt19937 random (19);
        std::normal_distribution<double> gauss (0.0, 0.3);
        std::vector<std::vector<double>> x (2, std::vector<double> ((size_t) length));
        for (auto& channel : x)
            for (auto& sample : channel)
                sample = gauss (random);
        return x;
    }

    static std::vector<std::vector<double>> render (SimdPath path, int quality, const Case& c)
    {
        // Must come before prepare, since the chains pick up their kernels there; setting it later
        // would leave this processor on the previous path.
        EXPECT_EQ (setSimdPath (path), path);
        auto p = make();
        const bool monoLayout = c.mode < 0;
        setLayout (*p, monoLayout);
        set (*p, ParamIndex::quality, quality);
        set (*p, ParamIndex::lowBandGain, 6.0);
        set (*p, ParamIndex::midBandGain, 4.0);
        set (*p, ParamIndex::highBandGain, -3.0);
        set (*p, ParamIndex::hpFreq, 40.0);
        set (*p, ParamIndex::eqSat, 1.0);
        set (*p, ParamIndex::outSatModel, c.outputStage);
        set (*p, ParamIndex::outSatDrive, 12.0);
        if (!monoLayout)
            set (*p, ParamIndex::mode, c.mode);
        p->setNonRealtime (true);
        prepare (*p, rate, blockSize);

        // Both chains took the build in force at their preparation.
        const SimdKernels* kernels = &simdKernelsFor (path);
        EXPECT_EQ (EqProbe::interpolator4x (EqProbe::stereoChain (p->dsp)).first.simd, kernels);
        EXPECT_EQ (EqProbe::outputStage (EqProbe::directCore (EqProbe::stereoChain (p->dsp))).simd, kernels);
        EXPECT_EQ (EqProbe::decimator2x (EqProbe::monoChain (p->dsp)).filter.simd, kernels);

        auto x = noise();
        x.resize (monoLayout ? 1 : 2);
        juce::AudioBuffer<double> buffer ((int) x.size(), blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            // The last block starts at 2048 and has min (512, 2148 - 2048) = 100 samples.
            const int n = std::min (blockSize, length - start);
            buffer.setSize ((int) x.size(), n, false, false, true);
            for (int ch = 0; ch < (int) x.size(); ++ch)
                buffer.copyFrom (ch, 0, x[(size_t) ch].data() + start, n);

            const juce::ScopedLock cl (p->getCallbackLock());
            p->processBlock (buffer, midi);

            // The output overwrites the input just consumed, so x ends up holding the whole
            // rendering.
            for (int ch = 0; ch < (int) x.size(); ++ch)
                std::copy_n (buffer.getReadPointer (ch), n, x[(size_t) ch].data() + start);
        }
        return x;
    }
};
} // namespace

TEST_P (KestruneTemplateAudioProcessorSimdTest, Avx2PathRendersTheSse2PathBitForBit)
{
    if (!cpuHasAvx2())
        GTEST_SKIP() << "this CPU has no AVX2: only the SSE2 path runs here";

    const int quality = GetParam();
    for (int stage = 0; stage <= 4; ++stage)
        for (int mode = -1; mode <= 5; ++mode)
        {
            SCOPED_TRACE (testing::Message() << "output stage " << stage << ", mode " << mode);
            const Case c{ stage, mode };
            const auto sse2 = render (SimdPath::sse2, quality, c);
            const auto avx2 = render (SimdPath::avx2, quality, c);

            ASSERT_EQ (sse2.size(), avx2.size());
            for (size_t ch = 0; ch < sse2.size(); ++ch)
            {
                size_t firstDifference = 0;
                // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, while
                // identical NaN patterns count as equal. Full agreement leaves the index at the
                // channel's size.
                while (firstDifference < sse2[ch].size() &&
                       std::memcmp (&sse2[ch][firstDifference], &avx2[ch][firstDifference], sizeof (double)) == 0)
                    ++firstDifference;
                EXPECT_EQ (firstDifference, sse2[ch].size())
                    << "channel " << ch << " differs first at sample " << firstDifference;
            }
        }
}

TEST_P (KestruneTemplateAudioProcessorSimdTest, Sse2PathIsUsedWhereItIsChosen)
{
    // Forcing the baseline is what an SSE2-only machine gets; its output is audio.
    const Case c{ 3, 1 };
    const auto out = render (SimdPath::sse2, GetParam(), c);
    double energy = 0.0;
    for (const auto& channel : out)
        for (double sample : channel)
        {
            ASSERT_TRUE (std::isfinite (sample));
            energy += sample * sample;
        }
    // The input alone has an energy of about 2 * 2148 * 0.09 = 387, so 1.0 only tells sound from
    // near silence.
    EXPECT_GT (energy, 1.0);
    EXPECT_EQ (getSimdPath(), SimdPath::sse2);
    EXPECT_STREQ (simdKernelsFor (getSimdPath()).name, "SSE2");
}

INSTANTIATE_TEST_SUITE_P (Qualities, KestruneTemplateAudioProcessorSimdTest,
                          ::testing::Values (QualityMode::full, QualityMode::eco, QualityMode::live), qualityName);
} // namespace kestrune
