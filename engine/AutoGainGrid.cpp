#include "engine/AutoGainGrid.h"

#include <algorithm>
#include <cmath>

namespace kestrune
{
namespace
{
// |C(j 2 pi f)|^2 of the IEC 61672 C-weighting: 5.91797e9 s^2 / ((s + 129.4)^2 (s + 76655)^2).
double cWeightingPower (double frequency)
{
    const std::complex<double> s (0.0, 6.283185307179586 * frequency);
    const std::complex<double> low = s + 129.4;
    const std::complex<double> high = s + 76655.0;
    const std::complex<double> c = 5.91797e9 * s * s / (low * low * high * high);
    return std::norm (c);
}
} // namespace

AutoGainGrid::AutoGainGrid()
{
    for (int i = 0; i < pointCount - 1; ++i)
        frequencies[(size_t) i] = std::exp (i / 30.0 * 6.931471805599454 + 2.995732273553991); // 20 x 1024^(i/30)

    frequencies[pointCount - 1] = 20480.000000000007; // the same formula's value at i = 30

    for (int i = 0; i < pointCount; ++i)
        weights[(size_t) i] = 1.0 / frequencies[(size_t) i] * cWeightingPower (frequencies[(size_t) i]);

    referenceRms = std::sqrt (integrate (weights));
}

double AutoGainGrid::integrate (const std::array<double, pointCount>& values) const noexcept
{
    // Trapezoids in ascending order, written exactly alike for the reference
    // and the measurement so that a flat response comes out as exactly 1.
    double sum = 0.0;
    for (int i = 0; i < pointCount - 1; ++i)
        sum += (values[(size_t) i] + values[(size_t) i + 1]) *
               ((frequencies[(size_t) i + 1] - frequencies[(size_t) i]) * 0.5);
    return sum;
}

double AutoGainGrid::weightedRms (const std::complex<double>* response) const noexcept
{
    std::array<double, pointCount> power;
    for (int i = 0; i < pointCount; ++i)
    {
        const double re = response[i].real();
        const double im = response[i].imag();
        const double magnitudeSquared = (std::isinf (re) || std::isinf (im)) ? HUGE_VAL : re * re + im * im;
        power[(size_t) i] = magnitudeSquared * weights[(size_t) i];
    }

    return std::max (1e-6, std::sqrt (integrate (power)) / referenceRms);
}
} // namespace kestrune
