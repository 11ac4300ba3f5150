#include "engine/FixedFilters.h"

#include "engine/ChebyshevPrototype.h"

#include <cmath>

namespace kestrune
{
namespace
{
constexpr double pi = 3.141592653589793;

inline bool belowHalfRate (double v) noexcept
{
    return v < 0.5;
}

// At 0 Hz (or for a NaN frequency) the prewarping has no finite value: a lowpass
// there passes nothing and a high pass everything.
inline bool notAFrequency (double v) noexcept
{
    return !(v > 0.0);
}
} // namespace

FirstOrderCoefficients firstOrderLowpass (double v)
{
    if (notAFrequency (v))
        return { 0.0, 0.0, 0.0 };
    if (!belowHalfRate (v))
        return { 1.0, 0.0, 0.0 };

    const double c = 1.0 / std::tan (pi * v);
    const double b = 1.0 / (1.0 + c);
    return { b, b, (c - 1.0) / (c + 1.0) };
}

FirstOrderCoefficients firstOrderHighpass (double v)
{
    if (notAFrequency (v))
        return { 1.0, 0.0, 0.0 };
    if (!belowHalfRate (v))
        return { 0.0, 0.0, 0.0 };

    const double c = 1.0 / std::tan (pi * v);
    return { c / (1.0 + c), -c / (1.0 + c), (c - 1.0) / (c + 1.0) };
}

BiquadCoefficients besselLowpass (double v)
{
    if (notAFrequency (v))
        return BiquadCoefficients::constant (0.0);
    if (!belowHalfRate (v))
        return {};

    const double w = 2.0 * pi * v;
    const double c = std::cos (w);
    const double s = std::sin (w);
    const double q = 3.0 * s + 4.0 - 2.0 * c;
    const double a = 3.0 * (1.0 - c) / q;
    return { a, 2.0 * a, a, (8.0 * c - 4.0) / q, (3.0 * s - 4.0 + 2.0 * c) / q };
}

BiquadCoefficients smootherLowpass (double v)
{
    if (notAFrequency (v))
        return BiquadCoefficients::constant (0.0);
    if (!belowHalfRate (v))
        return {};

    const double c = 1.0 / std::tan (pi * v);
    const double q = c * c + c / 0.72 + 1.0;
    return { 1.0 / q, 2.0 / q, 1.0 / q, -2.0 * (1.0 - c * c) / q, -(c * c - c / 0.72 + 1.0) / q };
}

BiquadCoefficients rbjHighpass (double v, double twoQ)
{
    if (notAFrequency (v))
        return {};
    // At exactly half the rate the RBJ form has a double pole on the unit
    // circle with a zero numerator: silence is the stable equivalent.
    if (!(v < 0.5))
        return { 0.0, 0.0, 0.0, 0.0, 0.0 };

    const double w = 2.0 * pi * v;
    const double alpha = std::sin (w) / twoQ;
    const double c = std::cos (w);
    const double b0 = 0.5 * (1.0 + c) / (1.0 + alpha);
    return { b0, -(1.0 + c) / (1.0 + alpha), b0, 2.0 * c / (1.0 + alpha), -(1.0 - alpha) / (1.0 + alpha) };
}

std::array<BiquadCoefficients, 4> chebyshevLowpass (double v)
{
    // Bilinear transform with the prototype's 1 rad/s mapped to v.
    const double w = 2.0 * pi * v;
    const double u = w >= pi ? 0.0 : 1.0 / std::tan (w / 2.0);

    const std::vector<AnalogPrototype> prototype = ChebyshevPrototype (4);
    std::array<BiquadCoefficients, 4> sections;
    // At or above half the rate the transform would leave a double pole on the unit circle,
    // cancelled only exactly: each section is its DC gain instead.
    for (size_t i = 0; i < sections.size(); ++i)
        sections[i] = u == 0.0 ? BiquadCoefficients::constant (prototype[i].num0 / prototype[i].den0)
                               : bilinearSection (prototype[i], u);
    return sections;
}
} // namespace kestrune
