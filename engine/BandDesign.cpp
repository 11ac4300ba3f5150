/*
 * Turns gain, Q and frequency into a second-order digital section paired with its analogue
 * prototype. designBuiltInBand picks the design for a built-in model: shelves on the outer bands
 * go to builtInShelf, everything else to designPeak with a Q from bellQForGain. The four designs
 * share one order: limit the gain, answer unusable inputs with a constant, fill the prototype, and
 * only then test for a frequency too high for the digital section. So the prototype still
 * describes the band where the section is a mere constant. Nothing is kept between calls.
 */
#include "engine/BandDesign.h"

#include "engine/EqEnums.h"

#include <algorithm>
#include <cmath>

namespace kestrune
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double sqrt2 = 1.4142135623730951;

// Keeps every design finite; band gains live within +-18 dB.
double limitGain (double g) noexcept
{
    // std::clamp would let a NaN through, as every comparison with it is false, so it becomes
    // unity gain here.
    if (std::isnan (g))
        return 1.0;
    // A zero or negative gain ends up at 1e-6, which keeps the later square roots and logarithms
    // finite.
    return std::clamp (g, 1.0e-6, 1.0e6);
}

bool usableQ (double q) noexcept
{
    return q > 0.0 && std::isfinite (q);
}

/* Frequencies at or above half the rate are detected on f itself: the
   cotangent there is tiny but rarely exactly 0. Below zero (or NaN) there is
   nothing to prewarp either. */
bool atOrAboveHalfRate (double f) noexcept
{
    return f >= 0.5;
}
bool notAFrequency (double f) noexcept
{
    // Written as a negation so that NaN counts as no frequency as well.
    return !(f > 0.0);
}

double angular (double f, double fs) noexcept
{
    return 2.0 * pi * f * fs;
}

SectionDesign constantDesign (double value) noexcept
{
    return { BiquadCoefficients::constant (value), AnalogPrototype::constant (value) };
}

double germanShelfQ (double x) noexcept
{
    // x is the size of the gain in decibels: 0 dB gives about 0.156, 18 dB about 0.582.
    return 0.156495 + 0.01789 * x + 0.0003195806 * x * x;
}

SectionDesign builtInShelf (int model, ShelfSide side, double g, double f, double fs)
{
    const bool low = side == ShelfSide::low;
    // g, f and fs are the same for every model, so the cases below differ only in the Q they pass;
    // the British one has a design of its own.
    auto shelf = [&] (double q) { return low ? designLowShelf (g, q, f, fs) : designHighShelf (g, q, f, fs); };

    switch (model)
    {
        case EqModel::american:
            return shelf (low ? 0.47 : 0.5);
        case EqModel::british:
            return designSimpleShelf (side, g, 0.2, f, fs);
        case EqModel::german:
            return shelf (germanShelfQ (std::fabs (gainToDecibels (g))));
        case EqModel::soviet:
            // The low shelf swaps the ratios: its boosts are the narrower.
            return low ? shelf (sovietQ (g, 0.75, 0.5)) : shelf (sovietQ (g, 0.5, 0.75));
        default:
            return shelf (0.5);
    }
}
} // namespace

double gainToDecibels (double g)
{
    // The factor is 20 / ln 10, so a gain of 10 gives 20 dB.
    return std::log (g) * 8.685889638065035;
}

SectionDesign designPeak (double g, double q, double f, double fs)
{
    g = limitGain (g);
    if (!usableQ (q) || notAFrequency (f))
        return constantDesign (1.0);

    // With A the root of g, the s terms of the prototype have the ratio A / (1 / A) = g. At s = jW
    // the other terms cancel and the peak is exactly g, while far from W the response returns to
    // 1.
    const double A = std::sqrt (g);
    const double W = angular (f, fs);
    SectionDesign design;
    design.prototype = { 1.0 / (W * W), A / (q * W), 1.0, 1.0 / (W * W), 1.0 / (A * q * W), 1.0 };

    if (atOrAboveHalfRate (f))
    {
        design.section = BiquadCoefficients::constant (1.0);
        return design;
    }

    // Narrowing Q towards half the rate keeps the digital bell as wide as the analogue one.
    const double c = std::cos (pi * f);
    // The factor is 1 at f = 0 and 0.75 at f = 0.25, and falls to 0 at half the rate; the test
    // above keeps c, and so qd, above 0.
    const double qd = q * 1.5 * c * (c + 1.0) / (2.0 * c + 1.0);
    const double alpha = A / qd;
    const double beta = 1.0 / (A * qd);
    const double m = 1.0 / std::tan (pi * f);
    const double l = m * m;
    const double norm = l + beta * m + 1.0;
    // The last two values, the feedback terms, are stored with their signs turned, as in
    // bilinearSection.
    design.section = { (l + alpha * m + 1.0) / norm, 2.0 * (1.0 - l) / norm, (l - alpha * m + 1.0) / norm,
                       -2.0 * (1.0 - l) / norm, -(l - beta * m + 1.0) / norm };
    return design;
}

SectionDesign designHighShelf (double g, double q, double f, double fs)
{
    g = limitGain (g);
    if (!usableQ (q))
        return constantDesign (1.0);
    // With the corner at or below zero the whole spectrum lies on the shelf, hence g; the low
    // shelf mirrors this with 1.
    if (notAFrequency (f))
        return constantDesign (g);

    const double A = std::sqrt (g);
    const double W = angular (f, fs);
    const double ka = std::sqrt (A) / q;
    SectionDesign design;
    // Runs from A / A = 1 at s = 0 to g at high frequencies, passing A, half the gain in decibels,
    // at f.
    design.prototype = { g / (W * W), A * ka / W, A, 1.0 / (W * W), ka / W, A };

    if (f >= 0.39)
    {
        design.section = BiquadCoefficients::constant (1.0);
        return design;
    }

    // Q corrected for the bilinear transform; tends to q as f tends to 0.
    const double w = 2.0 * pi * f;
    const double s = std::sin (w);
    // Below f = 0.39 both s and w - s are positive, so the root is real. At unity gain only q *
    // sqrt (s / w) remains, about 0.8 q at f = 0.25.
    const double qd = std::sqrt (A * s / (A * w / (q * q) + (w - s) * (A - 1.0) * (A - 1.0)));
    const double k = std::sqrt (A) / qd;
    const double m = 1.0 / std::tan (pi * f);
    const double l = m * m;
    const double norm = l + k * m + A;
    design.section = { (g * l + A * k * m + A) / norm, 2.0 * (A - g * l) / norm, (g * l - A * k * m + A) / norm,
                       -2.0 * (A - l) / norm, -(l - k * m + A) / norm };
    return design;
}

SectionDesign designLowShelf (double g, double q, double f, double fs)
{
    g = limitGain (g);
    if (!usableQ (q))
        return constantDesign (g);
    if (notAFrequency (f))
        return constantDesign (1.0);

    const double A = std::sqrt (g);
    const double W = angular (f, fs);
    const double k = std::sqrt (A) / q;
    SectionDesign design;
    design.prototype = { A / (W * W), A * k / W, g, A / (W * W), k / W, 1.0 };

    if (atOrAboveHalfRate (f))
    {
        // At half the rate m and l vanish and the formulas below reduce to g / 1: the whole
        // digital band lies on the shelf.
        design.section = BiquadCoefficients::constant (g);
        return design;
    }

    const double m = 1.0 / std::tan (pi * f);
    const double l = m * m;
    const double norm = A * l + k * m + 1.0;
    design.section = { (A * l + A * k * m + g) / norm, 2.0 * (g - A * l) / norm, (A * l - A * k * m + g) / norm,
                       -2.0 * (1.0 - A * l) / norm, -(A * l - k * m + 1.0) / norm };
    return design;
}

SectionDesign designSimpleShelf (ShelfSide side, double g, double d, double f, double fs)
{
    g = limitGain (g);
    const bool low = side == ShelfSide::low;
    if (notAFrequency (f) || !usableQ (d))
        return constantDesign (low ? 1.0 : g);

    // Move the corner so that the shelf is at half its gain in decibels at f.
    const double root = std::sqrt (1.0 + 4.0 * g * d * d * d * d);
    // For the low shelf r solves r^4 + r^2 / d^2 = g, for the high one g r^4 = 1 + r^2 / d^2. With
    // g = 4 and d = 0.2 the low r is about 0.399, so the corner moves up to about 2.5 f.
    const double r = low ? std::sqrt ((root - 1.0) / 2.0) / d : std::sqrt ((root + 1.0) / (2.0 * g)) / d;
    const double fc = f / r;
    const double j = 1.0 / d;

    const double wc = angular (fc, fs);
    SectionDesign design;
    design.prototype = { (low ? 1.0 : g) / (wc * wc), j / wc, low ? g : 1.0, 1.0 / (wc * wc), j / wc, 1.0 };

    // Tested on the moved corner, not on f: in the example above f = 0.2 already puts fc just past
    // half the rate.
    if (atOrAboveHalfRate (fc))
    {
        design.section = BiquadCoefficients::constant (low ? g : 1.0);
        return design;
    }

    const double m = 1.0 / std::tan (pi * fc);
    const double l = m * m;
    const double norm = l + j * m + 1.0;
    if (low)
        design.section = { (g + l + j * m) / norm, 2.0 * (g - l) / norm, (l - j * m + g) / norm, 0.0, 0.0 };
    else
        design.section = { (1.0 + g * l + j * m) / norm, 2.0 * (1.0 - g * l) / norm, (g * l - j * m + 1.0) / norm, 0.0,
                           0.0 };

    // Both sides share this denominator, which replaces the zeros set above; for a given fc the
    // gain affects only the numerator.
    design.section.a1 = -2.0 * (1.0 - l) / norm;
    design.section.a2 = -(l - j * m + 1.0) / norm;
    return design;
}

double sovietQ (double g, double boostRatio, double cutRatio)
{
    const double A = std::sqrt (g);
    const bool boost = A >= 1.0;
    // Keeping a away from 1 keeps the denominator away from 0.
    const double a = boost ? std::max (A, 1.01) : std::min (A, 0.99);
    const double r = boost ? boostRatio : cutRatio;
    // At unity gain a is held at 1.01 and a ratio of 0.5 gives about 3.5, which the cap brings
    // down to 1. A gain of 4 (a = 2) gives about 0.43.
    const double q = std::sqrt (r * a / (2.0 * std::fabs (a * a - 1.0) - r * (a - 1.0) * (a - 1.0)));
    return q > 1.0 ? 1.0 : q;
}

double bellQForGain (int model, double g)
{
    const double d = gainToDecibels (g);
    const double x = std::fabs (d);

    switch (model)
    {
        case EqModel::american:
            // The two pieces meet at 12 dB, both giving 0.613581, so Q does not jump there.
            return x < 12.0 ? 0.186417 + 0.063053 * x - 0.002288 * x * x : 0.515889 + 0.008141 * x;
        case EqModel::british:
            // Uses the signed d, so cuts are much narrower than boosts: about 0.45 at +12 dB
            // against 1.73 at -12 dB.
            return g >= 1.0 ? 0.222419 + 0.017518 * d + 0.00012728 * d * d : 0.174721 - 0.180095 * d - 0.004191 * d * d;
        case EqModel::german:
            return 0.266052 + 0.001504 * d * d - 0.000001662596 * d * d * d * d;
        case EqModel::soviet:
            return sovietQ (g, 0.5, 0.75);
        default:
            return 0.5;
    }
}

SectionDesign designBuiltInBand (int model, int band, int shape, double g, double f, double fs)
{
    // Needed although the designs limit g too: bellQForGain takes its logarithm first, and a gain
    // of 0 would be minus infinity decibels.
    g = limitGain (g);

    if (band == 0 && shape == BandShape::shelf)
        return builtInShelf (model, ShelfSide::low, g, f, fs);
    if (band == 2 && shape == BandShape::shelf)
        return builtInShelf (model, ShelfSide::high, g, f, fs);

    // The narrow bell applies to the mid band alone; on the outer bands that shape gives the plain
    // bell, as does a shelf on the mid band.
    const double narrowing = (band == 1 && shape == BandShape::midNarrowBell) ? sqrt2 : 1.0;
    return designPeak (g, bellQForGain (model, g) * narrowing, f, fs);
}
} // namespace kestrune
