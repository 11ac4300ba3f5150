/*
 * Translates the parameter readings last applied into the engine's EqSettings, and names the part
 * of EqSettings that a given parameter index feeds. The two functions mirror each other: each
 * parameter read by makeEqSettings has its part returned by eqSettingsPartsOf, so a parameter
 * added to one belongs in the other too.
 */
#include "product/processor/ProductEqSettings.h"

#include "product/processor/ProductParameters.h"

namespace kestrune
{
EqSettings makeEqSettings (const EqParameterReadings& readings)
{
    const auto& p = readings.parameters;
    // Each reading is divided by the host rate stored with it, so 1000 Hz read at 48000 becomes
    // about 0.0208 of the rate.
    auto ratio = [&p] (int index) { return p[index].processValue / p[index].hostRate; };

    EqSettings settings;
    for (int band = 0; band < 3; ++band)
    {
        const BandInfo& ids = bandTable[band];
        BandSettings& b = settings.core.bands[band];
        b.bypass = p[ids.bypassIndex].boolValue;
        // noShape is -1, so it has to be tested before the index is used on the array.
        b.shape = ids.shapeIndex != BandInfo::noShape ? p[ids.shapeIndex].intValue : 0;
        b.freq = ratio (ids.freqIndex);
        b.gain = p[ids.gainIndex].processValue;
    }

    settings.core.highPassOn = !p[ParamIndex::hpFreq].atMinimum;
    // The frequency is filled in even while the high pass is off.
    settings.core.highPassFreq = ratio (ParamIndex::hpFreq);
    settings.core.eqSat = p[ParamIndex::eqSat].intValue != 0;
    settings.core.outputStageModel = p[ParamIndex::outSatModel].intValue;
    // A linear drive gain of 2 reaches the engine as 3.99.
    settings.core.drive = p[ParamIndex::outSatDrive].processValue * outputStageDriveScale;

    settings.model = p[ParamIndex::eqModel].intValue;
    settings.bandModel = readings.bandModel;
    settings.outputGain = p[ParamIndex::outGain].processValue;
    settings.autoGainOn = p[ParamIndex::autoGain].boolValue;
    settings.bypass = p[ParamIndex::bypass].boolValue;
    settings.channelMode = p[ParamIndex::mode].intValue;
    return settings;
}

uint32_t eqSettingsPartsOf (int index) noexcept
{
    for (int band = 0; band < 3; ++band)
    {
        const BandInfo& ids = bandTable[band];
        if (index == ids.gainIndex || index == ids.freqIndex || index == ids.shapeIndex || index == ids.bypassIndex)
            return EqSettings::bandPart (band);
    }

    switch (index)
    {
        case ParamIndex::eqModel:
            return EqSettings::modelPart;
        case ParamIndex::eqSat:
            return EqSettings::eqSatPart;
        case ParamIndex::hpFreq:
            return EqSettings::highPassPart;
        case ParamIndex::outSatModel:
            return EqSettings::outputStagePart;
        case ParamIndex::outSatDrive:
            return EqSettings::drivePart;
        case ParamIndex::outGain:
        case ParamIndex::autoGain:
            return EqSettings::gainPart;
        case ParamIndex::bypass:
            return EqSettings::bypassPart;
        case ParamIndex::mode:
            return EqSettings::channelModePart;
        default:
            return 0;
    }
}
} // namespace kestrune
