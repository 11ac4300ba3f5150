#pragma once

#include "engine/EqEnums.h"

/** The settings of one equaliser band. Plain value; the Live writers compare
    its doubles exactly with the applied copy to find a change. */
struct BandSettings
{
    bool bypass = false;
    int32_t shape = BandShape::shelf;
    double freq = 0.0; // fraction of the chain's processing rate
    double gain = 1.0; // linear

    bool operator== (const BandSettings& other) const noexcept
    {
        return bypass == other.bypass && shape == other.shape && freq == other.freq && gain == other.gain;
    }

    bool operator!= (const BandSettings& other) const noexcept { return !(*this == other); }
};

/** One complete set of user settings of a core (the model type, its
    expression, the auto-gain switch and the output gain travel beside it). */
struct EqSettings
{
    BandSettings bands[3]; // low, mid, high
    bool highPassOn = false;
    double highPassFreq = 0.0; // fraction of the processing rate
    int32_t outputStageModel = OutputStageModel::linear;
    double drive = 1.0; // linear drive gain times 1.995
    bool eqSat = false;

    bool operator== (const EqSettings& other) const noexcept
    {
        for (int b = 0; b < 3; ++b)
            if (bands[b] != other.bands[b])
                return false;

        return highPassOn == other.highPassOn && highPassFreq == other.highPassFreq &&
               outputStageModel == other.outputStageModel && drive == other.drive && eqSat == other.eqSat;
    }

    bool operator!= (const EqSettings& other) const noexcept { return !(*this == other); }
};
