/*
 * Checks two low-pass kernel tables both as stored numbers and as filters. The test lists one row
 * of expected values per table, and expectKernel takes each row through symmetry, zero pattern,
 * the sum after loading into a FirFilter, and the gain at four frequencies. Rows share no state,
 * so a failed row leaves the next to run.
 */
#include "engine/EcoKernels.h"
#include "engine/FirFilter.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

namespace kestrune
{
using kestrune::test::kernelMagnitude;
using kestrune::test::toDb;

namespace
{
struct EcoKernelCase
{
    const char* name;
    const double* table;
    int length;
    int zeroEvery; // distances from the centre divisible by this are 0
    double centre, firstTap, sum;
    // The host Nyquist is 0.5 / 2 = 0.25 at 2x and 0.5 / 4 = 0.125 at 4x.
    double hostNyquist, passband, minus3dB, stopband; // fractions of the oversampled rate
};

void expectKernel (const EcoKernelCase& k)
{
    SCOPED_TRACE (k.name);
    const int centre = k.length / 2;
    for (int i = 0; i < k.length; ++i)
    {
        const double tap = k.table[i];
        EXPECT_EQ (tap, k.table[k.length - 1 - i]) << i;
        EXPECT_EQ (tap, (double) (float) tap) << i; // every tap a single-precision number
        // The centre, at distance 0, would match too and is exempt; the ends of the 65-tap table
        // lie 32 away, so they must be 0.
        if (i != centre && (i - centre) % k.zeroEvery == 0)
        {
            EXPECT_EQ (tap, 0.0) << i;
        }
    }
    EXPECT_EQ (k.table[centre], k.centre);
    EXPECT_EQ (k.table[centre + 1], k.firstTap);

    // Loading drops the zero last tap; the rest sums as the float taps do.
    FirFilter<double> filter;
    filter.setCoefficients (k.table, (unsigned) k.length);
    // 65 taps load as 64: the matching zero at the front stays.
    ASSERT_EQ (filter.numTaps, k.length - 1);
    double sum = 0.0;
    for (int i = 0; i < filter.numTaps; ++i)
        sum += filter.kernel[(size_t) i];
    EXPECT_NEAR (sum, k.sum, 1e-15);

    // Half gain: 20 log10 (0.5) = -6.02 dB.
    EXPECT_NEAR (toDb (kernelMagnitude (k.table, k.length, k.hostNyquist)), -6.02, 0.01);
    EXPECT_NEAR (toDb (kernelMagnitude (k.table, k.length, k.passband)), 0.0, 0.1);
    EXPECT_NEAR (toDb (kernelMagnitude (k.table, k.length, k.minus3dB)), -3.0, 0.1);
    EXPECT_LT (toDb (kernelMagnitude (k.table, k.length, k.stopband)), -60.0);
}
} // namespace

TEST (EcoKernelsTest, TablesLoadWithTheSumsOfTheirFloatTaps)
{
    const EcoKernelCase cases[] = {
        { "65-tap half-band", getEcoKernel2xTable().data(), ecoKernel2xLength, 2, (double) 0.500000238f,
          (double) 0.316739351f, 0.9999964562211971, 0.25, 0.2, 0.241, 0.3 },
        { "129-tap quarter-band", getEcoKernel4xTable().data(), ecoKernel4xLength, 4, 0.25, (double) 0.2247926f,
          0.9999974112979544, 0.125, 0.1, 0.1205, 0.15 },
    };

    for (const auto& k : cases)
        expectKernel (k);
}
} // namespace kestrune
