#pragma once

#include "engine/EqCore.h"
#include "engine/EqEnums.h"

#include <cstdint>

/** One complete processing path for one sample type. This holds the quality
    mode, the oversampling factor and the direct core that Full and Eco
    process; the resampling filters, delay lines and the Live engine join it
    with the chain processing. */
template <typename T>
class EqChain
{
public:
    int32_t qualityMode = QualityMode::full;
    int32_t osFactor = 1;      // FIR oversampling factor 1, 2 or 4; 1 in Live
    double hostRate = 44100.0; // recorded by Full and Eco preparation

    EqCore<T> directCore;
};
