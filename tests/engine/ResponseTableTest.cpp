/*
 * Checks the frequency responses of filter sections computed from a prepared table.
 * buildResponseTable turns frequencies and a rate into unit delays and angular frequencies, and
 * the response functions read those to write one complex value per frequency. The results are
 * compared with the transfer helper, while the last test passes a unit delay directly to reach a
 * zero denominator.
 */
#include "engine/ResponseTable.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrune
{
using kestrune::test::pi;

TEST (ResponseTableTest, FrequenciesAboveHalfTheRateUseTheUnitDelayOfHalfTheRate)
{
    // Half the rate is 16000 Hz here. 4000 Hz is an eighth of the rate, hence the angle -pi / 4,
    // and the NaN entry must give a unit delay of 0.
    const double frequencies[] = { 0.0, 4000.0, 16000.0, 20000.0, std::numeric_limits<double>::quiet_NaN() };
    ResponseTable table;
    buildResponseTable (table, frequencies, 5, 32000.0);
    ASSERT_EQ (table.size(), 5);

    EXPECT_EQ (table.unitDelays[0], std::complex<double> (1.0, 0.0));
    EXPECT_NEAR (std::abs (table.unitDelays[1] - std::polar (1.0, -pi / 4.0)), 0.0, 1e-15);
    EXPECT_NEAR (table.unitDelays[2].real(), -1.0, 1e-15);
    EXPECT_EQ (table.unitDelays[3], table.unitDelays[2]);
    // Only the unit delay is held at half the rate; the angular frequency keeps the true 20000 Hz.
    EXPECT_EQ (table.angularFrequencies[3], 2.0 * pi * 20000.0);
    EXPECT_EQ (table.unitDelays[4], std::complex<double> (0.0, 0.0));
}

TEST (ResponseTableTest, SectionResponsesAreTheTransferFunctions)
{
    const double frequencies[] = { 100.0, 1000.0, 9000.0 };
    ResponseTable table;
    buildResponseTable (table, frequencies, 3, 48000.0);

    const BiquadCoefficients section{ 0.3, 0.2, 0.1, 0.5, -0.2 };
    std::complex<double> out[3];
    biquadResponse (section, table, out);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (std::abs (out[i] - kestrune::test::transfer (section, frequencies[i] / 48000.0)), 0.0, 1e-14);

    const FirstOrderCoefficients first{ 0.5, -0.5, 0.25 };
    // The two sections act in series, so the expected response is the product of both.
    highPassResponse (first, section, table, out);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (std::abs (out[i] - kestrune::test::transfer (first, frequencies[i] / 48000.0) *
                                            kestrune::test::transfer (section, frequencies[i] / 48000.0)),
                     0.0, 1e-14);

    // The exact identity is exactly 1.
    biquadResponse (BiquadCoefficients{}, table, out);
    EXPECT_EQ (out[2], std::complex<double> (1.0, 0.0));
}

TEST (ResponseTableTest, AVanishingDenominatorTakesTheRatioOfTheDerivatives)
{
    // (1 + z) / (1 + z) at z = -1: both vanish; the derivatives give 1 / 1.
    const BiquadCoefficients section{ 1.0, 1.0, 0.0, -1.0, 0.0 };
    EXPECT_EQ (biquadResponseAt (section, { -1.0, 0.0 }), std::complex<double> (1.0, 0.0));

    // A pole on the unit circle elsewhere: finite instead of infinite.
    const BiquadCoefficients pole{ 2.0, 0.0, 1.0, -1.0, 0.0 };
    // The feedback coefficients are subtracted, so the denominator is 1 - (-1)z = 1 + z, zero at z
    // = -1. The numerator is 2 + 1 = 3 there, yet the ratio of derivatives is still used.
    const auto value = biquadResponseAt (pole, { -1.0, 0.0 });
    EXPECT_TRUE (std::isfinite (value.real()));
    EXPECT_EQ (value, std::complex<double> (-2.0, 0.0)); // (0 + 2 * 1 * -1) / 1
}
} // namespace kestrune
