#pragma once

#include "framework/params/ParamManager.h"

#include <memory>

namespace kestrune::test
{
/** Indices of the product-like test table: one parameter of each class and flag that matters. */
enum TestParameter
{
    lowGain,  // "LOW Gain", dB, one decimal, -18..18, reset group
    lowFreq,  // "LOW Freq", Hz, 20..1000, default 80, alias "lowFreq"
    lowShape, // "LOW Shape", "Shelf|Bell"
    midGain,  // "MID Gain", dB, one decimal, -18..18
    eqModel,  // "Model", "American|British|German|Soviet"
    hpFreq,   // "HP Freq", "Off" at 10 Hz, 10..350
    quality,  // "Quality", "Full|Eco|Live", kept on preset change
    bypass,   // "Bypass", not undoable, not in preset XML
    numTestParameters
};

constexpr int testFactoryCount = 20;
constexpr int testUserSlots = 10;
inline constexpr const char* testSettingsFileName = "KSN PLX Brellix.conf";
inline constexpr const char* expressionKey = "CUSTOM_MODEL_American_EXPRESSION";
inline constexpr const char* modelNameKey = "CUSTOM_MODEL_American_NAME";

/** Factory preset k (1..19) sets LOW Gain to k - 10 dB and MID Gain to k / 2 dB; preset 0 is
    "Default" with every parameter at its construction default. */
double factoryLowGain (int k);
double factoryMidGain (int k);

/** Builds a manager the way a product does: table, properties, slot names, factory presets. */
std::unique_ptr<ParamManager> makeTestManager();

/** The product settings file in the current HOME. */
juce::File testSettingsFile();

/** Writes text as the product settings file, creating the data folder. */
void writeTestSettingsFile (const juce::String& text);

} // namespace kestrune::test
