#include "engine/HalfBandFir.h"
#include "engine/S_Sample.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kestrune
{
using kestrune::test::kernelMagnitude;
using kestrune::test::toDb;

TEST (HalfBandFirTest, Kernel345IsAHalfBandLowpassWithUnityDcGain)
{
    const std::vector<double> h = designHalfBandKernel (345);
    ASSERT_EQ (h.size(), 345u);

    EXPECT_NEAR (h[172], 0.5, 1e-6);
    EXPECT_NEAR (std::accumulate (h.begin(), h.end(), 0.0), 1.0, 1e-14);

    for (int i = 0; i < 345; ++i)
    {
        const int distance = std::abs (i - 172);
        if (distance != 0 && distance % 2 == 0)
        {
            EXPECT_EQ (h[(size_t) i], 0.0) << i;
        }
        EXPECT_NEAR (h[(size_t) i], h[(size_t) (344 - i)], 1e-15) << i; // linear phase
    }

    // Half amplitude at the quarter of the stage rate, the stop band from 0.27 on.
    EXPECT_NEAR (toDb (kernelMagnitude (h.data(), 345, 0.25)), -6.0206, 1e-3);
    EXPECT_NEAR (toDb (kernelMagnitude (h.data(), 345, 0.2)), 0.0, 1e-3);
    for (double f = 0.27; f <= 0.5; f += 0.0005)
        EXPECT_LT (toDb (kernelMagnitude (h.data(), 345, f)), -100.0) << f;
}

TEST (HalfBandFirTest, StagesSplitIntoCentreTapAndOddBranch)
{
    const HalfBandFir<S_Sample> long1 (345, 1.0);
    EXPECT_EQ (long1.oddBranch.numTaps, 172);
    EXPECT_EQ (long1.historyLength, 173);
    EXPECT_EQ (long1.position, 173);
    EXPECT_EQ (long1.centreGain, long1.kernel[172]);
    EXPECT_EQ (long1.oddBranch.kernel[0], long1.kernel[1]);
    EXPECT_EQ (long1.oddBranch.kernel[171], long1.kernel[343]);

    const HalfBandFir<double> short2 (47, 2.0);
    EXPECT_EQ (short2.oddBranch.numTaps, 24);
    EXPECT_EQ (short2.historyLength, 24);
    EXPECT_EQ (short2.centreGain, 2.0 * short2.kernel[23]);
    EXPECT_EQ (short2.oddBranch.kernel[0], 2.0 * short2.kernel[0]);
    EXPECT_EQ (short2.oddBranch.kernel[23], 2.0 * short2.kernel[46]);
    EXPECT_NEAR (std::accumulate (short2.kernel.begin(), short2.kernel.end(), 0.0), 1.0, 1e-15);

    // Every tap of the kernel is the centre or in the odd branch.
    double sum = short2.centreGain;
    for (int i = 0; i < short2.oddBranch.numTaps; ++i)
        sum += short2.oddBranch.kernel[(size_t) i];
    EXPECT_NEAR (sum, 2.0, 1e-14);
}

TEST (HalfBandFirTest, RingHoldsEveryReadOfThePaddedDotProduct)
{
    // A dot product starts at the newest sample, which lies at most at
    // historyLength - 1 (the first sample stored below the top of the window),
    // and reads as many samples as the padded kernel has taps.
    for (unsigned taps : { 345u, 47u })
    {
        const HalfBandFir<double> stage (taps, 1.0);
        const auto paddedTaps = (int) stage.oddBranch.kernel.size();
        const int lastRead = FirFilter<double>::spareRoom + stage.historyLength - 1 + paddedTaps - 1;
        EXPECT_LT (lastRead, (int) stage.ring.size()) << taps;
        EXPECT_EQ (paddedTaps % 8, 0);
    }
}

TEST (HalfBandFirTest, DecimatorsAlignTheirCentreBranch)
{
    const DecimatorStage<double> long1 (345);
    EXPECT_EQ (long1.centreDelay.length, 85u);
    EXPECT_EQ (long1.centreGainCopy, long1.filter.centreGain);

    const Decimator4x<S_Sample> four;
    EXPECT_EQ (four.second.centreDelay.length, 11u);

    const Interpolator4x<double> up;
    EXPECT_EQ (up.first.oddBranch.numTaps, 172);
    EXPECT_EQ (up.second.centreGain, 2.0 * up.second.kernel[23]);
}

namespace
{
std::vector<double> testSignal (int length)
{
    std::vector<double> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = std::sin (0.123 * i) + 0.5 * std::cos (1.9 * i) + (i % 11 == 0 ? 0.7 : 0.0);
    return x;
}

// Calls op (offset, count) over length items in calls of 1, 2, ..., 32, 1, ... items.
template <typename Op>
void inEveryCallLength (int length, Op&& op)
{
    for (int done = 0, count = 1; done < length; count = count % maxChunkSize + 1)
    {
        const int n = std::min (count, length - done);
        op (done, n);
        done += n;
    }
}
} // namespace

TEST (HalfBandFirTest, InterpolationImpulseResponseIsTheGainTimesTheKernel)
{
    // The 345-tap stage puts tap m on output m; the 47-tap stage puts its
    // centre on the even outputs (x[i - 12]) and its odd branch, the even
    // taps, on the odd outputs, so tap m lands on output m + 1.
    for (unsigned taps : { 345u, 47u })
    {
        HalfBandFir<double> stage (taps, 2.0);
        std::vector<double> x (200, 0.0), y (400, 0.0);
        x[0] = 1.0;
        inEveryCallLength (200, [&] (int offset, int n)
                           { stage.interpolate (&x[(size_t) offset], &y[(size_t) (2 * offset)], n); });

        const int shift = taps == 47u ? 1 : 0;
        for (int m = 0; m < 400; ++m)
        {
            const int tap = m - shift;
            const double expected = tap >= 0 && tap < (int) taps ? 2.0 * stage.kernel[(size_t) tap] : 0.0;
            ASSERT_NEAR (y[(size_t) m], expected, 1e-17) << taps << ", " << m;
        }
    }
}

TEST (HalfBandFirTest, DecimationIsTheKernelsConvolutionAtEveryOtherSample)
{
    // The 345-tap down-sampler gives the convolution at 2x-rate sample 2j + 2,
    // the 47-tap one at 2j + 1: their delays of 85 and 11 host samples.
    for (unsigned taps : { 345u, 47u })
    {
        DecimatorStage<double> mono (taps);
        DecimatorStage<S_Sample> stereo (taps);
        const std::vector<double> u = testSignal (1200);
        std::vector<S_Sample> stereoU (u.size());
        for (size_t i = 0; i < u.size(); ++i)
            stereoU[i] = S_Sample (u[i], 0.5 * u[i]);

        std::vector<double> y (600);
        std::vector<S_Sample> stereoY (600);
        inEveryCallLength (600,
                           [&] (int offset, int n)
                           {
                               mono.decimate (&u[(size_t) (2 * offset)], &y[(size_t) offset], n);
                               stereo.decimate (&stereoU[(size_t) (2 * offset)], &stereoY[(size_t) offset], n);
                           });

        const int phase = taps == 345u ? 2 : 1;
        for (int j = 0; j < 600; ++j)
        {
            double expected = 0.0;
            for (int t = 0; t < (int) taps; ++t)
            {
                const int k = 2 * j + phase - t;
                if (k >= 0 && k < (int) u.size())
                    expected += mono.filter.kernel[(size_t) t] * u[(size_t) k];
            }
            ASSERT_NEAR (y[(size_t) j], expected, 1e-13) << taps << ", " << j;
            ASSERT_NEAR (stereoY[(size_t) j].left(), expected, 1e-13) << taps << ", " << j;
            ASSERT_NEAR (stereoY[(size_t) j].right(), 0.5 * expected, 1e-13) << taps << ", " << j;
        }
    }
}

TEST (HalfBandFirTest, StoringKeepsAnIdleDecimatorAsIfItHadRun)
{
    DecimatorStage<double> running (345), idle (345);
    const std::vector<double> u = testSignal (400);
    std::vector<double> y (200), ignored (200);
    inEveryCallLength (100,
                       [&] (int offset, int n)
                       {
                           running.decimate (&u[(size_t) (2 * offset)], &ignored[(size_t) offset], n);
                           idle.store (&u[(size_t) (2 * offset)], n);
                       });

    std::vector<double> a (100), b (100);
    running.decimate (&u[200], a.data(), 32);
    idle.decimate (&u[200], b.data(), 32);
    for (int j = 0; j < 32; ++j)
        ASSERT_EQ (a[(size_t) j], b[(size_t) j]) << j;
}
} // namespace kestrune
