#pragma once

#include "engine/DelayLine.h"
#include "engine/FirFilter.h"

#include <vector>

/** The normalised linear-phase half-band lowpass of numTaps taps (cut-off at a
    quarter of the rate, seven-term cosine window, DC gain 1). */
std::vector<double> designHalfBandKernel (unsigned numTaps);

/** A half-band FIR stage split into its centre tap and its odd branch (the
    non-zero taps at odd distance from the centre). The taps at even non-zero
    distance are zero and never computed. */
template <typename T>
class HalfBandFir
{
public:
    std::vector<double> kernel; // the full normalised kernel
    FirFilter<T> oddBranch;     // odd-distance taps times the gain
    T* history = nullptr;       // ring + spare room for one chunk
    AlignedBuffer<T> ring;
    int32_t historyLength = 0;
    int32_t position = 0;
    double centreGain = 0.0;

    HalfBandFir (unsigned numTaps, double gain) : kernel (designHalfBandKernel (numTaps))
    {
        const unsigned centre = numTaps / 2;
        centreGain = kernel[centre] * gain;

        std::vector<double> branch;
        for (unsigned i = (centre % 2 == 0) ? 1u : 0u; i < numTaps; i += 2)
            branch.push_back (kernel[i] * gain);

        oddBranch.setCoefficients (branch.data(), (unsigned) branch.size());

        historyLength = (int32_t) centre + 1;
        // The padded dot product of the branch reads past the doubled window,
        // so the ring carries the FIR's tail room as well.
        ring.allocate (FirFilter<T>::ringSizeFor (historyLength));
        history = ring.get() + FirFilter<T>::spareRoom;
        position = historyLength;
    }

    HalfBandFir (const HalfBandFir&) = delete;
    HalfBandFir& operator= (const HalfBandFir&) = delete;

    void clearHistory() noexcept
    {
        ring.clear();
        position = historyLength;
    }
};

/** A half-band down-sampler: the stage (gain 1) and the delay that aligns the
    even input samples with the odd branch's group delay. */
template <typename T>
class DecimatorStage
{
public:
    HalfBandFir<T> filter;
    DelayLine<T> centreDelay;
    double centreGainCopy;

    explicit DecimatorStage (unsigned numTaps) : filter (numTaps, 1.0), centreGainCopy (filter.centreGain)
    {
        centreDelay.setLength ((unsigned) ((filter.oddBranch.numTaps + 1) / 2 - 1));
    }
};

/** Two up-sampling stages, host rate to 2x (345 taps) and 2x to 4x (47 taps). */
template <typename T>
class Interpolator4x
{
public:
    HalfBandFir<T> first{ 345, 2.0 };
    HalfBandFir<T> second{ 47, 2.0 };
};

/** Two down-sampling stages: first 2x to host rate (345 taps), second 4x to 2x (47 taps). */
template <typename T>
class Decimator4x
{
public:
    DecimatorStage<T> first{ 345 };
    DecimatorStage<T> second{ 47 };
};
