#pragma once

// The host-facing order of the product's parameters: the processor builds its table in this
// order and the editor binds its controls by it. Nothing else here, so both may include it.

namespace kestrune
{
/** The equaliser's 21 parameters, by index. */
namespace ParamIndex
{
enum : int
{
    lowBandGain,
    lowBandFreq,
    lowBandShape,
    midBandGain,
    midBandFreq,
    highBandGain,
    highBandFreq,
    highBandShape,
    eqModel,
    eqSat,
    hpFreq,
    outSatModel,
    outSatDrive,
    outGain,
    bypass,
    mode,
    lowBandBypass,
    midBandBypass,
    highBandBypass,
    autoGain,
    /** The one parameter whose application may allocate and wait on the audio thread: a
        quality change prepares both chains anew (new rates, kernels and delay lengths) under
        dspLock while the callback lock is held, and tells the host the new latency. Every
        other parameter is applied there without allocating or waiting. */
    quality,
    count
};
} // namespace ParamIndex
} // namespace kestrune
