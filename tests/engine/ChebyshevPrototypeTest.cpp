/*
 * Multiplies the magnitudes of the sections from ChebyshevPrototype at one angular frequency and
 * checks the product as a low-pass with unit gain at DC and a small ripple up to 1 rad/s.
 */
#include "engine/ChebyshevPrototype.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
namespace
{
double cascadeGain (const std::vector<AnalogPrototype>& sections, double omega)
{
    double gain = 1.0;
    for (const auto& s : sections)
        gain *= std::abs (s.response (omega));
    return gain;
}
} // namespace

TEST (ChebyshevPrototypeTest, OrderEightHasUnityDcGainAndAFiveHundredthDecibelRipple)
{
    const auto sections = ChebyshevPrototype (4);
    ASSERT_EQ (sections.size(), 4u);

    // Exact comparison holds because each section has num0 equal to den0, so at DC each factor is
    // 1.
    EXPECT_EQ (cascadeGain (sections, 0.0), 1.0);

    double peak = 0.0;
    // The gain is flat around a peak, so a 1e-5 grid misses the true maximum by far less than the
    // tolerance.
    for (double omega = 0.0; omega <= 1.0; omega += 1e-5)
        peak = std::max (peak, cascadeGain (sections, omega));
    EXPECT_NEAR (20.0 * std::log10 (peak), 0.05, 1e-6);

    // The ripple band ends at 1 rad/s at the bottom of the ripple.
    EXPECT_NEAR (cascadeGain (sections, 1.0), 1.0, 1e-12);
    EXPECT_LT (cascadeGain (sections, 2.0), 0.01);

    // Highest Q first: the smallest damping term.
    for (size_t k = 1; k < sections.size(); ++k)
        EXPECT_LT (sections[0].den1, sections[k].den1);

    for (const auto& s : sections)
    {
        EXPECT_EQ (s.num2, 0.0);
        EXPECT_EQ (s.num1, 0.0);
        EXPECT_EQ (s.num0, s.den0);
        EXPECT_EQ (s.den2, 1.0);
    }
}

TEST (ChebyshevPrototypeTest, NoSectionsGiveAnEmptyList)
{
    EXPECT_TRUE (ChebyshevPrototype (0).empty());
}
} // namespace kestrune
