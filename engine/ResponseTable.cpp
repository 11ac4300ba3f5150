/*
 * Tabulates frequencies once as points on the unit circle, then evaluates filter sections at those
 * points. The table must be built before either block function runs, and rebuilt when the rate or
 * the frequencies change. Both block functions loop over the single-point ones, so point and block
 * results agree.
 */
#include "engine/ResponseTable.h"

#include <algorithm>
#include <cmath>

namespace kestrune
{
void buildResponseTable (ResponseTable& table, const double* frequencies, int count, double rate)
{
    constexpr double twoPi = 6.283185307179586;
    table.unitDelays.resize ((size_t) count);
    table.angularFrequencies.resize ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        // Argument order matters: std::min returns its first argument when that is NaN, so the
        // test below sees it. 12000 Hz at rate 48000 gives 0.25, theta pi/2 and a unit delay of
        // -j.
        const double theta = twoPi * std::min (frequencies[i] / rate, 0.5);
        double re = std::cos (theta);
        double im = -std::sin (theta);
        // A NaN angle is stored as 0; an infinite one gives NaN for both parts, as cos and sin do.
        if (std::isnan (theta))
            re = im = 0.0;

        table.unitDelays[(size_t) i] = { re, im };
        table.angularFrequencies[(size_t) i] = twoPi * frequencies[i];
    }
}

std::complex<double> biquadResponseAt (const BiquadCoefficients& s, std::complex<double> z) noexcept
{
    if (s.isIdentity())
        return { 1.0, 0.0 };

    std::complex<double> numerator = s.b0 + s.b1 * z + s.b2 * z * z;
    // Feedback coefficients are stored with the sign that adds past outputs, hence the minus
    // signs.
    std::complex<double> denominator = 1.0 - s.a1 * z - s.a2 * z * z;

    // The negated comparison also catches NaN.
    if (!(std::hypot (denominator.real(), denominator.imag()) > 1e-9))
    {
        // Derivatives in z: b = 2, -2, 0 with a1 = 1, a2 = 0 at z = 1 turns 0/0 into -2/-1 = 2.
        numerator = s.b1 + 2.0 * s.b2 * z;
        denominator = -s.a1 - 2.0 * s.a2 * z;
    }

    return numerator / denominator;
}

std::complex<double> highPassResponseAt (const FirstOrderCoefficients& firstOrder,
                                         const BiquadCoefficients& secondOrder, std::complex<double> z) noexcept
{
    const std::complex<double> first = (firstOrder.b0 + firstOrder.b1 * z) / (1.0 - firstOrder.a1 * z);
    return first * biquadResponseAt (secondOrder, z);
}

void biquadResponse (const BiquadCoefficients& section, const ResponseTable& table, std::complex<double>* out) noexcept
{
    for (int i = 0; i < table.size(); ++i)
        out[i] = biquadResponseAt (section, table.unitDelays[(size_t) i]);
}

void highPassResponse (const FirstOrderCoefficients& firstOrder, const BiquadCoefficients& secondOrder,
                       const ResponseTable& table, std::complex<double>* out) noexcept
{
    for (int i = 0; i < table.size(); ++i)
        out[i] = highPassResponseAt (firstOrder, secondOrder, table.unitDelays[(size_t) i]);
}
} // namespace kestrune
