#pragma once

#include "framework/params/ParamManager.h"
#include "product/ProductParameterIndex.h"

#include <memory>

namespace kestrune
{
/** The band gains' snap list. */
extern const char* const gainSnapList;
/** The high pass's snap list. */
extern const char* const hpSnapList;

/** Per band (0 low, 1 mid, 2 high): its name in key texts, its built-in frequency snap list,
    its parameters (the mid band has no shape: noShape) and its built-in frequency range. */
struct BandInfo
{
    static constexpr int noShape = -1;

    const char* name;
    const char* freqSnapList;
    int gainIndex, freqIndex, shapeIndex, bypassIndex;
    double freqMin, freqMax, freqDefault;
};

extern const BandInfo bandTable[3];

/** "CUSTOM_MODEL_" + model + suffix, the key of a custom band-model property. */
juce::String customModelKey (const juce::String& model, const juce::String& suffix);

/** A new parameter as row index of the product's table builds it; for working on a copy. */
std::unique_ptr<Parameter> createProductParameter (int index);

/** Builds the product's parameters, custom band-model keys and preset store, with the factory
    presets read and the "Default" preset active. */
std::unique_ptr<ParamManager> createParamManager();
} // namespace kestrune
