#pragma once

#include "engine/DelayLine.h"
#include "engine/FirFilter.h"
#include "engine/S_Sample.h"
#include "engine/SampleBlock.h"
#include "engine/SimdKernels.h"
#include "engine/VectorOps.h"

#include <type_traits>
#include <vector>

namespace kestrune
{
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
    const SimdKernels* simd = &activeSimdKernels(); // the stereo dot products' build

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

    /** Up-samples count inputs (at most maxChunkSize) to 2 x count outputs:
        the centre tap on the even outputs, the odd branch on the odd ones. All
        inputs enter the history before any output is written. Audio thread. */
    void interpolate (const T* in, T* out, int count) noexcept
    {
        storeBelow (history, position, in, count);
        const int centre = historyLength / 2;
        const T* newest = history + position - 1;
        for (int i = 0; i < count; ++i)
            out[2 * i] = centreGain * newest[centre - i];
        oddBranchOutputs (newest, out + 1, 2, count);
        position = advanceWindow (history, position, historyLength, count);
    }

    /** One down-sampling step of the odd branch: count samples (at most
        maxChunkSize, every stride-th of in) enter the history; out receives
        the branch's output for each. Audio thread. */
    void filterOdd (const T* in, int stride, T* out, int count) noexcept
    {
        storeBelow (history, position, in, count, stride);
        oddBranchOutputs (history + position - 1, out, 1, count);
        position = advanceWindow (history, position, historyLength, count);
    }

    /** The odd branch's history advances without computing its output. */
    void storeOdd (const T* in, int stride, int count) noexcept
    {
        storeBelow (history, position, in, count, stride);
        position = advanceWindow (history, position, historyLength, count);
    }

private:
    // The odd branch against newest - j into out[j x stride] for j < count.
    void oddBranchOutputs (const T* newest, T* out, int stride, int count) noexcept
    {
        if constexpr (std::is_same_v<T, S_Sample>)
        {
            simd->firDotProducts (oddBranch.kernel.get(), oddBranch.paddedLength(), asDoubles (newest), 1, count,
                                  asDoubles (out), stride);
        }
        else
        {
            for (int j = 0; j < count; ++j)
                out[j * stride] = oddBranch.dotProduct (newest - j);
        }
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

    /** Down-samples 2 x count inputs (count at most maxChunkSize) to count
        outputs: the even inputs through the centre delay and tap, the odd ones
        through the odd branch. Audio thread. */
    void decimate (const T* in, T* out, int count) noexcept
    {
        ScratchSamples<T, maxChunkSize> oddRoom;
        T* const odd = oddRoom.data();
        filter.filterOdd (in + 1, 2, odd, count);
        for (int j = 0; j < count; ++j)
            out[j] = centreGainCopy * centreDelay.processSample (in[2 * j]) + odd[j];
    }

    /** Takes 2 x count inputs into the centre delay and the odd branch's
        history as decimate does, without computing any output: keeps an idle
        down-sampler holding what it would hold had it run. Audio thread. */
    void store (const T* in, int count) noexcept
    {
        for (int j = 0; j < count; ++j)
            centreDelay.processSample (in[2 * j]);
        filter.storeOdd (in + 1, 2, count);
    }

    void clearHistory() noexcept
    {
        filter.clearHistory();
        centreDelay.clear();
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
} // namespace kestrune
