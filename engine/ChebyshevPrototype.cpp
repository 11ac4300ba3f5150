/*
 * Places the poles on an ellipse by closed formula and turns each conjugate pair into one section.
 */
#include "engine/ChebyshevPrototype.h"

#include <cmath>

namespace kestrune
{
std::vector<AnalogPrototype> ChebyshevPrototype (int n)
{
    // A negative n cast straight to size_t would request a huge vector.
    std::vector<AnalogPrototype> sections ((size_t) (n > 0 ? n : 0));
    if (n <= 0)
        return sections;

    constexpr double pi = 3.141592653589793;
    constexpr double inverseEpsilon = 9.293000365274168; // 1 / sqrt(10^(0.05/10) - 1)
    const int order = 2 * n;
    const double phi = std::asinh (inverseEpsilon) / order;

    for (int k = 1; k <= n; ++k)
    {
        // For n = 2: pi/8, then 3 pi/8; staying below pi/2 picks one pole per conjugate pair.
        const double theta = (2 * k - 1) * pi / (2.0 * order);
        const double sigma = -std::sinh (phi) * std::sin (theta);
        const double omega = std::cosh (phi) * std::cos (theta);
        const double m = omega * omega + sigma * sigma;
        // sigma is negative, so the damping term is positive and the section stable.
        sections[(size_t) (k - 1)] = { 0.0, 0.0, m, 1.0, -2.0 * sigma, m };
    }

    return sections;
}
} // namespace kestrune
