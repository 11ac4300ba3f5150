/*
 * Checks the two functions that turn parameter readings into the engine's settings: one tells
 * which parts of the settings a parameter feeds, the other converts a full set of readings at
 * once. Both are called directly with hand-written input, so the tests need no processor or
 * parameter manager and share no state.
 */
#include "product/processor/ProductEqSettings.h"

#include <gtest/gtest.h>

namespace kestrune
{
// The match is exact: a parameter that also reported a second part would fail. Output gain and
// auto gain share one part, while quality feeds none and must give 0.
TEST (ProductEqSettingsTest, EachParameterFeedsItsPart)
{
    const struct
    {
        int index;
        uint32_t parts;
    } table[] = {
        { ParamIndex::lowBandGain, EqSettings::lowBandPart },
        { ParamIndex::lowBandFreq, EqSettings::lowBandPart },
        { ParamIndex::lowBandShape, EqSettings::lowBandPart },
        { ParamIndex::lowBandBypass, EqSettings::lowBandPart },
        { ParamIndex::midBandGain, EqSettings::midBandPart },
        { ParamIndex::midBandFreq, EqSettings::midBandPart },
        { ParamIndex::midBandBypass, EqSettings::midBandPart },
        { ParamIndex::highBandGain, EqSettings::highBandPart },
        { ParamIndex::highBandFreq, EqSettings::highBandPart },
        { ParamIndex::highBandShape, EqSettings::highBandPart },
        { ParamIndex::highBandBypass, EqSettings::highBandPart },
        { ParamIndex::eqModel, EqSettings::modelPart },
        { ParamIndex::eqSat, EqSettings::eqSatPart },
        { ParamIndex::hpFreq, EqSettings::highPassPart },
        { ParamIndex::outSatModel, EqSettings::outputStagePart },
        { ParamIndex::outSatDrive, EqSettings::drivePart },
        { ParamIndex::outGain, EqSettings::gainPart },
        { ParamIndex::autoGain, EqSettings::gainPart },
        { ParamIndex::bypass, EqSettings::bypassPart },
        { ParamIndex::mode, EqSettings::channelModePart },
        { ParamIndex::quality, 0u },
    };

    for (const auto& row : table)
        EXPECT_EQ (eqSettingsPartsOf (row.index), row.parts) << row.index;
}

TEST (ProductEqSettingsTest, ReadingsBecomeEngineUnits)
{
    EqParameterReadings readings;
    auto& p = readings.parameters;
    // The last number is the rate that a frequency is divided by, so 100 Hz at 50000 must become
    // 0.002.
    p[ParamIndex::lowBandFreq] = { 100.0, 100, true, false, 50000.0 };
    p[ParamIndex::lowBandGain] = { 2.0, 2, true, false, 50000.0 };
    p[ParamIndex::lowBandShape] = { 1.0, 1, true, false, 50000.0 };
    p[ParamIndex::lowBandBypass] = { 1.0, 1, true, false, 50000.0 };
    // The mid band has a rate of its own, 40000, so a conversion that took one common rate for all
    // bands would give 0.02 here instead of 0.025.
    p[ParamIndex::midBandFreq] = { 1000.0, 1000, true, false, 40000.0 };
    // The whole number beside the gain is 1, yet 0.5 is expected below: gains come from the exact
    // value.
    p[ParamIndex::midBandGain] = { 0.5, 1, true, false, 40000.0 };
    p[ParamIndex::hpFreq] = { 10.0, 10, true, true, 50000.0 };
    p[ParamIndex::eqSat] = { 1.0, 1, false, false, 50000.0 }; // the switch reads its whole number
    p[ParamIndex::outSatModel] = { 3.0, 3, true, false, 50000.0 };
    p[ParamIndex::outSatDrive] = { 2.0, 2, true, false, 50000.0 };
    p[ParamIndex::outGain] = { 0.25, 0, false, false, 50000.0 };
    p[ParamIndex::autoGain] = { 1.0, 1, true, false, 50000.0 };
    p[ParamIndex::bypass] = { 1.0, 1, true, false, 50000.0 };
    p[ParamIndex::mode] = { 4.0, 4, true, false, 50000.0 };
    p[ParamIndex::eqModel] = { 2.0, 2, true, false, 50000.0 };

    const EqSettings s = makeEqSettings (readings);

    // The first field follows the bypass reading of 1. The mid band's bypass is left at its
    // default above and must come out false.
    EXPECT_EQ (s.core.bands[0], (BandSettings{ true, 1, 100.0 / 50000.0, 2.0 }));
    // The mid band has no shape parameter: always shape 0.
    EXPECT_EQ (s.core.bands[1], (BandSettings{ false, 0, 1000.0 / 40000.0, 0.5 }));
    EXPECT_FALSE (s.core.highPassOn); // at its minimum, "Off"
    // The frequency is converted even while the filter is off.
    EXPECT_EQ (s.core.highPassFreq, 10.0 / 50000.0);
    EXPECT_TRUE (s.core.eqSat);
    EXPECT_EQ (s.core.outputStageModel, 3);
    EXPECT_EQ (s.core.drive, 2.0 * outputStageDriveScale);
    EXPECT_EQ (s.outputGain, 0.25);
    EXPECT_TRUE (s.autoGainOn);
    EXPECT_TRUE (s.bypass);
    EXPECT_EQ (s.channelMode, 4);
    EXPECT_EQ (s.model, 2);
    EXPECT_EQ (s.bandModel, nullptr);
}
} // namespace kestrune
