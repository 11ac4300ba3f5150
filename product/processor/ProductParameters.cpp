/*
 * Builds the product's parameters from one table and hands them over in a ParamManager.
 * createParamManager sets up one parameter per table row, registers the custom band-model keys,
 * gives stepless parameters a snap list, builds the preset slots from the embedded XML and then
 * takes the defaults from preset 0. The order counts, because the keys are formed from the EQ
 * Model parameter's texts and the defaults are read from a preset slot. A default written in the
 * table therefore holds only until that last step.
 */
#include "product/processor/ProductParameters.h"

#include "framework/params/BooleanParameter.h"
#include "framework/params/DecibelParameter.h"
#include "framework/params/DiscreteParameter.h"
#include "framework/params/FrequencyParameter.h"

#include <BinaryData.h>

namespace kestrune
{
// Steps of 2 dB across the same -18 to 18 dB that the band gain rows of parameterTable allow.
const char* const gainSnapList = "-18,-16,-14,-12,-10,-8,-6,-4,-2,0,2,4,6,8,10,12,14,16,18";
const char* const hpSnapList = "10,15,20,30,40,60,85,120,170,250,350";

// The position in this array is the band number used elsewhere, so the order must stay low, mid,
// high. The range and default of each band equal those in its frequency row of parameterTable, for
// example 30, 1000 and 80 for LOW, so a change belongs in both places.
const BandInfo bandTable[3] = {
    { "LOW", "30,40,60,85,120,175,250,350,500,700,1k", ParamIndex::lowBandGain, ParamIndex::lowBandFreq,
      ParamIndex::lowBandShape, ParamIndex::lowBandBypass, 30.0, 1000.0, 80.0 },
    { "MID", "100,150,250,400,650,1k,1.5k,2.5k,4k,6.3k,10k", ParamIndex::midBandGain, ParamIndex::midBandFreq,
      BandInfo::noShape, ParamIndex::midBandBypass, 100.0, 10000.0, 500.0 },
    { "HIGH", "500,750,1.2k,1.8k,2.8k,4.4k,7k,10k,16k,25k,40k", ParamIndex::highBandGain, ParamIndex::highBandFreq,
      ParamIndex::highBandShape, ParamIndex::highBandBypass, 500.0, 40000.0, 12000.0 },
};

namespace
{
// Selects the parameter class that makeParameter builds for a row.
enum class Kind
{
    decibel,
    frequency,
    boolean,
    discrete
};

// A row's position in parameterTable is its parameter index, so rows must follow the order of
// ParamIndex. A surplus row does not compile, but a missing one leaves a zero-filled row with a
// null id at the end.
struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    double min, max, defaultValue;
    // Switches and discrete rows hold one label per value, separated by bars: Mode runs from 0 to
    // 5 and has six labels.
    const char* texts;
    juce::uint32 flags;
};

constexpr const char* shapeTexts = "Shelf|Bell";
constexpr const char* switchTexts = "Off|On";

// clang-format off
constexpr ParameterRow parameterTable[ParamIndex::count] = {
    { "lowBandGainParam",    "LOW Gain",    Kind::decibel,   -18,   18,     0,     "",                                 0x800 },
    { "lowBandFreqParam",    "LOW Freq",    Kind::frequency,  30,   1000,   80,    "",                                 0x8 },
    { "lowBandShapeParam",   "LOW Shape",   Kind::boolean,    0,    1,      0,     shapeTexts,                         0 },
    { "midBandGainParam",    "MID Gain",    Kind::decibel,   -18,   18,     0,     "",                                 0x800 },
    { "midBandFreqParam",    "MID Freq",    Kind::frequency,  100,  10000,  500,   "",                                 0x8 },
    { "highBandGainParam",   "HIGH Gain",   Kind::decibel,   -18,   18,     0,     "",                                 0x800 },
    { "highBandFreqParam",   "HIGH Freq",   Kind::frequency,  500,  40000,  12000, "",                                 0x8 },
    { "highBandShapeParam",  "HIGH Shape",  Kind::boolean,    0,    1,      0,     shapeTexts,                         0 },
    { "eqModelParam",        "EQ Model",    Kind::discrete,   0,    3,      0,     "American|British|German|Soviet",   0x200 },
    { "eqSatParam",          "EQ Sat",      Kind::boolean,    0,    1,      0,     switchTexts,                        0 },
    { "hpFreqParam",         "HP Freq",     Kind::frequency,  10,   350,    10,    "Off",                              0x808 },
    { "outSatModelParam",    "OUT Stage",   Kind::discrete,   0,    4,      0,     "Linear|Silky|Mellow|Deep|Funky",   0x800 },
    { "outSatDriveParam",    "OUT Drive",   Kind::decibel,    0,    18,     6,     "",                                 0 },
    { "outGainParam",        "OUT Gain",    Kind::decibel,   -18,   18,     0,     "",                                 0x800 },
    { "bypassParam",         "Bypass",      Kind::boolean,    0,    1,      0,     switchTexts,                        0x1000 },
    { "modeParam",           "Mode",        Kind::discrete,   0,    5,      1,     "Mono|Stereo|Sum|Diff|Left|Right",  0 },
    { "lowBandBypassParam",  "LOW Bypass",  Kind::boolean,    0,    1,      0,     switchTexts,                        0 },
    { "midBandBypassParam",  "MID Bypass",  Kind::boolean,    0,    1,      0,     switchTexts,                        0 },
    { "highBandBypassParam", "HIGH Bypass", Kind::boolean,    0,    1,      0,     switchTexts,                        0 },
    { "autoGainParam",       "Auto Gain",   Kind::boolean,    0,    1,      0,     switchTexts,                        0 },
    { "qualityParam",        "Quality",     Kind::discrete,   0,    2,      0,     "Full|Eco|Live",                    0x100 },
};
// clang-format on

constexpr int factorySlots = 20;
constexpr int userSlots = 10;

// Appended to a band's name, these complete a key such as CUSTOM_MODEL_British_LOW_FREQ_MIN, for
// the model text British.
const char* const bandKeySuffixes[] = { "_FREQ_SNAPMAP", "_GAIN_SNAPMAP", "_FREQ_MIN", "_FREQ_MAX",
                                        "_FREQ_DEFAULT", "_GAIN_MIN",     "_GAIN_MAX", "_GAIN_DEFAULT" };

// The constructors take their arguments in different orders: the frequency parameter wants its
// flags before the range, the others want them last. The discrete case leaves the switch for the
// return at the end, which gives the function a result on every path.
std::unique_ptr<Parameter> makeParameter (const ParameterRow& row)
{
    switch (row.kind)
    {
        case Kind::decibel:
            return std::make_unique<DecibelParameter> (row.id, row.name, "dB", 1, row.texts, row.min, row.max,
                                                       row.defaultValue, row.flags);
        case Kind::frequency:
            return std::make_unique<FrequencyParameter> (row.id, row.name, row.texts, row.flags, row.min, row.max,
                                                         row.defaultValue);
        case Kind::boolean:
            return std::make_unique<BooleanParameter> (row.id, row.name, "", row.texts, row.defaultValue, row.flags);
        case Kind::discrete:
            break;
    }

    // The table keeps its limits as doubles for all kinds; the discrete rows hold whole numbers,
    // so these casts lose nothing.
    return std::make_unique<DiscreteParameter> (row.id, row.name, "", (int) row.min, (int) row.max,
                                                (int) row.defaultValue, row.texts, row.flags);
}

// Registers 26 keys per model with empty values: a name, an expression and eight entries for each
// of three bands, 104 in all. The keys contain the model's display text, so renaming a label in
// the EQ Model row also renames its keys.
void registerCustomModelKeys (ParamManager& manager)
{
    const auto& model = manager.getParameter (ParamIndex::eqModel);

    // The bounds repeat the 0 to 3 range of the EQ Model row; a further model needs both changed.
    for (int m = 0; m <= 3; ++m)
    {
        const auto modelText = model.valueToText (m);
        manager.registerProperty (customModelKey (modelText, "_NAME"), {});
        manager.registerProperty (customModelKey (modelText, "_EXPRESSION"), {});

        for (const auto& band : bandTable)
            for (const char* suffix : bandKeySuffixes)
                manager.registerProperty (customModelKey (modelText, juce::String ("_") + band.name + suffix), {});
    }
}

// The parser returns null when the text is not well-formed XML, and createParamManager passes that
// null on to buildSlots.
std::unique_ptr<juce::XmlElement> factoryPresetDocument()
{
    return juce::XmlDocument::parse (
        juce::String::createStringFromData (BinaryData::FactoryPresets_xml, BinaryData::FactoryPresets_xmlSize));
}
} // namespace

juce::String customModelKey (const juce::String& model, const juce::String& suffix)
{
    // No separator is added before the suffix, so callers supply the underscore themselves, as in
    // "_NAME".
    return "CUSTOM_MODEL_" + model + suffix;
}

std::unique_ptr<Parameter> createProductParameter (int index)
{
    // An index out of range is clamped, not refused: -1 builds the first row, and anything past
    // the end builds the last.
    return makeParameter (parameterTable[juce::jlimit (0, ParamIndex::count - 1, index)]);
}

std::unique_ptr<ParamManager> createParamManager()
{
    auto manager = std::make_unique<ParamManager> (ParamIndex::count, factorySlots, userSlots);

    for (int i = 0; i < ParamIndex::count; ++i)
        manager->setParameter (i, createProductParameter (i));

    // Runs after the loop above because it asks the EQ Model parameter for its value texts.
    registerCustomModelKeys (*manager);

    for (int i = 0; i < ParamIndex::count; ++i)
        if (manager->getParameter (i).getNumSteps() == 0)
            manager->getParameter (i).buildDefaultSnapList();

    // The parsed document is a temporary that is destroyed at the end of this statement, so the
    // pointer is only good during the call.
    manager->buildSlots (factoryPresetDocument().get());

    // The "Default" preset becomes every parameter's default.
    for (int i = 0; i < ParamIndex::count; ++i)
        manager->getParameter (i).setDefault (manager->presets[0].getDefaultValue (i));

    return manager;
}
} // namespace kestrune
