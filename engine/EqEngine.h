#pragma once

#include "engine/AlignedBuffer.h"
#include "engine/BiquadCascade.h"
#include "engine/EqCore.h"
#include "engine/EqSettings.h"
#include "engine/FirFilter.h"
#include "engine/RealFft.h"
#include "engine/ResponseTable.h"
#include "engine/SampleBlock.h"
#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrune
{
/** The engine of the "Live" quality: no latency, settings computed away from
    the audio thread and faded in.

    Each core travels with its correction FIR, which makes the band sections'
    magnitude follow their analogue prototypes with the minimum phase:
    - writers design pendingCore (it never processes audio);
    - update() turns a copy of it into a finished core (correction kernel,
      automatic gain) and publishes it as stagedCore;
    - the audio thread takes the staged core over at the start of a chunk and
      crossfades from the former active core (kept running as previousCore)
      to the new one over 20 ms;
    - every core's audio runs the bands and the high pass at the host rate,
      and only the change that its non-linear stages make passes through an
      internal up-sampling with recursive anti-alias filters.

    Threads and locks:
    - Writers are threads that hold the processor's callback lock (the audio
      thread between chunks, or another thread that got the lock). They take
      pendingLock.
    - update() runs on the refresh thread, on the audio thread for long or
      offline blocks, and in reset(); two runs may overlap, so updateLock
      keeps whole runs apart: one change is taken by exactly one run, and the
      staged core never goes back to an older take-over. It holds pendingLock
      only to copy the pending core, stagedLock only to publish, and
      allocates under neither.
    - The audio thread alone touches activeCore, previousCore, their
      corrections, the crossfade and the three cascades. It takes stagedLock
      (blocking, briefly) at most once per chunk, only to take a staged core
      over.
    - prepare() and reset() run while nothing else touches the engine (the
      processor holds its DSP lock and the callback lock).

    Lock order (all the plug-in's locks: framework/THREADING.md): updateLock
    before pendingLock and before stagedLock, which are never held together;
    a core's scopeLock comes after pendingLock.
*/
template <typename T>
class EqEngine
{
public:
    /** Builds the cores (Live cores: high pass switched at once, auto gain
        from the prototypes and left to update()), prepares for 44.1 kHz and
        stages the first core. Allocates. */
    EqEngine();

    EqEngine (const EqEngine&) = delete;
    EqEngine& operator= (const EqEngine&) = delete;

    /** Prepares for a host rate: the saturation's oversampling factor and
        anti-alias filters, the cores, the crossfade length, the correction
        design's transform, and every correction filter with room for the
        longest kernel and an identity kernel. Leaves a change pending, so the
        next update() builds a core for the rate. Allocates. */
    void prepare (double hostRate);

    /** Runs update(), takes its core over at once (the histories restart
        anyway) and returns the running state to silence with no crossfade. */
    void reset() noexcept;

    /* Writers: any thread that holds the processor's callback lock. Each
       stores the value in pendingSettings; when it differs from the value
       stored before, it is applied to pendingCore and marks a change.
       Frequencies are fractions of the host rate, gains linear. */

    /** Band 0 (low), 1 (mid) or 2 (high). A band not bypassed at 0.39 of the
        rate or above leaves the band sections and is carried by the
        correction filter alone. Returns false for a band outside 0..2. */
    bool setBand (int band, int shape, bool bypass, double f, double g);

    void setHighPass (bool off, double f);
    void setOutputStageModel (int model);
    void setDrive (double drive); // linear drive gain times 1.995
    void setEqSat (bool on);

    /** Always marks a change: the factor is computed by update(). */
    void setAutoGainOn (bool on);

    /** The chosen built-in model and the expression that replaces it (empty
        for none); on a change the three bands are designed again. Returns
        whether the pending core runs the custom model. Compiles the text
        here, which allocates: the audio thread uses the form below. */
    bool setModel (int model, const juce::String& expression);

    /** setModel for a model compiled elsewhere (null: no expression). The
        model the pending core replaced comes back in compiled, for release
        off the audio thread. Allocates nothing once the pending core's scope
        has reserved for the model. */
    bool setModel (int model, typename EQBandExpression<T>::ModelPtr& compiled);

    /** Stages the pending change, if any, as a finished core: copies
        pendingCore, designs its correction kernel and automatic gain without
        holding pendingLock or stagedLock, and publishes it. Returns at once
        when nothing is pending. Allocates nothing. */
    void update() noexcept;

    /** The Live step for one chunk (at most 32 samples, in place): takes a
        staged core over when no crossfade runs, then processes the chunk with
        the active core, mixed with the previous core while a crossfade runs.
        Audio thread. */
    void processChunk (SampleBlock<T>& block) noexcept;

    /** One core's pass over a block in place: bands, correction filter, the
        non-linear stages oversampled by satOversampling, high pass and auto
        gain. Audio thread. */
    void process (EqCore<T>& core, FirFilter<T>& correction, SampleBlock<T>& block) noexcept;

    /** Samples of a crossfade at a host rate: ceil(0.02 x rate). */
    static uint32_t crossfadeLengthFor (double hostRate) noexcept;

    /** The size of the correction transform at a host rate: the smallest
        2^j 3^a 5^b (j >= 5) not below twice ceil(0.0029 x rate). */
    static int correctionFftSizeFor (double hostRate) noexcept;

    /** The core the audio thread runs now (its level envelopes are the editor's). Audio
        thread, or a thread that holds the processor's callback lock. */
    const EqCore<T>& getActiveCore() const noexcept { return activeCore; }

    /** The expression error of the pending core, where the writers parse models. Takes the
        scope's lock; the caller holds the processor's callback lock. */
    juce::String takePendingErrorText() { return pendingCore.takeErrorText(); }

    /** Room in the pending core's scope for a model that may be selected later. Allocates. */
    void reserveFor (const CompiledBandModel& model) { pendingCore.reserveFor (model); }

private:
    friend struct EqProbe;

    // Writers' side, guarded by pendingLock.
    CoreSettings appliedSettings; // taken over by the last update
    int32_t appliedModelType = EqModel::american;
    juce::String appliedExpression;
    CoreSettings pendingSettings; // as the writers last set them
    int32_t pendingModelType = EqModel::american;
    juce::String pendingExpression;
    std::atomic<bool> settingsDirty{ false };
    EqCore<T> pendingCore;
    FirFilter<T> pendingCorrection; // never receives a kernel of its own

    // Guarded by stagedLock.
    EqCore<T> stagedCore;
    FirFilter<T> stagedCorrection;
    std::atomic<bool> stagedReady{ false };

    kestrune::RankedCriticalSection pendingLock{ 5, "pendingLock" }; // recursive, priority-inheriting
    kestrune::RankedCriticalSection stagedLock{ 5, "stagedLock" };
    kestrune::RankedCriticalSection updateLock{ 4, "updateLock" }; // one update() at a time

    // Audio thread only.
    EqCore<T> activeCore;
    FirFilter<T> activeCorrection;
    EqCore<T> previousCore; // the former active core, meaningful during a crossfade
    FirFilter<T> previousCorrection;
    uint32_t crossfadePosition = 0; // equal to crossfadeLength when none runs
    uint32_t crossfadeLength = 0;

    int32_t satOversampling = 4;
    BiquadCascade<T> satUpFilter{ 4 };     // up-sampled main signal
    BiquadCascade<T> satDiffUpFilter{ 4 }; // up-sampled boost part
    BiquadCascade<T> satDownFilter{ 4 };   // the non-linear change before decimation

    // The correction design, guarded by updateLock.
    int32_t fftHalfSize = 0; // M: the kernel has at most M taps
    ResponseTable binTable;  // the M + 1 bins k / M x half the host rate
    std::unique_ptr<RealFft> fft;
    AlignedBuffer<double, 64> fftBuffer, fftOutput, fftWork;

    /** Designs a pending band and applies the 0.39 rule. */
    void designPendingBand (int band);

    void markChanged() noexcept { settingsDirty.store (true, std::memory_order_release); }

    /** Under pendingLock: a value that differs from the pending one goes to
        the pending settings and the pending core's field, and marks a change. */
    template <typename Value>
    void writePending (Value& pendingValue, Value value, Value& coreValue);

    /** The new kernel of scratchCore into scratchCorrection. */
    void designCorrection() noexcept;

    /** The non-linear stages oversampled by factor 2 or 4 on block. */
    void processOversampled (EqCore<T>& core, SampleBlock<T>& block, const SampleBlock<T>& boostPart,
                             bool hasBoostPart) noexcept;

    // The copy that update() completes, guarded by updateLock.
    EqCore<T> scratchCore;
    FirFilter<T> scratchCorrection;
    std::vector<std::complex<double>> digitalResponse, analogueResponse;
    std::vector<double> kernelTaps;
};
} // namespace kestrune
