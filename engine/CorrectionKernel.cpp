#include "engine/CorrectionKernel.h"

#include <algorithm>
#include <cmath>

namespace kestrune
{
namespace
{
// -144 dB: the floor of every magnitude, so that each logarithm stays finite.
const double magnitudeFloor = std::exp (-144.0 * std::log (10.0) / 20.0);

// -100 dB: taps below it after the last larger one are cut off.
const double tapThreshold = std::exp (-100.0 * std::log (10.0) / 20.0);

double magnitude (std::complex<double> value) noexcept
{
    return std::hypot (value.real(), value.imag());
}

/** The length after the last tap above the threshold: up to the next sign
    change or exact zero, so the cut lands where the tail crosses zero. */
int significantLength (const double* h, int halfSize) noexcept
{
    int last = halfSize - 1;
    while (last >= 0 && !(std::fabs (h[last]) > tapThreshold))
        --last;

    if (last < 0 || last == halfSize - 1)
        return halfSize;

    for (int m = last + 1; m < halfSize; ++m)
        if (h[m] * h[last] <= 0.0)
            return m;
    return last + 1;
}
} // namespace

int designCorrectionKernel (const std::complex<double>* wanted, const std::complex<double>* actual, int halfSize,
                            const RealFft& fft, double* buffer, double* output, double* work, double* kernel) noexcept
{
    const int m = halfSize, n = 2 * halfSize;
    const double scale = 1.0 / n;

    // The wanted log magnitude as a real spectrum, packed.
    const auto logRatio = [&] (int k)
    {
        const double ratio =
            std::max (magnitudeFloor, magnitude (wanted[k])) / std::max (magnitudeFloor, magnitude (actual[k]));
        return std::log (std::max (magnitudeFloor, std::fabs (ratio)));
    };
    buffer[0] = logRatio (0);
    buffer[1] = logRatio (m);
    for (int k = 1; k < m; ++k)
    {
        buffer[2 * k] = logRatio (k);
        buffer[2 * k + 1] = 0.0;
    }

    // Its real cepstrum, shifted so that the value at M is 0, then folded
    // onto the causal side; the shift comes back as an odd sequence, which
    // moves only the phase.
    fft.perform (buffer, output, work, 1);
    const double shift = output[m] * scale;
    buffer[0] = output[0] * scale - shift + shift;
    for (int i = 1; i < m; ++i)
        buffer[i] = 2.0 * (output[i] * scale - shift) + shift;
    buffer[m] = shift;
    std::fill (buffer + m + 1, buffer + n, shift);

    // Back to a log spectrum, now with the minimum phase; its exponential.
    fft.perform (buffer, output, work, 0);
    buffer[0] = std::exp (output[0]);
    buffer[1] = std::exp (output[1]);
    for (int k = 1; k < m; ++k)
    {
        const double level = std::exp (output[2 * k]), phase = output[2 * k + 1];
        buffer[2 * k] = level * std::cos (phase);
        buffer[2 * k + 1] = level * std::sin (phase);
    }

    // The impulse response; its first M samples are the kernel.
    fft.perform (buffer, output, work, 1);
    for (int i = 0; i < m; ++i)
        kernel[i] = output[i] * scale;

    return significantLength (kernel, m);
}
} // namespace kestrune
