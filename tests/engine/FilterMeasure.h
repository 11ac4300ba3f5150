#pragma once

#include "engine/Biquad.h"
#include "engine/FirstOrderSection.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

/* Measuring helpers for the engine tests, written from the textbook transfer
   functions and independent of the engine's own response code. Frequencies
   are fractions of the sample rate. */

namespace kestrune::test
{
constexpr double pi = 3.141592653589793;

inline double toDb (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}
inline double fromDb (double db)
{
    return std::pow (10.0, db / 20.0);
}
/** The engine's own decibel-to-gain formula, for gains that must match it to the last bit. */
inline double dbToGain (double db)
{
    return std::exp (db * 0.1151292546497023);
}
/** The half-power point. */
inline const double minus3dB = toDb (std::sqrt (0.5));

/** H(e^jw) of y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2. */
inline std::complex<double> transfer (const BiquadCoefficients& c, double f)
{
    const std::complex<double> zInv = std::polar (1.0, -2.0 * pi * f);
    return (c.b0 + c.b1 * zInv + c.b2 * zInv * zInv) / (1.0 - c.a1 * zInv - c.a2 * zInv * zInv);
}

inline std::complex<double> transfer (const FirstOrderCoefficients& c, double f)
{
    const std::complex<double> zInv = std::polar (1.0, -2.0 * pi * f);
    return (c.b0 + c.b1 * zInv) / (1.0 - c.a1 * zInv);
}

inline double magnitudeDb (const BiquadCoefficients& c, double f)
{
    return toDb (std::abs (transfer (c, f)));
}

/** Magnitude of a FIR kernel at f. */
inline double kernelMagnitude (const double* taps, int count, double f)
{
    std::complex<double> sum;
    for (int k = 0; k < count; ++k)
        sum += taps[k] * std::polar (1.0, -2.0 * pi * f * k);
    return std::abs (sum);
}

/** Largest pole radius of 1 - a1 z^-1 - a2 z^-2 (roots of z^2 - a1 z - a2). */
inline double poleRadius (const BiquadCoefficients& c)
{
    const std::complex<double> disc = std::sqrt (std::complex<double> (c.a1 * c.a1 + 4.0 * c.a2, 0.0));
    return std::max (std::abs ((c.a1 + disc) / 2.0), std::abs ((c.a1 - disc) / 2.0));
}

/** Whether both poles lie strictly inside the unit circle, by the Jury
    conditions on the coefficients (exact, unlike a root computation near 1). */
inline bool isStable (const BiquadCoefficients& c)
{
    return std::fabs (c.a2) < 1.0 && std::fabs (c.a1) < 1.0 - c.a2;
}

/** Gain in dB of a section measured with a sine: the filter runs until it has
    settled, then the amplitude is taken by correlation over whole periods. */
template <typename Section>
double measuredSineGainDb (Section section, double f, int settle, int periods = 20)
{
    section.clearHistory();
    const int length = (int) std::lround (periods / f);
    const int total = settle + length;
    double inPhase = 0.0, quadrature = 0.0;
    for (int n = 0; n < total; ++n)
    {
        const double phase = 2.0 * pi * f * n;
        const double y = section.processSample (std::sin (phase));
        if (n >= settle)
        {
            inPhase += y * std::sin (phase);
            quadrature += y * std::cos (phase);
        }
    }
    return toDb (2.0 * std::hypot (inPhase, quadrature) / length);
}
} // namespace kestrune::test
