#pragma once

#include "framework/params/ParamStateController.h"
#include "support/TempHome.h"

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

/** The controller of the test product, reading the settings file of the current HOME. */
std::unique_ptr<ParamStateController> makeTestController (ParamStateController::Clock clock = {});

/** The product settings file in the current HOME. */
juce::File testSettingsFile();

/** Writes text as the product settings file, creating the data folder. */
void writeTestSettingsFile (const juce::String& text);

/** A clock the test moves by hand. */
struct ManualClock
{
    juce::uint32 now = 1000;
    ParamStateController::Clock function()
    {
        return [this] { return now; };
    }
};
/** A controller of the test product under a private HOME, with a hand-moved clock. */
class ControllerTest : public TempHomeTest
{
protected:
    ManualClock clock;
    std::unique_ptr<ParamStateController> controller = makeTestController (clock.function());

    ParamManager& manager() { return controller->getManager(); }
    Parameter& parameter (int index) { return manager().getParameter (index); }
    /** A value as shown: editor changes arrive as single-precision positions. */
    double shown (int index, double v) { return parameter (index).roundValue (v); }
    double shown (int index) { return shown (index, parameter (index).getValue()); }
    int undoSteps() const { return controller->getHistory().getUndoCount(); }

    /** An editor change long after the previous one, so it makes its own step. */
    void edit (int index, double v)
    {
        clock.now += 5000;
        controller->changeParameter (index, parameter (index).valueToNormalised (v));
    }
};
} // namespace kestrune::test
