#include "engine/HalfBandFir.h"
#include "engine/S_Sample.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <numeric>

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
