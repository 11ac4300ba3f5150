/*
 * Builds the taps of a half-band lowpass as a sinc around the middle tap, shapes them with a
 * cosine window and divides them by their sum so that the gain at 0 Hz is exactly the tap sum, 1.
 */
#include "engine/HalfBandFir.h"

#include <cmath>

namespace kestrune
{
namespace
{
constexpr double pi = 3.141592653589793;

// Seven-term cosine window: 0 at both ends, 1 in the middle.
double window (double x)
{
    return 0.2712203605850388 - 0.4334446123274422 * std::cos (2.0 * pi * x) +
           0.2180041228929303 * std::cos (4.0 * pi * x) - 0.06578534329560609 * std::cos (6.0 * pi * x) +
           0.01076186730534183 * std::cos (8.0 * pi * x) - 0.0007700127105808265 * std::cos (10.0 * pi * x) +
           0.00001368088305992921 * std::cos (12.0 * pi * x);
}
} // namespace

std::vector<double> designHalfBandKernel (unsigned numTaps)
{
    std::vector<double> h (numTaps);
    if (numTaps == 0)
        return h;

    const double middle = (double) (numTaps - 1) / 2.0;
    const double span = numTaps > 1 ? (double) (numTaps - 1) : 1.0;
    for (unsigned i = 0; i < numTaps; ++i)
    {
        // With an odd count the middle falls on a tap, so even distances give whole t. For 47 taps
        // the middle is 23: i = 21 gives t = -1 and tap 0, i = 22 gives t = -0.5 and 0.637.
        const double t = ((double) i - middle) * 0.5;
        double tap;
        if (t == 0.0)
            tap = 1.0;
        else if (t == std::floor (t))
            tap = 0.0; // the ideal quarter-rate lowpass is zero at every non-zero integer
        else
            tap = std::sin (pi * t) / (pi * t);

        h[i] = tap * window ((double) i / span);
    }

    double sum = 0.0;
    for (double tap : h)
        sum += tap;

    for (double& tap : h)
        tap /= sum;

    return h;
}
} // namespace kestrune
