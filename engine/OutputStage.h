#pragma once

#include "engine/Biquad.h"
#include "engine/EqEnums.h"
#include "engine/FirstOrderSection.h"
#include "engine/SampleBlock.h"
#include "engine/Saturation.h"
#include "engine/SimdKernels.h"

#include <cmath>
#include <cstdint>

namespace kestrune
{
/** The output stage of a core: its flavour, drive, fixed filters and detector
    states, and the four flavours that colour the signal after the bands.
    Only the members of the flavour in use advance; the others stand still
    until it is selected again. */
template <typename T>
class OutputStage
{
public:
    int32_t model = OutputStageModel::linear; // 0 skips the stage
    double drive = 1.0;                       // drive parameter's linear gain times 1.995

    Biquad<T> silkyFilter1;      // Bessel lowpass 200 Hz
    Biquad<T> silkyFilter2;      // Bessel lowpass 20 Hz
    Biquad<T> sidechainHighPass; // Butterworth high pass 50 Hz

    Biquad<T> mellowSmoother; // lowpass 3 kHz, Q 0.72
    T mellowGain = T (1.0);
    T mellowMeanSquare = T (0.0);
    double mellowAlpha = 0.0;

    Biquad<T> deepLowSmoother;
    T deepLowGain = T (1.0);
    T deepLowMeanSquare = T (0.0);
    double deepLowAlpha = 0.0;

    Biquad<T> deepHighSmoother;
    T deepHighGain = T (1.0);
    T deepHighMeanSquare = T (0.0);
    double deepHighAlpha = 0.0;

    FirstOrderSection<T> deepSplit; // lowpass 1500 Hz

    T funkyPrevious = T (0.0); // previous clamped input of the hysteresis
    T funkyState = T (0.0);
    double funkyRange = std::exp (42.0 * 0.1151292546497023); // 42 dB
    FirstOrderSection<T> funkyPreEmphasis;                    // lowpass 5.5 Hz
    FirstOrderSection<T> funkyDeEmphasis; // high pass 11000 Hz above a 48 kHz stage rate, else 5500 Hz
    FirstOrderSection<T> funkyDcBlocker;  // high pass 5 Hz
    double funkyPreEmphasisGain = 0.0;
    double funkyGainCompensation = 1.0;
    FirstOrderSection<double> funkyDriveSmoother; // lowpass 32 Hz, stepped once per block

    const SimdKernels* simd = &activeSimdKernels(); // the stereo loops' build; prepare takes the one in force

    /** Designs the fixed filters and detector coefficients for the rate the
        stage runs at. Coefficients only: histories, gains and states are left
        to the reset. */
    void prepare (double stageRate);

    /** Histories, gains and detector states to rest. The detector smoothers
        and the Silky level filters start settled on a constant 1, the gains
        and mean squares at 1. Coefficients stay. */
    void reset() noexcept;

    /** Takes the other stage's flavour, drive and every coefficient; this
        stage's histories, gains and detector states stay. */
    void copyConfiguration (const OutputStage& other) noexcept;

    /** Takes the other stage's histories, gains and detector states, so that
        this one continues where the other stands. */
    void copyRunningState (const OutputStage& other) noexcept;

    /** The output stage step on a block, in place: nothing for "Linear";
        otherwise feeds levelEnvelope (the core's activity level of this stage)
        and runs the flavour of model. The flavour may run the EQ
        saturation's servo in its own loop (servo->done then says so), and
        may also add its high-passed change to the block (servo->finished).
        Audio thread. */
    void process (SampleBlock<T>& block, Biquad<T>& levelEnvelope, SoftClipServo<T>* servo = nullptr) noexcept;

private:
    /** Calls f (this stage's section, the other stage's section) for every
        recursive section of the stage. */
    template <typename Function>
    void forEachSectionWith (const OutputStage& other, Function&& f) noexcept
    {
        f (silkyFilter1, other.silkyFilter1);
        f (silkyFilter2, other.silkyFilter2);
        f (sidechainHighPass, other.sidechainHighPass);
        f (mellowSmoother, other.mellowSmoother);
        f (deepLowSmoother, other.deepLowSmoother);
        f (deepHighSmoother, other.deepHighSmoother);
        f (deepSplit, other.deepSplit);
        f (funkyPreEmphasis, other.funkyPreEmphasis);
        f (funkyDeEmphasis, other.funkyDeEmphasis);
        f (funkyDcBlocker, other.funkyDcBlocker);
        f (funkyDriveSmoother, other.funkyDriveSmoother);
    }

    void processSilky (T* x, int n) noexcept;
    void processMellow (T* x, int n) noexcept;
    /** Feeds levelEnvelope with x and runs the flavour. */
    void processDeep (T* x, int n, Biquad<T>& levelEnvelope, SoftClipServo<T>* servo) noexcept;
    void processDeepAlone (T* x, int n) noexcept;
    /** low: x through the split's lowpass, high: x - low, side: low through the side-chain filter. */
    void splitDeep (const T* x, T* low, T* high, T* side, int n) noexcept;
    /** processDeep in the stereo loop of the SIMD build; false (nothing done)
        for mono, or where the two detectors differ in their settings, which
        that loop runs as one. */
    bool processDeepDetectorsAsPair (T* x, int n, Biquad<T>& levelEnvelope, SoftClipServo<T>* servo) noexcept;
    void processFunky (T* x, int n) noexcept;
};
} // namespace kestrune
