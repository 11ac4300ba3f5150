/*
 * Sets up an equaliser core outside its sample loops: it turns band, model and high-pass settings
 * into filter coefficients, hands configuration or running state from core to core, and derives
 * the automatic gain. A band design fills a digital section and an analogue prototype and updates
 * the band sets; the response over a fixed frequency grid is then computed from either form, and
 * its weighted level gives the gain factor. Preparation has to come first, because it sets the
 * rate used by the designs and builds the grid table without which no gain is computed.
 */
#include "engine/EqCore.h"

#include "engine/BandDesign.h"
#include "engine/FixedFilters.h"
#include "engine/S_Sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace kestrune
{
namespace
{
constexpr double pi = 3.141592653589793;

// Rounds to the nearest whole sample: 44100 Hz gives floor (2205.5) = 2205.
int32_t samplesIn50ms (double rate)
{
    return (int32_t) std::floor (0.05 * rate + 0.5);
}
} // namespace

template <typename T>
EqCore<T>::EqCore() = default;

template <typename T>
EqCore<T>& EqCore<T>::operator= (const EqCore& other) noexcept
{
    if (this == &other)
        return *this;

    modelType = other.modelType;
    sampleRate = other.sampleRate;
    liveCore = other.liveCore;
    scope = other.scope;

    hpOff = other.hpOff;
    // The position only has meaning against its length (0 is off, the full length is on). With
    // equal lengths it is left alone, so a fade under way in this core carries on.
    if (hpRampLength != other.hpRampLength)
    {
        hpRampLength = other.hpRampLength;
        hpRampPosition = hpOff ? 0 : hpRampLength;
    }
    // Section assignment takes the coefficients and keeps the history.
    hpFirstOrder = other.hpFirstOrder;
    hpSecondOrder = other.hpSecondOrder;

    bandFilters = other.bandFilters;
    std::copy (std::begin (other.bandPrototypes), std::end (other.bandPrototypes), std::begin (bandPrototypes));
    enabledBands = other.enabledBands;
    processedBands = other.processedBands;
    boostBands = other.boostBands;
    identityBands = other.identityBands;

    outputStage.copyConfiguration (other.outputStage);
    eqSat = other.eqSat;
    satServoCoef = other.satServoCoef;
    satDcBlocker = other.satDcBlocker;

    // The auto-gain grid is the same fixed table in every core; same sizes between prepared
    // cores, so the vectors keep their storage.
    responseTable.unitDelays = other.responseTable.unitDelays;
    responseTable.angularFrequencies = other.responseTable.angularFrequencies;

    autoGainFromPrototypes = other.autoGainFromPrototypes;
    autoGainDeferred = other.autoGainDeferred;
    autoGainOn = other.autoGainOn;
    autoGainFactor = other.autoGainFactor;
    autoGainRampLength = other.autoGainRampLength;

    outputLevelEnvelope = other.outputLevelEnvelope;
    eqSatLevelEnvelope = other.eqSatLevelEnvelope;

    // A table of the rate alone: copied only when the rates differ.
    if (bandReach.getRate() != other.bandReach.getRate())
        bandReach = other.bandReach;
    return *this;
}

template <typename T>
void EqCore<T>::copyRunningState (const EqCore& other) noexcept
{
    if (this == &other)
        return;

    // Copies positions without their lengths, so both cores should already share a configuration:
    // 2205 is fully on with a length of 2205 but only half way with 4410.
    hpRampPosition = other.hpRampPosition;
    hpFirstOrder.copyHistory (other.hpFirstOrder);
    hpSecondOrder.copyHistory (other.hpSecondOrder);
    bandFilters.copyHistories (other.bandFilters);

    outputStage.copyRunningState (other.outputStage);
    satServoState = other.satServoState;
    satDcBlocker.copyHistory (other.satDcBlocker);

    autoGainTarget = other.autoGainTarget;
    autoGainStart = other.autoGainStart;
    autoGainRampPosition = other.autoGainRampPosition;

    outputLevelEnvelope.copyHistory (other.outputLevelEnvelope);
    eqSatLevelEnvelope.copyHistory (other.eqSatLevelEnvelope);
}

template <typename T>
bool EqCore<T>::designBand (int band, int shape, bool bypass, double f, double g)
{
    if (band < 0 || band >= numBands)
        return false;

    // Bypassing only clears the band's bits. Its section and prototype keep the last design, and
    // the new f and g are not recorded in the scope.
    if (bypass)
    {
        enabledBands.reset ((size_t) band);
        processedBands.reset ((size_t) band);
    }
    else
    {
        enabledBands.set ((size_t) band);
        processedBands.set ((size_t) band);

        if (!designBandByExpression (band, shape, f, g))
        {
            // Section and prototype come from one design, so the auto gain can be computed from
            // either and describes the same band.
            const SectionDesign design = designBuiltInBand (modelType, band, shape, g, f, sampleRate);
            bandFilters[band].setCoefficients (design.section);
            bandPrototypes[band] = design.prototype;
        }
    }

    // Strictly above 1: a band at unity gain or a cut never counts as boosting, nor does a
    // bypassed one.
    boostBands.set ((size_t) band, !bypass && g > 1.0);
    // Has to precede the auto gain, whose response calculation skips the bands marked here. All
    // bands are checked again because a custom model is given the whole cascade, not just this
    // band.
    updateIdentityBands();

    // While deferred, the factor keeps its old value until computeAutoGain is called separately.
    if (!autoGainDeferred)
        computeAutoGain();

    return true;
}

template <typename T>
bool EqCore<T>::designBandByExpression (int band, int shape, double f, double g)
{
    // Recorded before the model test, so the scope has the values under built-in models too. The
    // false returned for those sends designBand on to the built-in design.
    scope.setBandValues (band, shape, f, g, sampleRate);
    if (modelType != EqModel::custom)
        return false;

    // The model installs sections through filter(); a band it leaves alone
    // keeps its last design.
    scope.evaluateBand (bandFilters, bandPrototypes, &bandReach);
    return true;
}

template <typename T>
void EqCore<T>::updateIdentityBands() noexcept
{
    for (int b = 0; b < numBands; ++b)
        identityBands.set ((size_t) b, bandFilters[b].isIdentity());
}

template <typename T>
bool EqCore<T>::selectModel (int model, typename EQBandExpression<T>::ModelPtr& compiled) noexcept
{
    // Set first, so that the built-in model stands when there is no text or the install fails.
    modelType = model;
    if (compiled != nullptr && compiled->text.isNotEmpty() && scope.installModel (compiled))
        modelType = EqModel::custom;
    return modelType == EqModel::custom;
}

template <typename T>
void EqCore<T>::setHighPass (bool off, double f)
{
    hpOff = off;
    // A Live core switches at once: the Live engine crossfades whole cores.
    if (liveCore)
        hpRampPosition = off ? 0 : hpRampLength;

    // Elsewhere the ramp position stays put, leaving the fade to processing. The old coefficients
    // must survive switching off, as the fade still runs through them.
    if (!off)
    {
        hpFirstOrder.setCoefficients (firstOrderHighpass (f));
        hpSecondOrder.setCoefficients (rbjHighpass (f, 2.0));
    }

    if (!autoGainDeferred)
        computeAutoGain();
}

template <typename T>
void EqCore<T>::setAutoGainOn (bool on)
{
    autoGainOn = on;
    if (!autoGainDeferred)
        computeAutoGain();
}

// Bands are not designed here. Their coefficients depend on the rate, so after a rate change they
// must be designed again, which also refreshes the gain factor unless it is deferred or off.
template <typename T>
void EqCore<T>::prepare (double rate, double stageRate)
{
    sampleRate = rate;

    hpRampLength = samplesIn50ms (rate);
    hpRampPosition = hpOff ? 0 : hpRampLength;

    outputStage.prepare (stageRate);

    // The angular frequency of 2 Hz per stage sample, about 0.00026 at 48000 Hz. It uses stageRate
    // because the output stage may run at another rate than the bands.
    satServoCoef = T (2.0 / stageRate * 2.0 * pi);
    satDcBlocker.setCoefficients (firstOrderHighpass (2.0 / stageRate));

    buildResponseTable (responseTable, autoGainGrid.frequencies.data(), AutoGainGrid::pointCount, rate);
    bandReach.prepare (rate);

    autoGainRampLength = autoGainRampPosition = samplesIn50ms (rate);

    // Bessel lowpass at 4 / pi Hz.
    const BiquadCoefficients envelope = besselLowpass (1.2732395447351628 / stageRate);
    outputLevelEnvelope.setCoefficients (envelope);
    eqSatLevelEnvelope.setCoefficients (envelope);
}

template <typename T>
void EqCore<T>::computeResponse (const ResponseTable& table, std::complex<double>* out, std::complex<double>* bandsOnly,
                                 bool fromPrototypes) const noexcept
{
    const int count = table.size();
    // Sections in series multiply, so the product starts at 1: bands of 2 and 0.5 at one frequency
    // give 1.
    for (int i = 0; i < count; ++i)
        out[i] = 1.0;

    for (int b = 0; b < numBands; ++b)
    {
        const auto bit = (size_t) b;
        if (identityBands.test (bit))
            continue;

        if (fromPrototypes)
        {
            // The prototype form follows the bands switched on, the digital form below those whose
            // section is run.
            if (!enabledBands.test (bit))
                continue;

            for (int i = 0; i < count; ++i)
                out[i] *= bandPrototypes[b].response (table.angularFrequencies[(size_t) i]);
        }
        else
        {
            if (!processedBands.test (bit))
                continue;

            const BiquadCoefficients section = bandFilters[b].getCoefficients();
            for (int i = 0; i < count; ++i)
                out[i] *= biquadResponseAt (section, table.unitDelays[(size_t) i]);
        }
    }

    // Taken before the high pass is multiplied in. If the caller passes the same array for both,
    // it ends up holding the full response.
    if (bandsOnly != nullptr && bandsOnly != out)
        for (int i = 0; i < count; ++i)
            bandsOnly[i] = out[i];

    // Follows the switch, not the ramp: during a fade-out the high pass is already absent from the
    // response.
    if (!hpOff)
    {
        const FirstOrderCoefficients firstOrder = hpFirstOrder.getCoefficients();
        const BiquadCoefficients secondOrder = hpSecondOrder.getCoefficients();
        for (int i = 0; i < count; ++i)
            out[i] *= highPassResponseAt (firstOrder, secondOrder, table.unitDelays[(size_t) i]);
    }
}

template <typename T>
void EqCore<T>::computeAutoGain() noexcept
{
    if (!autoGainOn)
        return;

    constexpr int points = AutoGainGrid::pointCount;
    // An unprepared core has an empty table and keeps its present factor. The test also protects
    // the fixed arrays below, since computeResponse writes as many values as the table holds.
    if (responseTable.size() != points)
        return;

    std::array<std::complex<double>, points> response;
    std::array<std::complex<double>, points> bands;
    computeResponse (responseTable, response.data(), bands.data(), autoGainFromPrototypes);
    // Only the bands count, so the high pass does not alter the factor. A weighted level of 2
    // gives 0.5.
    autoGainFactor = 1.0 / autoGainGrid.weightedRms (bands.data());
}

namespace
{
// Overloads let the level readers serve both sample types; lanes of 0.2 and 0.6 read as 0.4.
double laneMean (double x) noexcept
{
    return x;
}

double laneMean (S_Sample x) noexcept
{
    return (x.left() + x.right()) * 0.5;
}
} // namespace

template <typename T>
double EqCore<T>::outputStageLevel() const noexcept
{
    // The envelope may still hold an old level after the stage is switched off, hence the explicit
    // 0.
    return outputStage.model != OutputStageModel::linear ? laneMean (outputLevelEnvelope.y1) : 0.0;
}

template <typename T>
double EqCore<T>::eqSatLevel() const noexcept
{
    return eqSat ? laneMean (eqSatLevelEnvelope.y1) : 0.0;
}

// The member templates are defined in this source file, so a further sample type needs its own
// instantiation here to link.
template class EqCore<double>;
template class EqCore<S_Sample>;
} // namespace kestrune
