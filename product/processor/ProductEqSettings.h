#pragma once

#include "engine/EqSettings.h"
#include "product/ProductParameterIndex.h"

#include <cstdint>
#include <memory>

namespace kestrune
{
/** The output stage's drive is the drive parameter's linear gain times this. */
constexpr double outputStageDriveScale = 1.995;

/** One parameter as the processor read it when it last applied it. */
struct ParameterReading
{
    double processValue = 0.0;
    int intValue = 0;
    bool boolValue = false;
    bool atMinimum = false;
    double hostRate = 44100.0; // frequencies become fractions of it
};

/** Every parameter as last applied, and the EQ model's compiled expression as last applied. */
struct EqParameterReadings
{
    ParameterReading parameters[ParamIndex::count];
    std::shared_ptr<const CompiledBandModel> bandModel;
};

/** The engine's settings from the product's parameters: bands (the mid band has no shape
    parameter and is always shape 0), the high pass (on above its minimum, "Off"), EQ Sat,
    output stage and drive, output gain and auto gain, bypass, channel mode and band model. */
EqSettings makeEqSettings (const EqParameterReadings& readings);

/** The parts of EqSettings that parameter index feeds; none for Quality, which prepares the
    chains instead. */
uint32_t eqSettingsPartsOf (int index) noexcept;
} // namespace kestrune
