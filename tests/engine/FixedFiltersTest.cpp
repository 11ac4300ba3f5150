#include "engine/FixedFilters.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
using namespace kestrune::test;

TEST (FixedFiltersTest, PrewarpedDesignsHitTheirAnalogueValueAtTheDesignFrequency)
{
    const double v = 3000.0 / 176400.0;

    EXPECT_NEAR (toDb (std::abs (transfer (firstOrderLowpass (v), v))), minus3dB, 1e-9);
    EXPECT_NEAR (toDb (std::abs (transfer (firstOrderHighpass (v), v))), minus3dB, 1e-9);
    EXPECT_NEAR (std::abs (transfer (firstOrderLowpass (v), 0.0)), 1.0, 1e-12);
    EXPECT_NEAR (std::abs (transfer (firstOrderHighpass (v), 0.5)), 1.0, 1e-12);

    // Bessel 3 / (s^2 + 3 s + 3) at s = j: 3 / sqrt(13).
    EXPECT_NEAR (std::abs (transfer (besselLowpass (v), v)), 3.0 / std::sqrt (13.0), 1e-9);
    EXPECT_NEAR (std::abs (transfer (besselLowpass (v), 0.0)), 1.0, 1e-12);

    // Second-order sections give their Q at the corner.
    EXPECT_NEAR (std::abs (transfer (smootherLowpass (v), v)), 0.72, 1e-9);
    EXPECT_NEAR (std::abs (transfer (smootherLowpass (v), 0.0)), 1.0, 1e-12);
    EXPECT_NEAR (magnitudeDb (rbjHighpass (v, butterworthTwoQ), v), minus3dB, 1e-9);
    EXPECT_NEAR (magnitudeDb (rbjHighpass (v, 2.0), v), 0.0, 1e-9);
}

TEST (FixedFiltersTest, TheBesselLowpassHasComplexPoles)
{
    for (double v : { 1e-5, 200.0 / 44100.0, 0.1, 0.3 })
    {
        const BiquadCoefficients c = besselLowpass (v);
        EXPECT_LT (c.a1 * c.a1 + 4.0 * c.a2, 0.0) << v;
        EXPECT_LT (poleRadius (c), 1.0) << v;
    }
}

TEST (FixedFiltersTest, AtOrAboveHalfTheRateLowpassesPassAndHighPassesAreSilent)
{
    for (double v : { 0.5, 0.75, 3.0 })
    {
        EXPECT_TRUE (besselLowpass (v).isIdentity()) << v;
        EXPECT_TRUE (smootherLowpass (v).isIdentity()) << v;
        const FirstOrderCoefficients lp = firstOrderLowpass (v);
        EXPECT_EQ (lp.b0, 1.0);
        EXPECT_EQ (lp.b1, 0.0);
        EXPECT_EQ (lp.a1, 0.0);

        const FirstOrderCoefficients hp = firstOrderHighpass (v);
        EXPECT_EQ (hp.b0, 0.0);
        EXPECT_EQ (hp.b1, 0.0);
        EXPECT_EQ (hp.a1, 0.0);
        const BiquadCoefficients rbj = rbjHighpass (v, 2.0);
        EXPECT_EQ (rbj.b0, 0.0);
        EXPECT_EQ (rbj.a1, 0.0);
        EXPECT_EQ (rbj.a2, 0.0);

        // The anti-alias cascade (a host at 10 kHz or below): constant sections with unity gain
        // overall, not a double pole on the unit circle that rounding would set ringing.
        double gain = 1.0;
        for (const auto& section : chebyshevLowpass (v))
        {
            EXPECT_EQ (section.b1, 0.0) << v;
            EXPECT_EQ (section.b2, 0.0) << v;
            EXPECT_EQ (section.a1, 0.0) << v;
            EXPECT_EQ (section.a2, 0.0) << v;
            gain *= section.b0;
        }
        EXPECT_NEAR (gain, 1.0, 1e-12) << v;
    }

    // Just below half the rate the designs are still stable.
    EXPECT_LT (poleRadius (rbjHighpass (0.4999, 2.0)), 1.0);
    EXPECT_LT (poleRadius (smootherLowpass (0.4999)), 1.0);
}
} // namespace kestrune
