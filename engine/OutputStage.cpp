/*
 * Colours blocks of samples in place with the model in use: silky adds harmonics that follow a
 * side-chain level, mellow and deep multiply by detector gains, and funky runs a hysteresis loop
 * between emphasis filters. The coefficients have to be in place, through prepare or
 * copyConfiguration, before process picks the routine. Filter histories, gains and loop states
 * live in members, so consecutive blocks join without a seam. Configuration and running state are
 * copied by separate methods, because a stage may need one without the other. Deep can also carry
 * a caller's servo through the same vector kernel.
 */
#include "engine/OutputStage.h"

#include "engine/DetectorStep.h"
#include "engine/EnvelopeSection.h"
#include "engine/FixedFilters.h"
#include "engine/S_Sample.h"
#include "engine/Saturation.h"
#include "engine/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kestrune
{
namespace
{
// The compensation the Funky flavour needs at its stage rate, in dB.
double funkyCompensationDb (double stageRate)
{
    // The rates are compared exactly, so anything but these four values, 176400 for instance, ends
    // at 0.1 dB.
    if (stageRate == 44100.0 || stageRate == 88200.0)
        return 0.43;
    if (stageRate == 48000.0 || stageRate == 96000.0)
        return 0.325;
    return 0.1;
}

// Fixed levels, 10^(dB / 20) with ln(10) / 20 held as one double, computed once.
const double silkyHarmonicGain = std::exp (-80.0 * 0.1151292546497023);
// 10^(-20 / 20) = 0.1: a drive of 1 gives the mellow and deep detectors a level of 0.1.
const double detectorScale = std::exp (-20.0 * 0.1151292546497023);
const double funkyWorkingLevel = std::exp (38.0 * 0.1151292546497023);

} // namespace

// Derives the rate-dependent coefficients from stageRate. The model, the drive and funkyRange are
// not set here, and the detector gains keep their values; reset is what returns those to rest.
template <typename T>
void OutputStage<T>::prepare (double stageRate)
{
    silkyFilter1.setCoefficients (besselLowpass (200.0 / stageRate));
    silkyFilter2.setCoefficients (besselLowpass (20.0 / stageRate));
    sidechainHighPass.setCoefficients (rbjHighpass (50.0 / stageRate, butterworthTwoQ));

    // A 0.375 ms detector time constant.
    mellowAlpha = deepLowAlpha = deepHighAlpha = 1.0 / (0.000375 * stageRate);

    // Both deep bands get the same smoother and, above, the same alpha. processDeepDetectorsAsPair
    // depends on that equality: if one band is tuned apart from the other, stereo blocks fall back
    // to the separate detectors.
    const BiquadCoefficients smoother = smootherLowpass (3000.0 / stageRate);
    mellowSmoother.setCoefficients (smoother);
    deepLowSmoother.setCoefficients (smoother);
    deepHighSmoother.setCoefficients (smoother);

    deepSplit.setCoefficients (firstOrderLowpass (1500.0 / stageRate));
    funkyPreEmphasis.setCoefficients (firstOrderLowpass (5.5 / stageRate));

    // The comparison is strict, so 48000 itself takes the lower corner. Doubling the rate doubles
    // the corner: 5500 / 48000 and 11000 / 96000 are the same fraction of the rate.
    const bool highStageRate = stageRate > 48000.0;
    funkyDeEmphasis.setCoefficients (firstOrderHighpass ((highStageRate ? 11000.0 : 5500.0) / stageRate));
    // The gain ties the two emphasis filters together: 5.5 Hz x 1000 = 5500 Hz and 5.5 Hz x 2000 =
    // 11000 Hz, the de-emphasis corners. The high pass therefore undoes the low-frequency lift
    // closely; changing one of the three values alone would tilt the response.
    funkyPreEmphasisGain = highStageRate ? 2000.0 : 1000.0;

    funkyGainCompensation = std::exp (funkyCompensationDb (stageRate) * 0.1151292546497023);

    funkyDcBlocker.setCoefficients (firstOrderHighpass (5.0 / stageRate));
    funkyDriveSmoother.setCoefficients (firstOrderLowpass (32.0 / stageRate));

    simd = &activeSimdKernels();
}

// Takes the settings and coefficients of other while the filter histories, detector gains and
// funky loop state stay as they are. A new member that prepare or the caller sets has to be added
// here too, or copies would run with a stale value.
template <typename T>
void OutputStage<T>::copyConfiguration (const OutputStage& other) noexcept
{
    model = other.model;
    drive = other.drive;

    // Section assignment takes the coefficients and keeps the history.
    forEachSectionWith (other, [] (auto& mine, const auto& theirs) { mine = theirs; });

    mellowAlpha = other.mellowAlpha;
    deepLowAlpha = other.deepLowAlpha;
    deepHighAlpha = other.deepHighAlpha;
    funkyRange = other.funkyRange;
    funkyPreEmphasisGain = other.funkyPreEmphasisGain;
    funkyGainCompensation = other.funkyGainCompensation;
    simd = other.simd;
}

// The counterpart of copyConfiguration: histories, gains and loop state, but no coefficients. To
// continue exactly where other stands, a stage needs both. A new member that process carries from
// block to block belongs here and in reset.
template <typename T>
void OutputStage<T>::copyRunningState (const OutputStage& other) noexcept
{
    forEachSectionWith (other, [] (auto& mine, const auto& theirs) { mine.copyHistory (theirs); });

    mellowGain = other.mellowGain;
    mellowMeanSquare = other.mellowMeanSquare;
    deepLowGain = other.deepLowGain;
    deepLowMeanSquare = other.deepLowMeanSquare;
    deepHighGain = other.deepHighGain;
    deepHighMeanSquare = other.deepHighMeanSquare;
    funkyPrevious = other.funkyPrevious;
    funkyState = other.funkyState;
}

template <typename T>
void OutputStage<T>::reset() noexcept
{
    // The detectors rest at unity gain, not at zero: mellow and deep multiply the signal by the
    // gain, so a start from 0 would mute the first samples. Silky still stays silent on silence,
    // since its added terms carry the squared side signal as a factor.
    for (auto* settled : { &silkyFilter1, &silkyFilter2, &mellowSmoother, &deepLowSmoother, &deepHighSmoother })
        settled->settleAt (1.0);

    sidechainHighPass.clearHistory();
    mellowGain = mellowMeanSquare = T (1.0);
    deepLowGain = deepLowMeanSquare = T (1.0);
    deepHighGain = deepHighMeanSquare = T (1.0);

    deepSplit.clearHistory();
    funkyPreEmphasis.clearHistory();
    funkyDeEmphasis.clearHistory();
    funkyDcBlocker.clearHistory();
    funkyDriveSmoother.clearHistory();
    funkyPrevious = funkyState = T (0.0);
}

// Runs the model over the block in place. A linear or empty block returns before the level
// envelope is fed, so the envelope does not advance either. The servo is handed to the deep model
// alone; the other models leave it untouched.
template <typename T>
void OutputStage<T>::process (SampleBlock<T>& block, Biquad<T>& levelEnvelope, SoftClipServo<T>* servo) noexcept
{
    // The routines below hold their work in stack arrays of maxChunkSize, so n must not exceed
    // that.
    const int n = block.numSamples;
    if (model == OutputStageModel::linear || n <= 0)
        return;

    if (model == OutputStageModel::deep)
    {
        processDeep (block.samples, n, levelEnvelope, servo); // feeds the level itself
        return;
    }

    // The envelope has to be fed first, because the routines below overwrite the samples it reads.
    EnvelopeSection::feedLevel (levelEnvelope, block.samples, n, drive);

    switch (model)
    {
        case OutputStageModel::silky:
            processSilky (block.samples, n);
            break;
        case OutputStageModel::mellow:
            processMellow (block.samples, n);
            break;
        case OutputStageModel::funky:
            processFunky (block.samples, n);
            break;
        default:
            break;
    }
}

// Adds an even term, side^2 x r1, and an odd one, side^3 x r2, where r1 and r2 are the fast and
// slow RMS of the high-passed input. With side = 0.5, both RMS values at 0.5 and drive 1, k is
// 0.0001 and the sum added is k x (0.125 + 0.0625) = 0.00001875.
template <typename T>
void OutputStage<T>::processSilky (T* x, int n) noexcept
{
    T side[maxChunkSize], squared[maxChunkSize], fast[maxChunkSize], slow[maxChunkSize];
    std::copy (x, x + n, side);
    sidechainHighPass.process (side, n);

    for (int i = 0; i < n; ++i)
        fast[i] = slow[i] = squared[i] = side[i] * side[i];

    silkyFilter1.process (fast, n);
    silkyFilter2.process (slow, n);

    const double k = silkyHarmonicGain * drive;
    for (int i = 0; i < n; ++i)
    {
        // A recursive filter's output can dip slightly below zero even for squared input; the
        // square root would then be NaN and spoil the sample.
        const T r1 = laneSqrt (laneMax (fast[i], T (0.0)));
        const T r2 = laneSqrt (laneMax (slow[i], T (0.0)));
        x[i] = x[i] + k * squared[i] * r1 + k * squared[i] * side[i] * r2;
    }
}

// The detector listens to the high-passed copy, while the gain is applied to the full signal, so
// low frequencies are turned down with the rest but steer the gain less.
template <typename T>
void OutputStage<T>::processMellow (T* x, int n) noexcept
{
    T side[maxChunkSize];
    std::copy (x, x + n, side);
    sidechainHighPass.process (side, n);

    const double level = drive * detectorScale;
    T gain = mellowGain;
    T meanSquare = mellowMeanSquare;
    for (int i = 0; i < n; ++i)
    {
        const T next = detectorStep (side[i], gain, meanSquare, mellowAlpha, level, mellowSmoother);
        x[i] = x[i] * gain; // the gain from before this sample's update
        gain = next;
    }
    // The loop ran on local copies; without this write-back the next block would start from the
    // old gain.
    mellowGain = gain;
    mellowMeanSquare = meanSquare;
}

// The paired path must refuse before it changes anything: after a false, this method feeds the
// level envelope and runs both bands from the start, so earlier changes would count twice.
template <typename T>
void OutputStage<T>::processDeep (T* x, int n, Biquad<T>& levelEnvelope, SoftClipServo<T>* servo) noexcept
{
    if (!processDeepDetectorsAsPair (x, n, levelEnvelope, servo))
    {
        EnvelopeSection::feedLevel (levelEnvelope, x, n, drive);
        processDeepAlone (x, n);
    }
}

// The two detectors one after the other, for mono and for bands whose settings differ. Each output
// uses the gains from before its own sample's update, as in mellow.
template <typename T>
void OutputStage<T>::processDeepAlone (T* x, int n) noexcept
{
    T low[maxChunkSize], high[maxChunkSize], side[maxChunkSize];
    splitDeep (x, low, high, side, n);

    const double level = drive * detectorScale;
    T lowGain = deepLowGain, highGain = deepHighGain;
    T lowMeanSquare = deepLowMeanSquare, highMeanSquare = deepHighMeanSquare;
    for (int i = 0; i < n; ++i)
    {
        const T nextLow = detectorStep (side[i], lowGain, lowMeanSquare, deepLowAlpha, level, deepLowSmoother);
        // The high band has no side-chain filter.
        const T nextHigh = detectorStep (high[i], highGain, highMeanSquare, deepHighAlpha, level, deepHighSmoother);
        // With both gains at 1 the bands add up to the input again, because high was formed as
        // input minus low.
        x[i] = low[i] * lowGain + high[i] * highGain;
        lowGain = nextLow;
        highGain = nextHigh;
    }
    deepLowGain = lowGain;
    deepHighGain = highGain;
    deepLowMeanSquare = lowMeanSquare;
    deepHighMeanSquare = highMeanSquare;
}

// Advances the histories of the split and the side-chain filter, so it may run just once per
// block. x must not overlap low, since high is computed from x after low has been filtered.
template <typename T>
void OutputStage<T>::splitDeep (const T* x, T* low, T* high, T* side, int n) noexcept
{
    std::copy (x, x + n, low);
    deepSplit.process (low, n);
    for (int i = 0; i < n; ++i)
        high[i] = x[i] - low[i];

    std::copy (low, low + n, side);
    sidechainHighPass.process (side, n);
}

namespace
{
// Exact equality is wanted: the kernel runs both lanes on one set of coefficients, so even a small
// difference calls for separate processing.
bool sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b) noexcept
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Four lanes from two stereo samples, and back.
void put (double* to, const S_Sample& first, const S_Sample& second) noexcept
{
    to[0] = first.left();
    to[1] = first.right();
    to[2] = second.left();
    to[3] = second.right();
}

void take (const double* from, S_Sample& first, S_Sample& second) noexcept
{
    first = S_Sample (from[0], from[1]);
    second = S_Sample (from[2], from[3]);
}

// The order b0, b1, b2, a1, a2 is shared by the smoother, the side chain and the level envelopes.
void putCoefficients (double* to, const BiquadCoefficients& c) noexcept
{
    to[0] = c.b0;
    to[1] = c.b1;
    to[2] = c.b2;
    to[3] = c.a1;
    to[4] = c.a2;
}
} // namespace

// Stereo only: packs both bands' detectors, the split, the side chain and, if given, the servo
// into flat arrays, runs the block through one kernel call and unpacks the states. Returns true
// when the block is finished, false with nothing changed.
template <typename T>
bool OutputStage<T>::processDeepDetectorsAsPair (T* x, int n, Biquad<T>& levelEnvelope,
                                                 SoftClipServo<T>* servo) noexcept
{
    if constexpr (std::is_same_v<T, S_Sample>)
    {
        const BiquadCoefficients smoother = deepLowSmoother.getCoefficients();
        if (!(deepLowAlpha == deepHighAlpha && sameCoefficients (smoother, deepHighSmoother.getCoefficients())))
            return false;

        // The level envelopes of both stages step in the kernel's loop too where they match.
        const BiquadCoefficients envelope = levelEnvelope.getCoefficients();
        const double scale = EnvelopeSection::levelScale (drive);
        // One scale and one coefficient set serve both envelopes in the kernel, so both must
        // match. Otherwise this stage's envelope is fed here, while x still holds the input, and
        // the servo's levelFed is left alone.
        const bool feedLevels = servo != nullptr && servo->levelScale == scale &&
                                sameCoefficients (envelope, servo->levelEnvelope->getCoefficients());
        if (!feedLevels)
            EnvelopeSection::feedLevel (levelEnvelope, x, n, drive);

        DeepDetectorPair pair;
        // Lanes 0 and 1 hold the low band's left and right, lanes 2 and 3 the high band's.
        put (pair.gain, deepLowGain, deepHighGain);
        put (pair.meanSquare, deepLowMeanSquare, deepHighMeanSquare);
        put (pair.x1, deepLowSmoother.x1, deepHighSmoother.x1);
        put (pair.x2, deepLowSmoother.x2, deepHighSmoother.x2);
        put (pair.y1, deepLowSmoother.y1, deepHighSmoother.y1);
        put (pair.y2, deepLowSmoother.y2, deepHighSmoother.y2);
        putCoefficients (pair.smoother, smoother);
        pair.alpha = deepLowAlpha;
        pair.level = drive * detectorScale;
        const FirstOrderCoefficients split = deepSplit.getCoefficients();
        pair.split[0] = split.b0;
        pair.split[1] = split.b1;
        pair.split[2] = split.a1;
        put (pair.splitHistory, deepSplit.x1, deepSplit.y1);
        putCoefficients (pair.sideChain, sidechainHighPass.getCoefficients());
        put (pair.sideHistory, sidechainHighPass.x1, sidechainHighPass.x2);
        put (pair.sideHistory + 4, sidechainHighPass.y1, sidechainHighPass.y2);

        DeepServo servoPart;
        if (servo != nullptr)
        {
            servoPart.boost = asDoubles (servo->boost);
            servoPart.g = servo->g;
            put (servoPart.state, *servo->state, servo->coefficient); // state, then coefficient
            const FirstOrderCoefficients dcBlocker = servo->dcBlocker->getCoefficients();
            servoPart.dcBlocker[0] = dcBlocker.b0;
            servoPart.dcBlocker[1] = dcBlocker.b1;
            servoPart.dcBlocker[2] = dcBlocker.a1;
            put (servoPart.dcBlockerState, servo->dcBlocker->x1, servo->dcBlocker->y1);
            servoPart.feedLevels = feedLevels;
            if (feedLevels)
            {
                // Here the lane pairs mean something else: this stage's envelope first, the
                // servo's second.
                Biquad<T>& other = *servo->levelEnvelope;
                put (servoPart.levelX1, levelEnvelope.x1, other.x1);
                put (servoPart.levelX2, levelEnvelope.x2, other.x2);
                put (servoPart.levelY1, levelEnvelope.y1, other.y1);
                put (servoPart.levelY2, levelEnvelope.y2, other.y2);
                putCoefficients (servoPart.levelCoefficients, envelope);
                servoPart.levelScale = scale;
            }
        }

        simd->deepDetectors (pair, asDoubles (x), n, servo != nullptr ? &servoPart : nullptr);

        // The kernel worked on copies. Each state put above needs its take here in the same lane
        // order; one left out would restart from its old value in the next block. Coefficients
        // need no way back.
        take (pair.gain, deepLowGain, deepHighGain);
        take (pair.meanSquare, deepLowMeanSquare, deepHighMeanSquare);
        take (pair.x1, deepLowSmoother.x1, deepHighSmoother.x1);
        take (pair.x2, deepLowSmoother.x2, deepHighSmoother.x2);
        take (pair.y1, deepLowSmoother.y1, deepHighSmoother.y1);
        take (pair.y2, deepLowSmoother.y2, deepHighSmoother.y2);
        take (pair.splitHistory, deepSplit.x1, deepSplit.y1);
        take (pair.sideHistory, sidechainHighPass.x1, sidechainHighPass.x2);
        take (pair.sideHistory + 4, sidechainHighPass.y1, sidechainHighPass.y2);

        if (servo != nullptr)
        {
            // State and coefficient share four lanes, so the coefficient lands in a local and the
            // servo's own is not written.
            S_Sample unchangedCoefficient;
            take (servoPart.state, *servo->state, unchangedCoefficient);
            take (servoPart.dcBlockerState, servo->dcBlocker->x1, servo->dcBlocker->y1);
            // Raised after the servo's state is back in place. On the fallback path the flags stay
            // as the caller set them.
            servo->done = true;
            servo->finished = true;
            if (feedLevels)
            {
                Biquad<T>& other = *servo->levelEnvelope;
                take (servoPart.levelX1, levelEnvelope.x1, other.x1);
                take (servoPart.levelX2, levelEnvelope.x2, other.x2);
                take (servoPart.levelY1, levelEnvelope.y1, other.y1);
                take (servoPart.levelY2, levelEnvelope.y2, other.y2);
                servo->levelFed = true;
            }
        }
        return true;
    }
    else
    {
        (void) x, (void) n, (void) levelEnvelope, (void) servo;
        return false;
    }
}

// Lifts the lows, scales to the working level, runs the hysteresis loop, then takes the lift and
// any offset out again.
template <typename T>
void OutputStage<T>::processFunky (T* x, int n) noexcept
{
    // The drive is smoothed once per block, one value for both lanes.
    const double smoothedDrive = funkyDriveSmoother.processSample (drive);
    // A drive of 2 halves the level from about 79.4 to 39.7, so the same input reaches twice as
    // far into the loop. The output is multiplied by level again, which leaves the linear part
    // independent of drive.
    const double level = funkyWorkingLevel / smoothedDrive;

    T emphasis[maxChunkSize];
    std::copy (x, x + n, emphasis);
    funkyPreEmphasis.process (emphasis, n);

    T previous = funkyPrevious, state = funkyState;
    for (int i = 0; i < n; ++i)
    {
        const T y = x[i] + funkyPreEmphasisGain * emphasis[i];
        const T u = y / level;
        // The state depends on the path taken. With direction 1 going up and -1 coming down, v
        // from 0 to 0.5 turns a state of 0 into (0 - 0.5) x 0.5 = -0.25; back at v = 0 it is -0.25
        // / 1.5 + 0.5 = 0.333, not 0. An unchanged v keeps the state, as the two factors cancel.
        const T v = laneClamp (u / funkyRange, -0.999, 0.999);
        const T direction = laneCompareSign (v, previous);
        // The clamp keeps 1 - direction x v positive.
        state = (state / (T (1.0) - direction * previous) - (v - previous)) * (T (1.0) - direction * v);
        // Keeps the clamped value, so the next sample's divisor stays at 0.001 or more as well.
        previous = v;
        x[i] = (2.0 * u + funkyRange * state) * level;
    }
    funkyPrevious = previous;
    funkyState = state;

    funkyDeEmphasis.process (x, n);
    vectorScale (asDoubles (x), funkyGainCompensation, asDoubles (x), doublesIn<T> ((std::size_t) n));
    // The loop can hold an offset at zero input, as its state need not return to 0; the 5 Hz high
    // pass removes it.
    funkyDcBlocker.process (x, n);
}

// The member definitions are in this source file, so other sources can link against these two
// sample types and no others.
template class OutputStage<double>;
template class OutputStage<S_Sample>;
} // namespace kestrune
