#pragma once

#include "engine/RealFft.h"

#include "FilterMeasure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrune::test
{
/** Largest alias product of a steady sine at FFT bin `bin`, in dB relative to
    the fundamental: the harmonics above half the rate folded back, measured
    over the last n samples (a whole number of periods, so no window). */
inline double worstAliasDbc (const std::vector<double>& y, int n, int bin)
{
    RealFft fft (n);
    std::vector<double> spectrum ((size_t) n), work ((size_t) n);
    fft.perform (y.data() + y.size() - (size_t) n, spectrum.data(), work.data(), 0);
    const auto magnitude = [&] (long k)
    { return std::hypot (spectrum[(size_t) (2 * k)], spectrum[(size_t) (2 * k + 1)]); };

    double worst = 0.0;
    // Up to harmonic 250: harmonic 255 of bin 464 of 4096 folds onto the fundamental.
    for (long h = 2; h <= 250; ++h)
    {
        if (h * bin < n / 2)
            continue; // a harmonic in the band, not an alias
        long k = h * bin % n;
        k = k > n / 2 ? n - k : k;
        if (k != 0 && k != n / 2)
            worst = std::max (worst, magnitude (k));
    }
    return toDb (worst / magnitude (bin));
}

// A 5 kHz tone (bin 464 of 4096 at 44.1 kHz, 4996.6 Hz), two seconds to settle.
constexpr int aliasFftSize = 4096, aliasBin = 464;

inline std::vector<double> aliasInput (double amplitude)
{
    std::vector<double> x (2 * 44100);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * std::sin (2.0 * pi * aliasBin * (double) (i % aliasFftSize) / aliasFftSize);
    return x;
}
} // namespace kestrune::test
