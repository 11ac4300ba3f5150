#pragma once

#include "engine/RealFft.h"

#include <complex>

namespace kestrune
{
/** The Live engine's correction filter: a causal FIR whose magnitude response
    is |wanted| / |actual| on the M + 1 bins k / M x half the rate, with the
    minimum phase, built by the cepstral method on a transform of N = 2M
    points. Its energy sits at its start, so it adds no latency.

    wanted and actual hold M + 1 values; fft is a plan of size 2M; buffer,
    output and work are three arrays of 2M doubles the design may overwrite;
    kernel receives M taps. Returns the kernel's length (1 .. M): the taps
    are cut after the last one above 1e-5 in magnitude, at the next sign
    change or exact zero. Nulls count as -144 dB. Allocates nothing. */
int designCorrectionKernel (const std::complex<double>* wanted, const std::complex<double>* actual, int halfSize,
                            const RealFft& fft, double* buffer, double* output, double* work, double* kernel) noexcept;
} // namespace kestrune
