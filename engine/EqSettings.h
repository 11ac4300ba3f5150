#pragma once

#include "engine/EqEnums.h"

#include <cstdint>
#include <memory>

namespace kestrune
{
struct CompiledBandModel;

/** The settings of one equaliser band. Plain value; the Live writers compare
    its doubles exactly with the applied copy to find a change. */
struct BandSettings
{
    bool bypass = false;
    int32_t shape = BandShape::shelf;
    double freq = 0.0; // fraction of the rate (see the owner)
    double gain = 1.0; // linear

    bool operator== (const BandSettings& other) const noexcept
    {
        return bypass == other.bypass && shape == other.shape && freq == other.freq && gain == other.gain;
    }

    bool operator!= (const BandSettings& other) const noexcept { return !(*this == other); }
};

/** The user settings of one core (the model type, its expression, the auto-gain switch and
    the output gain travel beside it). The Live engine keeps it twice, as pending and as
    applied; its frequencies are fractions of the core's processing rate. */
struct CoreSettings
{
    BandSettings bands[3]; // low, mid, high
    bool highPassOn = false;
    double highPassFreq = 0.0; // fraction of the processing rate
    int32_t outputStageModel = OutputStageModel::linear;
    double drive = 1.0; // linear drive gain times 1.995
    bool eqSat = false;

    bool operator== (const CoreSettings& other) const noexcept
    {
        for (int b = 0; b < 3; ++b)
            if (bands[b] != other.bands[b])
                return false;

        return highPassOn == other.highPassOn && highPassFreq == other.highPassFreq &&
               outputStageModel == other.outputStageModel && drive == other.drive && eqSat == other.eqSat;
    }

    bool operator!= (const CoreSettings& other) const noexcept { return !(*this == other); }
};

/** Everything the product sets on the engine, the one input of EqDsp::apply. Frequencies
    are fractions of the host rate here; each chain divides them by its oversampling factor.

    apply takes the parts it is given, in this order: channel mode, model, bands low to
    high, high pass, EQ Sat, output stage, drive, output gain with auto gain, bypass. A part
    given again with the same values is applied again, as the product re-sends a parameter:
    a band is designed again (a custom model is evaluated again), the Live engine compares
    its settings itself and starts a crossfade only for the auto-gain part.

        EqSettings settings;
        settings.core.bands[1] = { false, BandShape::midBell, 1000.0 / 48000.0, 2.0 };
        dsp.apply (settings, EqSettings::midBandPart);
*/
struct EqSettings
{
    enum Part : uint32_t
    {
        lowBandPart = 1u << 0,
        midBandPart = 1u << 1,
        highBandPart = 1u << 2,
        highPassPart = 1u << 3,
        eqSatPart = 1u << 4,
        outputStagePart = 1u << 5,
        drivePart = 1u << 6,
        modelPart = 1u << 7,
        gainPart = 1u << 8, // output gain and the auto-gain switch
        bypassPart = 1u << 9,
        channelModePart = 1u << 10,
        allParts = (1u << 11) - 1
    };

    /** The part of band 0 (low), 1 (mid) or 2 (high). */
    static constexpr uint32_t bandPart (int band) noexcept { return lowBandPart << band; }

    CoreSettings core;
    /** The built-in model, and the compiled expression that replaces it (null or an empty
        text: none). */
    int32_t model = EqModel::american;
    std::shared_ptr<const CompiledBandModel> bandModel;
    bool autoGainOn = false;
    double outputGain = 1.0; // linear, on the processed signal only
    bool bypass = false;     // the product's bypass parameter
    int32_t channelMode = ChannelMode::stereo;
};
} // namespace kestrune
