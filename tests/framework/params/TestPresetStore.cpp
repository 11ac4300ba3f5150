/*
 * Builds the small parameter set, factory presets and settings file that the tests share. A
 * manager gets its parameters and properties first and then its slots from a factory document made
 * in memory; a controller takes over such a manager together with the settings file name. The gain
 * formulas fill the document and can equally give a test its expected values. The file helpers
 * work directly on disk, beside any settings document already loaded.
 */
#include "TestPresetStore.h"

#include "framework/files/SettingsXml.h"
#include "framework/params/BooleanParameter.h"
#include "framework/params/DecibelParameter.h"
#include "framework/params/DiscreteParameter.h"
#include "framework/params/FrequencyParameter.h"

namespace kestrune::test
{
// Preset 0 is neutral; the others rise by 1 from -9 at preset 1, pass 0 at preset 10 and reach 5
// at preset 15.
double factoryLowGain (int k)
{
    return k == 0 ? 0.0 : k - 10.0;
}

// Dividing by 2.0 keeps the halves, so preset 3 gives 1.5 where integer division would give 1.
double factoryMidGain (int k)
{
    return k / 2.0;
}

namespace
{
void addParameters (ParamManager& m)
{
    using namespace ParameterFlag;
    // The first string is the key under which the factory document below stores the value, so the
    // two must change together. The snap list tests likewise rely on the range of -18 to 18 and on
    // the key of the MID gain.
    m.setParameter (lowGain, std::make_unique<DecibelParameter> ("lowBandGainParam", "LOW Gain", "dB", 1, "", -18.0,
                                                                 18.0, 0.0, resetGroup));
    m.setParameter (lowFreq, std::make_unique<FrequencyParameter> ("lowBandFreqParam|lowFreq", "LOW Freq", "",
                                                                   refreshOnRateChange, 20.0, 1000.0, 80.0));
    m.setParameter (lowShape,
                    std::make_unique<BooleanParameter> ("lowBandShapeParam", "LOW Shape", "", "Shelf|Bell", 0.0, 0));
    m.setParameter (midGain, std::make_unique<DecibelParameter> ("midBandGainParam", "MID Gain", "dB", 1, "", -18.0,
                                                                 18.0, 0.0, resetGroup));
    // The bounds 0 to 3 go with four names, so adding a name means raising the upper bound too.
    m.setParameter (eqModel, std::make_unique<DiscreteParameter> ("eqModelParam", "Model", "", 0, 3, 0,
                                                                  "American|British|German|Soviet", 0));
    m.setParameter (hpFreq, std::make_unique<FrequencyParameter> ("hpFreqParam", "HP Freq", "Off",
                                                                  refreshOnRateChange | resetGroup, 10.0, 350.0, 10.0));
    m.setParameter (quality, std::make_unique<DiscreteParameter> ("qualityParam", "Quality", "", 0, 2, 0,
                                                                  "Full|Eco|Live", keepOnPresetChange));
    m.setParameter (bypass, std::make_unique<BooleanParameter> ("bypassParam", "Bypass", "", "Off|On", 0.0,
                                                                notUndoable | notInPresetXml | priority | hostBypass));
}

/** The factory document in the shipped form: no "_No_", values on a "Kestrune" child. */
std::unique_ptr<juce::XmlElement> factoryDocument()
{
    auto root = std::make_unique<juce::XmlElement> ("presets");

    // Uses the same count that the manager is constructed with, so there is one preset for each
    // factory slot.
    for (int k = 0; k < testFactoryCount; ++k)
    {
        auto* preset = root->createNewChildElement ("preset");
        preset->setAttribute ("_Name_", k == 0 ? juce::String ("Default") : "Factory " + juce::String (k));

        // Only the two gains and the shape are stored; the other parameters have no value in these
        // presets.
        auto* values = preset->createNewChildElement ("Kestrune");
        // One decimal loses nothing, as the formulas give only whole and half values: preset 3 is
        // stored as "-7.0" and "1.5".
        values->setAttribute ("lowBandGainParam", juce::String (factoryLowGain (k), 1));
        values->setAttribute ("midBandGainParam", juce::String (factoryMidGain (k), 1));
        // The shipped document stores shapes as "Off", which "Shelf|Bell" does not read.
        values->setAttribute ("lowBandShapeParam", "Off");
    }

    return root;
}
} // namespace

std::unique_ptr<ParamManager> makeTestManager()
{
    auto m = std::make_unique<ParamManager> (numTestParameters, testFactoryCount, testUserSlots);
    addParameters (*m);
    m->registerProperty (expressionKey, "");
    m->registerProperty (modelNameKey, "");

    // The document is a temporary that is destroyed at the end of this statement, so buildSlots
    // must not keep the pointer.
    m->buildSlots (factoryDocument().get());
    return m;
}

// Each call makes a new manager and hands over its ownership, but all controllers made here use
// the same settings file name.
std::unique_ptr<ParamStateController> makeTestController (ParamStateController::Clock clock)
{
    return std::make_unique<ParamStateController> (makeTestManager(), testSettingsFileName, std::move (clock));
}

juce::File testSettingsFile()
{
    // The path is asked for on every call and not kept, so it follows the data folder in force at
    // that moment.
    return juce::File (SettingsXml::getDataFilePath (testSettingsFileName));
}

// Doesn't go through SharedSettings, so a loaded document is not told of the change; tests use
// this to act as another process. The text is written as given, which allows broken XML.
void writeTestSettingsFile (const juce::String& text)
{
    const auto file = testSettingsFile();
    // The folder may not exist yet in a fresh home, and the file could not be written without it.
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}
} // namespace kestrune::test
