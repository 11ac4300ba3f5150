#pragma once

#include "engine/Biquad.h"
#include "engine/Saturation.h"

namespace kestrune
{
/** One step of a Mellow or Deep output-stage detector: the running mean square
    of the signal after the gain in use, turned into the next gain through the
    tanh ratio and the smoother. level is the drive times the detector's scale.
    Lane-wise, so one step may run several detectors side by side. Audio thread. */
template <typename T>
inline T detectorStep (T signal, T gain, T& meanSquare, double alpha, double level, Biquad<T>& smoother) noexcept
{
    const T d = signal * gain;
    meanSquare = meanSquare + alpha * (d * d - meanSquare);
    const T e = level * laneSqrt (meanSquare) + T (1e-18);
    return smoother.processSample (tanhRatio (e));
}
} // namespace kestrune
