#pragma once

#include "engine/Biquad.h"
#include "engine/FirstOrderSection.h"

#include <complex>
#include <vector>

namespace kestrune
{
/** For a list of frequencies: the unit delay e^(-j 2 pi min(f / rate, 0.5))
    at which digital sections are evaluated, and the angular frequency 2 pi f
    at which analogue prototypes are. A frequency above half the rate gets the
    unit delay of half the rate (-1). */
struct ResponseTable
{
    std::vector<std::complex<double>> unitDelays;
    std::vector<double> angularFrequencies;

    int size() const noexcept { return (int) unitDelays.size(); }
    bool empty() const noexcept { return unitDelays.empty(); }
};

/** Rebuilds table for count frequencies (Hz) at rate. Allocates. */
void buildResponseTable (ResponseTable& table, const double* frequencies, int count, double rate);

/** The response of one second-order section at the unit delay z. Where the
    denominator vanishes (|D| <= 1e-9, or NaN) the ratio of the derivatives
    stands in for it; the exact pass-through gives exactly 1. */
std::complex<double> biquadResponseAt (const BiquadCoefficients& section, std::complex<double> z) noexcept;

/** The response of the high pass (first-order section, then second-order) at z. */
std::complex<double> highPassResponseAt (const FirstOrderCoefficients& firstOrder,
                                         const BiquadCoefficients& secondOrder, std::complex<double> z) noexcept;

/** The response of one second-order section at every table entry. Where the
    denominator vanishes (|D| <= 1e-9, or NaN) the ratio of the derivatives
    stands in for it. Writes table.size() values; allocates nothing. */
void biquadResponse (const BiquadCoefficients& section, const ResponseTable& table, std::complex<double>* out) noexcept;

/** The response of the high pass: the first-order section followed by the
    second-order one. Writes table.size() values; allocates nothing. */
void highPassResponse (const FirstOrderCoefficients& firstOrder, const BiquadCoefficients& secondOrder,
                       const ResponseTable& table, std::complex<double>* out) noexcept;
} // namespace kestrune
