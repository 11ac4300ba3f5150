#include "engine/ExpressionFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune
{
namespace
{
constexpr double pi = 3.141592653589793;

/* The prewarping factor cot(w / 2) at w = 2 pi freq / rate; 0 from half the
   rate on, where the section can only be a constant. */
double prewarp (double freq, double rate) noexcept
{
    const double w = 2.0 * pi * freq / rate;
    return w < pi ? 1.0 / std::tan (w / 2.0) : 0.0;
}

// A zero coefficient stays zero even when the frequency is 0 or infinite.
double scaled (double coefficient, double divisor) noexcept
{
    return coefficient == 0.0 ? 0.0 : coefficient / divisor;
}

struct FirstOrderPart
{
    double g0 = 1.0, g1 = 0.0, pole = 0.0; // (g0 + g1 z^-1) / (1 - pole z^-1)
};

FirstOrderPart transformFirstOrder (const FirstOrderPrototype& p, double rate) noexcept
{
    const double t = prewarp (p.freq, rate);
    const double divisor = t * p.e1 + p.e0;

    // No section exists for this divisor; the install check then refuses
    // the record, whose prototype has a pole off the left half-plane.
    if (divisor == 0.0)
        return {};

    if (t == 0.0 || (p.c1 == 0.0 && p.e1 == 0.0))
        return { p.c0 / p.e0, 0.0, 0.0 };

    return { (t * p.c1 + p.c0) / divisor, (p.c0 - t * p.c1) / divisor, -(p.e0 - t * p.e1) / divisor };
}

bool allFinite (std::initializer_list<double> values) noexcept
{
    for (double v : values)
        if (!std::isfinite (v))
            return false;
    return true;
}

/* Poles strictly in the left half-plane, for a denominator of degree up to
   2: every coefficient from the leading one down is non-zero and of the
   leading one's sign. */
bool hasLeftHalfPlanePoles (double d2, double d1, double d0) noexcept
{
    auto sameSign = [] (double a, double b) { return (a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0); };

    if (d2 != 0.0)
        return sameSign (d2, d1) && sameSign (d2, d0);
    if (d1 != 0.0)
        return sameSign (d1, d0);
    return d0 != 0.0;
}
/* Rounding in a section's coefficients moves its response by far less than
   this (a relative 1e-3 in power, 0.004 dB), even for a shelf at 1 Hz. */
constexpr double gainSlack = 1.0 + 1.0e-3;

/* Whether p0 + p1 x + p2 x^2 is nowhere negative for x in [0, end]
   (end infinite: every x from 0 on). */
bool nowhereNegative (double p0, double p1, double p2, double end) noexcept
{
    auto at = [&] (double x) { return p0 + (p1 + p2 * x) * x; };
    if (p0 < 0.0)
        return false;
    if (std::isinf (end))
    {
        if (p2 < 0.0 || (p2 == 0.0 && p1 < 0.0))
            return false;
    }
    else if (at (end) < 0.0)
    {
        return false;
    }

    const double vertex = p2 > 0.0 ? -p1 / (2.0 * p2) : 0.0;
    return !(vertex > 0.0 && vertex < end) || at (vertex) >= 0.0;
}

/* |H|^2 <= limit^2 over the unit circle. With phi = sin^2 (w / 2) in 0..1,
   |b0 + b1 z^-1 + b2 z^-2|^2 = N0 (1 - phi) + N1 phi - 16 b0 b2 phi (1 - phi),
   N0 and N1 the squared responses at 0 and half the rate: exact at both ends. */
bool digitalStaysWithin (const BiquadCoefficients& s, double limit) noexcept
{
    const double l2 = limit * limit * gainSlack;
    const double n0 = (s.b0 + s.b1 + s.b2) * (s.b0 + s.b1 + s.b2);
    const double n1 = (s.b0 - s.b1 + s.b2) * (s.b0 - s.b1 + s.b2);
    const double d0 = (1.0 - s.a1 - s.a2) * (1.0 - s.a1 - s.a2);
    const double d1 = (1.0 + s.a1 - s.a2) * (1.0 + s.a1 - s.a2);

    // l2 D - N = p0 (1 - phi) + p1 phi - q phi (1 - phi)
    const double p0 = l2 * d0 - n0;
    const double p1 = l2 * d1 - n1;
    const double q = 16.0 * (-l2 * s.a2 - s.b0 * s.b2);
    return nowhereNegative (p0, p1 - p0 - q, q, 1.0);
}

/* |H (jw)|^2 <= limit^2 for every w; with x = w^2,
   |n2 (jw)^2 + n1 jw + n0|^2 = n2^2 x^2 + (n1^2 - 2 n0 n2) x + n0^2. */
bool prototypeStaysWithin (const AnalogPrototype& p, double limit) noexcept
{
    const double l2 = limit * limit * gainSlack;
    return nowhereNegative (l2 * p.den0 * p.den0 - p.num0 * p.num0,
                            l2 * (p.den1 * p.den1 - 2.0 * p.den0 * p.den2) - (p.num1 * p.num1 - 2.0 * p.num0 * p.num2),
                            l2 * p.den2 * p.den2 - p.num2 * p.num2, std::numeric_limits<double>::infinity());
}
} // namespace

SectionDesign designNormalisedSection (const AnalogPrototype& n, double freq, double rate)
{
    const double W = 2.0 * pi * freq;
    SectionDesign design;
    design.prototype = { scaled (n.num2, W * W), scaled (n.num1, W), n.num0,
                         scaled (n.den2, W * W), scaled (n.den1, W), n.den0 };

    const double t = prewarp (freq, rate);
    const bool noSTerms = n.num2 == 0.0 && n.num1 == 0.0 && n.den2 == 0.0 && n.den1 == 0.0;
    if (t == 0.0 || noSTerms)
    {
        design.section = BiquadCoefficients::constant (n.num0 / n.den0);
        return design;
    }

    design.section = bilinearSection (n, t);
    return design;
}

SectionDesign designParallelSections (const FirstOrderPrototype& a, const FirstOrderPrototype& b, double rate)
{
    const FirstOrderPart sa = transformFirstOrder (a, rate);
    const FirstOrderPart sb = transformFirstOrder (b, rate);

    SectionDesign design;
    design.section = { sa.g0 + sb.g0, sa.g1 + sb.g1 - sa.g0 * sb.pole - sb.g0 * sa.pole,
                       -(sa.g1 * sb.pole + sb.g1 * sa.pole), sa.pole + sb.pole, -sa.pole * sb.pole };

    // The exact sum of the two sections, each scaled to its own frequency.
    const double wa = 2.0 * pi * a.freq;
    const double wb = 2.0 * pi * b.freq;
    const double alpha1 = scaled (a.c1, wa), alpha0 = a.c0, beta1 = scaled (a.e1, wa), beta0 = a.e0;
    const double gamma1 = scaled (b.c1, wb), gamma0 = b.c0, delta1 = scaled (b.e1, wb), delta0 = b.e0;
    design.prototype = {
        alpha1 * delta1 + gamma1 * beta1, alpha1 * delta0 + alpha0 * delta1 + gamma1 * beta0 + gamma0 * beta1,
        alpha0 * delta0 + gamma0 * beta0, beta1 * delta1,
        beta1 * delta0 + beta0 * delta1,  beta0 * delta0
    };
    return design;
}

bool isSafeToInstall (const SectionDesign& design)
{
    const BiquadCoefficients& s = design.section;
    const AnalogPrototype& p = design.prototype;
    if (!allFinite ({ s.b0, s.b1, s.b2, s.a1, s.a2, p.num2, p.num1, p.num0, p.den2, p.den1, p.den0 }))
        return false;

    // Jury's conditions for 1 - a1 z^-1 - a2 z^-2, exact near the unit circle.
    const bool digitalStable = std::fabs (s.a2) < 1.0 && std::fabs (s.a1) < 1.0 - s.a2;
    return digitalStable && hasLeftHalfPlanePoles (p.den2, p.den1, p.den0) &&
           digitalStaysWithin (s, BandLimits::highestGain) && prototypeStaysWithin (p, BandLimits::highestGain);
}
} // namespace kestrune
