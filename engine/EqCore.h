#pragma once

#include "engine/AnalogPrototype.h"
#include "engine/AutoGainGrid.h"
#include "engine/BiquadCascade.h"
#include "engine/EQBandExpression.h"
#include "engine/EqEnums.h"
#include "engine/FirstOrderSection.h"
#include "engine/OutputStage.h"
#include "engine/ResponseTable.h"
#include "engine/SampleBlock.h"

#include <bitset>
#include <complex>
#include <cstdint>

namespace kestrune
{
/** One complete equaliser configuration with its running state: the model,
    three bands, the 18 dB per octave high pass, the output stage, the EQ
    saturation and the automatic gain compensation.

    A core has no lock of its own: a chain's direct core is changed under the
    processor's callback lock, which keeps the audio thread out; the Live
    engine's cores are guarded by the engine. The scope's scopeLock guards
    only the evaluation of a custom model and the taking of its error text.
*/
template <typename T>
class EqCore
{
public:
    static constexpr int numBands = 3;
    using BandSet = std::bitset<numBands>; // bit 0 low, 1 mid, 2 high

    EqCore();

    // Cores are handed over by a configuration copy that keeps the running
    // state (below); a plain copy would be wrong for both.
    EqCore (const EqCore&) = delete;

    /** Takes the other core's configuration (model, scope configuration,
        coefficients, prototypes, band sets, output stage, tables, auto-gain
        settings and factor) and keeps this core's running state, so that it
        goes on from its own histories without a click. A different high-pass
        ramp length restarts the ramp at its end. Allocates nothing between
        cores prepared for the same rate; the Live engine hands cores over
        with it on the audio thread. */
    EqCore& operator= (const EqCore& other) noexcept;

    /** Takes the other core's running state: ramp positions, every history,
        the output stage's detectors, the servo, the auto-gain glide and the
        level envelopes, so that this core continues where the other stands.
        Audio thread. */
    void copyRunningState (const EqCore& other) noexcept;

    /** Designs band 0 (low), 1 (mid) or 2 (high) for the core's model: shape as
        BandShape, f a fraction of the core's rate, g linear. Writes only
        coefficients; section histories continue. Returns false, changing
        nothing, for a band outside 0..2. A built-in model allocates nothing,
        nor does a custom model once its scope reserved for it. */
    bool designBand (int band, int shape, bool bypass, double f, double g);

    /** Selects a built-in model (0 to 3) or the custom model running compiled, a
        model compiled elsewhere (null or an empty text: none; one that did not parse
        leaves the built-in model and its error in the scope). Bands are not designed
        again here. Returns whether the custom model is in use. The model the scope
        replaced comes back in compiled. Allocates nothing once the scope has reserved
        for the model. Audio thread. */
    bool selectModel (int model, typename EQBandExpression<T>::ModelPtr& compiled) noexcept;

    /** The high pass, off or at f (fraction of the processing rate). When off
        the coefficients stay, so the ramp fades the last design out. */
    void setHighPass (bool off, double f);

    void setAutoGainOn (bool on);

    /** Per-rate preparation: rate is the core's processing rate, stageRate the
        rate of its output stage, soft clip and level envelopes. Allocates. */
    void prepare (double rate, double stageRate);

    /** Fills out (table.size() values) with the response of the three bands
        and the high pass and, when given, bandsOnly with that of the bands
        alone: from the analogue prototypes or from the digital sections. The
        high pass is always the digital one. Reads coefficients only. */
    void computeResponse (const ResponseTable& table, std::complex<double>* out, std::complex<double>* bandsOnly,
                          bool fromPrototypes) const noexcept;

    /** Recomputes autoGainFactor as 1 / the weighted level of the band
        response, when auto gain is on and the core is prepared. Fixed storage:
        may run inside a band design on the audio thread. */
    void computeAutoGain() noexcept;

    /* Processing (EqCoreProcessing.cpp). Every block is processed in place;
       all of these run on the audio thread and allocate nothing. */

    /** The whole sequence of the Full quality: bands with the EQ saturation
        split, output stage, soft clip, high pass and auto gain. */
    void processFull (SampleBlock<T>& block) noexcept;

    /** The band stage. With the EQ saturation on and a boosting band, the
        boosting bands run first and boostPart receives what they added;
        hasBoostPart says whether it was produced. */
    void processBands (SampleBlock<T>& block, SampleBlock<T>& boostPart, bool& hasBoostPart) noexcept;

    /** The high pass with its 50 ms on/off ramp, then the auto-gain factor
        (with its 50 ms glide unless this is a Live core). */
    void processHighPass (SampleBlock<T>& block) noexcept;

    /** The EQ saturation: exchanges the boost part in the block for its
        soft-clipped form. Nothing when hasBoostPart is false. */
    void softClip (SampleBlock<T>& block, const SampleBlock<T>& boostPart, bool hasBoostPart) noexcept;

    /** The non-linear stages on a block: the output stage, then the EQ
        saturation when hasBoostPart. Audio thread. */
    void processStages (SampleBlock<T>& block, const SampleBlock<T>& boostPart, bool hasBoostPart) noexcept;

    /** The Eco step: bands and high pass only, switched at once, without
        the auto gain (the chain applies it). */
    void processEco (SampleBlock<T>& block) noexcept;

    /** An output-stage flavour or the EQ saturation is switched on. */
    bool hasNonLinearStage() const noexcept { return eqSat || outputStage.model != OutputStageModel::linear; }

    /** Running state back to rest: histories, detectors, servo, envelopes;
        the high-pass ramp at its end and no auto-gain glide. Settings and
        coefficients stay. Not for the audio thread while it processes. */
    void reset() noexcept;

    /** The level envelopes' present value (0 while the stage is off), both lanes averaged:
        the activity the editor shows. */
    double outputStageLevel() const noexcept;
    double eqSatLevel() const noexcept;

    /** The scope's last expression error, cleared as it is taken. Takes scopeLock. */
    juce::String takeErrorText() { return scope.takeErrorText(); }

    /** Room in the scope for a model that may be selected later. Allocates. */
    void reserveFor (const CompiledBandModel& model) { scope.reserveFor (model); }

private:
    // The chain and the Live engine drive their cores' fields directly; tests read them
    // through EqProbe.
    template <typename>
    friend class EqChain;
    template <typename>
    friend class EqEngine;
    friend struct EqProbe;
    friend struct EqCoreBandAccess; // EqCoreProcessing.cpp

    int32_t modelType = EqModel::american;
    double sampleRate = 44100.0; // processing rate in Hz
    EQBandExpression<T> scope;   // a custom model's expression and its scopeLock
    bool liveCore = false;       // high-pass switch at once, auto gain without a glide

    int32_t hpRampLength = 1600;
    int32_t hpRampPosition = 0;
    bool hpOff = true;
    FirstOrderSection<T> hpFirstOrder;
    Biquad<T> hpSecondOrder; // Q 1

    BiquadCascade<T> bandFilters{ numBands };
    AnalogPrototype bandPrototypes[numBands];
    BandSet enabledBands;   // not bypassed
    BandSet processedBands; // section is run
    BandSet boostBands;     // enabled and gain above 1
    BandSet identityBands;  // section exactly the pass-through

    OutputStage<T> outputStage;
    bool eqSat = false;
    T satServoState = T (0.0);
    T satServoCoef = T (0.0);
    FirstOrderSection<T> satDcBlocker; // 2 Hz high pass after the soft clip

    AutoGainGrid autoGainGrid;
    ResponseTable responseTable; // over the grid at the core's rate; empty until prepared
    bool autoGainFromPrototypes = false;
    bool autoGainDeferred = false;
    bool autoGainOn = false;
    double autoGainTarget = 1.0;
    double autoGainStart = 1.0;
    double autoGainFactor = 1.0;
    int32_t autoGainRampPosition = 0;
    int32_t autoGainRampLength = 0;

    Biquad<T> outputLevelEnvelope;
    Biquad<T> eqSatLevelEnvelope;

    // What the built-in bands reach at this rate, which a custom model's filters are held to.
    BandReach bandReach;

    void updateIdentityBands() noexcept;

    SoftClipServo<T> makeSoftClipServo (const SampleBlock<T>& boostPart, T* change) noexcept;
    /** The rest of the soft clip once the servo filled change: the DC
        blocker and the sum. */
    void finishSoftClip (SampleBlock<T>& block, T* change) noexcept;

    /** Records the band's values for the expression scope (whatever the
        model) and, for a custom model (4), designs the band by evaluating the
        model's expression. Returns true when the band was the expression's. */
    bool designBandByExpression (int band, int shape, double f, double g);
};
} // namespace kestrune
