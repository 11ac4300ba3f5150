#pragma once

#include "engine/Biquad.h"
#include "engine/FirstOrderSection.h"

#include <array>

/* The engine's fixed filter designs. Each takes v = frequency in Hz / rate and
   prewarps the bilinear transform at v; a design at or above half the rate
   gives the pass-through (lowpasses) or silence (high passes), never an
   unstable section. */

namespace kestrune
{
FirstOrderCoefficients firstOrderLowpass (double v);

/** One minus the lowpass; outputs 0 at or above half the rate. */
FirstOrderCoefficients firstOrderHighpass (double v);

/** Second-order Bessel lowpass: bilinear transform of 3 / (s^2 + 3 s + 3). */
BiquadCoefficients besselLowpass (double v);

/** Second-order lowpass with Q 0.72 (the output stage's detector smoothers). */
BiquadCoefficients smootherLowpass (double v);

/** Second-order high pass in the RBJ form, alpha = sin(w) / twoQ; all
    coefficients 0 from half the rate on. Butterworth: twoQ = sqrt(2); the
    equaliser's high pass: twoQ = 2 (Q 1). */
BiquadCoefficients rbjHighpass (double v, double twoQ);

constexpr double butterworthTwoQ = 1.4142135623730951;

/** The order-8 Chebyshev type I lowpass (0.05 dB ripple) whose ripple band
    ends at v, as four sections, highest Q first: the anti-alias filter of the
    Live engine's oversampled saturation. At or above half the rate each
    section is its DC gain. */
std::array<BiquadCoefficients, 4> chebyshevLowpass (double v);
} // namespace kestrune
