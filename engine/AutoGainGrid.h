#pragma once

#include <array>
#include <complex>

namespace kestrune
{
/** The grid on which auto gain measures loudness: 31 frequencies from 20 Hz
    to 20480 Hz in thirds of an octave, weighted by pink noise (1/f) and the
    C-weighting curve. Built once, immutable; fixed storage, so a measurement
    can run on the audio thread. */
class AutoGainGrid
{
public:
    static constexpr int pointCount = 31;

    AutoGainGrid();

    /** The weighted level of response (pointCount values in grid order)
        relative to a flat response, at least 1e-6. A flat response gives
        exactly 1. Allocates nothing. */
    double weightedRms (const std::complex<double>* response) const noexcept;

    std::array<double, pointCount> frequencies; // Hz, ascending
    std::array<double, pointCount> weights;
    double referenceRms = 1.0;

private:
    double integrate (const std::array<double, pointCount>& values) const noexcept;
};
} // namespace kestrune
