#pragma once

#include "engine/DelayLine.h"
#include "engine/EqCore.h"
#include "engine/EqEngine.h"
#include "engine/EqEnums.h"
#include "engine/EqSettings.h"
#include "engine/FirFilter.h"
#include "engine/HalfBandFir.h"
#include "engine/SampleBlock.h"

#include <cstdint>

namespace kestrune
{
/** One complete processing path for one sample type: the quality mode with
    its oversampling factor and latency, the resampling stages of Full, the
    fixed kernels of Eco, the delays that keep dry and wet aligned, the direct
    core, and the output gain and bypass crossfade.

    Construction and preparation allocate; chunk processing allocates nothing,
    takes no lock but the Live engine's hand-over lock, and works on fixed
    storage of one chunk (2 and 4 times that when oversampled). The processor
    changes settings only while it holds the callback lock under which the
    chunks run, so nothing here is guarded; the Live engine guards its own
    cores (EqEngine.h).
*/
template <typename T>
class EqChain
{
public:
    EqChain();

    EqChain (const EqChain&) = delete;
    EqChain& operator= (const EqChain&) = delete;

    /** Prepares for a host rate in the current quality mode: oversampling
        factor, latency, the direct core at the processing rate (Full, Eco) or
        the Live engine (Live), the delays and the bypass ramp. Allocates; never while a chunk is processed. Bands are
        fractions of the processing rate, so they need designing again after a
        change of the factor. */
    void prepare (double hostRate);

    /** Returns every filter, delay and core to silence; the Live engine first
        stages its pending change, whatever the quality. Not while a chunk is
        processed. */
    void reset() noexcept;

    /** The build of the hot stereo loops that the resampling stages, the Eco
        kernels and the direct core's output stage run (prepare takes the one
        in force). Not while a chunk is processed. */
    void useSimdKernels (const SimdKernels& kernels) noexcept;

    /** Processes one chunk in place: the bypass decision, the dry copy, the
        path of the quality mode and factor, then output gain and bypass.
        bypassFlag is the host's bypass for this block. Audio thread. */
    void processChunk (SampleBlock<T>& block, bool bypassFlag) noexcept;

    /** The last step of every chunk: output gain on the processed signal,
        then the crossfade with the dry signal (the input delayed by the
        latency). The result is left in wet. Audio thread. */
    void applyOutputGainAndBypass (const SampleBlock<T>& dry, SampleBlock<T>& wet) noexcept;

    /** Applies the given parts of settings (EqSettings::Part; the channel mode is EqDsp's),
        routed by the quality mode: in Live to the engine's writers, which keep the pending
        core and hand it to the audio thread; in Full and Eco to the direct core at once.
        Frequencies are fractions of the host rate; the chain divides them by its factor. A
        high pass switched off keeps its coefficients, so the switch fades (the direct core's
        ramp, the Live engine's crossfade) rather than clicks. The model compiled elsewhere
        allocates nothing once the cores' scopes reserved for it. Callers hold the processor's
        callback lock. */
    void apply (const EqSettings& settings, uint32_t parts);

    /** The quality mode, QualityMode; the next prepare takes it. */
    void setQualityMode (int mode) noexcept { qualityMode = mode; }
    int getQualityMode() const noexcept { return qualityMode; }

    /** Host samples, reported to the host. */
    int getLatency() const noexcept { return latency; }

    /** The core that processes now: the direct core in Full and Eco, the Live engine's active
        core in Live. */
    const EqCore<T>& getProcessingCore() const noexcept { return isLive() ? liveEngine.getActiveCore() : directCore; }

    /** Takes the expression error of the core on which this chain parses models: the Live
        engine's pending core in Live, else the direct core. */
    juce::String takeExpressionError()
    {
        return isLive() ? liveEngine.takePendingErrorText() : directCore.takeErrorText();
    }

    /** Room for a model in every core that may select it. Allocates. */
    void reserveFor (const CompiledBandModel& model)
    {
        directCore.reserveFor (model);
        liveEngine.reserveFor (model);
    }

    /** The Live engine's update (EqEngine::update), whatever the quality. */
    void updateLiveEngine() noexcept { liveEngine.update(); }
    /** The Live engine's reset: a pending change is taken over at once. */
    void resetLiveEngine() noexcept { liveEngine.reset(); }

private:
    friend struct EqProbe;

    int32_t qualityMode = QualityMode::full;
    int32_t osFactor = 1;      // FIR oversampling factor 1, 2 or 4; 1 in Live
    double hostRate = 44100.0; // recorded by Full and Eco preparation

    HalfBandFir<T> interpolator2x{ 345, 2.0 };
    DecimatorStage<T> decimator2x{ 345 };     // the 2x path with a non-linear stage
    DecimatorStage<T> decimator2xShort{ 47 }; // the 2x path without one
    Interpolator4x<T> interpolator4x;
    Decimator4x<T> decimator4x;
    T decimatorCarry = T (0.0); // the 2x-rate sample carried between chunks by the 4x down-sampling

    FirFilter<T> ecoKernel2x; // 65-tap half-band table, 64 taps loaded
    int32_t ecoFactor2x = 2;
    FirFilter<T> ecoKernel4x; // 129-tap quarter-band table, 128 taps loaded
    int32_t ecoFactor4x = 4;

    DelayLine<T> inputDelay;  // the input the Full paths add back; latency samples
    DelayLine<T> branchDelay; // 74 in Full at 2x: aligns the short down-sampler
    DelayLine<T> dryDelay;    // the dry signal of the bypass crossfade; latency samples
    int32_t latency = 0;      // host samples, reported to the host

    EqCore<T> directCore;   // processed in Full and Eco
    EqEngine<T> liveEngine; // processes Live, with its own cores and locks

    bool forceBypass = false; // the product's bypass parameter
    int32_t bypassRampLength = 1600;
    int32_t bypassRampPosition = 0; // weight of the processed signal x bypassRampLength
    bool bypassed = true;           // bypass state of the last chunk
    double outputGain = 1.0;        // linear, on the processed signal only

    bool isLive() const noexcept { return qualityMode == QualityMode::live; }
    void processFullyBypassed (SampleBlock<T>& block) noexcept;
    void processFull2x (SampleBlock<T>& block) noexcept;
    void process4x (SampleBlock<T>& block) noexcept;
    void processFull4x (SampleBlock<T>& block) noexcept;
    void processEcoOversampled (SampleBlock<T>& block, FirFilter<T>& kernel, int factor) noexcept;
    void processEco1x (SampleBlock<T>& block) noexcept;
    void processLive (SampleBlock<T>& block) noexcept;

    /** A copy of the chunk through inputDelay: the input the Full paths add back. */
    void delayInput (const T* x, T* delayed, int n) noexcept;

    /** What the direct core's full sequence changes in factor consecutive
        blocks of n up-sampled samples: change = processed - up. */
    void computeCoreChange (const T* up, T* change, int n, int factor) noexcept;
};
} // namespace kestrune
