#include "engine/Saturation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
TEST (SaturationTest, TanhRatioIsTanhOverItsArgumentThroughThePadeApproximant)
{
    // The [7/6] approximant is exact to rounding near 0 and drifts slowly
    // above 1: 1.6e-12 at 1, 5.5e-9 at 2.
    EXPECT_NEAR (tanhRatio (1.0), std::tanh (1.0), 2e-12);
    EXPECT_NEAR (tanhRatio (2.0), std::tanh (2.0) / 2.0, 1e-8);
    for (double e : { 1e-6, 0.01, 0.1, 0.5 })
        EXPECT_NEAR (tanhRatio (e), std::tanh (e) / e, 1e-15) << e;

    // 1 at the offset callers add, 1/28 for large arguments.
    EXPECT_NEAR (tanhRatio (1e-18), 1.0, 1e-15);
    // The true tanh(e) / e would fall to 1e-5 here; the approximant levels off at 1/28, the ratio
    // of its leading coefficients.
    EXPECT_NEAR (tanhRatio (1e5), 1.0 / 28.0, 1e-9);

    const S_Sample pair = tanhRatio (S_Sample (0.3, 4.0));
    EXPECT_EQ (pair.left(), tanhRatio (0.3));
    EXPECT_EQ (pair.right(), tanhRatio (4.0));
}

TEST (SaturationTest, SoftClipPolynomialMeetsItsClampValuesAndSlope)
{
    // The curve is asymmetric: its positive end stops near 0.56, its negative end near -0.92.
    EXPECT_NEAR (softClipPolynomial (softClipHighest), 0.5617931525, 1e-10);
    EXPECT_NEAR (softClipPolynomial (softClipLowest), -0.9222648556, 1e-10);
    EXPECT_EQ (softClipPolynomial (0.0), 0.0);

    // A central difference around 0 measures the slope, which must equal the linear coefficient
    // c[0].
    const double h = 1e-7;
    EXPECT_NEAR ((softClipPolynomial (h) - softClipPolynomial (-h)) / (2.0 * h), 1.043653, 1e-6);

    // Against the power series summed term by term.
    const double c[] = { 1.043653138515045,  0.051012188210767, -0.048182108389193, -0.076851680685586,
                         -0.076851680685586, 0.019456557521838, 0.011322488095808,  -0.001614452827801 };
    for (double u : { -1.5, -0.7, 0.2, 0.9, 1.7 })
    {
        double sum = 0.0;
        // c[k] belongs to the power k + 1, so there is no constant term and 0 maps to 0.
        for (int k = 0; k < 8; ++k)
            sum += c[k] * std::pow (u, k + 1);
        EXPECT_NEAR (softClipPolynomial (u), sum, 1e-15) << u;
    }

    const S_Sample pair = softClipPolynomial (S_Sample (0.4, -1.2));
    EXPECT_EQ (pair.left(), softClipPolynomial (0.4));
    EXPECT_EQ (pair.right(), softClipPolynomial (-1.2));
}
} // namespace kestrune
