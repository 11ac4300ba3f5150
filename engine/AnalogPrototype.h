#pragma once

#include "engine/Biquad.h"

#include <complex>

namespace kestrune
{
/** The analogue section a digital band stands for:
    (num2 s^2 + num1 s + num0) / (den2 s^2 + den1 s + den0), s in rad/s.
    The default is the identity (0, 0, 1, 0, 0, 1). */
struct AnalogPrototype
{
    double num2 = 0.0, num1 = 0.0, num0 = 1.0;
    double den2 = 0.0, den1 = 0.0, den0 = 1.0;

    /** A prototype whose response is value at every frequency. */
    static AnalogPrototype constant (double value) noexcept { return { 0.0, 0.0, value, 0.0, 0.0, 1.0 }; }

    /** H(j omega), omega in rad/s. */
    std::complex<double> response (double omega) const noexcept { return numeratorAt (omega) / denominatorAt (omega); }

    std::complex<double> numeratorAt (double omega) const noexcept
    {
        const std::complex<double> s (0.0, omega);
        return num2 * s * s + num1 * s + num0;
    }

    std::complex<double> denominatorAt (double omega) const noexcept
    {
        const std::complex<double> s (0.0, omega);
        return den2 * s * s + den1 * s + den0;
    }
};

/** The digital section of p by the bilinear transform s = t (1 - z^-1) / (1 + z^-1),
    t the prewarping factor cot(w / 2) of the frequency w that 1 rad/s maps to. */
inline BiquadCoefficients bilinearSection (const AnalogPrototype& p, double t) noexcept
{
    const double tt = t * t;
    const double a0 = p.den2 * tt + p.den1 * t + p.den0;
    return { (p.num2 * tt + p.num1 * t + p.num0) / a0, 2.0 * (p.num0 - p.num2 * tt) / a0,
             (p.num2 * tt - p.num1 * t + p.num0) / a0, -2.0 * (p.den0 - p.den2 * tt) / a0,
             -(p.den2 * tt - p.den1 * t + p.den0) / a0 };
}
} // namespace kestrune
