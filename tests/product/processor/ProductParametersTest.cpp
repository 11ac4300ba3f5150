/*
 * Pins down the product's parameters: their table, the preset slots, the factory presets, the
 * registered property keys and the way texts turn back into values. The expected data is written
 * out by hand in parameter index order, so adding, removing or moving a parameter means changing
 * the tables and the counts of 21 with it. The tests build their own manager or parameters, so
 * none depends on what another has changed.
 */
#include "product/processor/ProductParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace kestrune
{
namespace
{
// One parameter as it must look right after construction. Rows carry no index: row i is compared
// with parameter i, so their order matters.
struct Row
{
    const char* id;
    const char* name;
    const char* type;
    // The default is compared with both the parameter's current value and its stored default.
    double min, max, defaultValue;
    const char* unit;
    // Compared as a whole, so one extra or missing bit fails.
    juce::uint32 flags;
    // What the two ends of the range show. This can be a word in place of a number, as with HP
    // Freq, whose minimum of 10 reads "Off".
    const char* textAtMin;
    const char* textAtMax;
};

// The product's table, with the four defaults the "Default" preset changes.
const Row expectedTable[] = {
    { "lowBandGainParam", "LOW Gain", "DecibelParameter", -18, 18, 0, "dB", 0x800, "-18.0", "18.0" },
    { "lowBandFreqParam", "LOW Freq", "FrequencyParameter", 30, 1000, 85, "Hz", 0x8, "30", "1000" },
    { "lowBandShapeParam", "LOW Shape", "BooleanParameter", 0, 1, 0, "", 0, "Shelf", "Bell" },
    { "midBandGainParam", "MID Gain", "DecibelParameter", -18, 18, 0, "dB", 0x800, "-18.0", "18.0" },
    { "midBandFreqParam", "MID Freq", "FrequencyParameter", 100, 10000, 2500, "Hz", 0x8, "100", "10000" },
    { "highBandGainParam", "HIGH Gain", "DecibelParameter", -18, 18, 0, "dB", 0x800, "-18.0", "18.0" },
    { "highBandFreqParam", "HIGH Freq", "FrequencyParameter", 500, 40000, 10000, "Hz", 0x8, "500", "40000" },
    { "highBandShapeParam", "HIGH Shape", "BooleanParameter", 0, 1, 0, "", 0, "Shelf", "Bell" },
    { "eqModelParam", "EQ Model", "DiscreteParameter", 0, 3, 0, "", 0x200, "American", "Soviet" },
    { "eqSatParam", "EQ Sat", "BooleanParameter", 0, 1, 0, "", 0, "Off", "On" },
    { "hpFreqParam", "HP Freq", "FrequencyParameter", 10, 350, 10, "Hz", 0x808, "Off", "350" },
    { "outSatModelParam", "OUT Stage", "DiscreteParameter", 0, 4, 0, "", 0x800, "Linear", "Funky" },
    { "outSatDriveParam", "OUT Drive", "DecibelParameter", 0, 18, 6, "dB", 0, "0.0", "18.0" },
    { "outGainParam", "OUT Gain", "DecibelParameter", -18, 18, 0, "dB", 0x800, "-18.0", "18.0" },
    { "bypassParam", "Bypass", "BooleanParameter", 0, 1, 0, "", 0x1000, "Off", "On" },
    { "modeParam", "Mode", "DiscreteParameter", 0, 5, 1, "", 0, "Mono", "Right" },
    { "lowBandBypassParam", "LOW Bypass", "BooleanParameter", 0, 1, 0, "", 0, "Off", "On" },
    { "midBandBypassParam", "MID Bypass", "BooleanParameter", 0, 1, 0, "", 0, "Off", "On" },
    { "highBandBypassParam", "HIGH Bypass", "BooleanParameter", 0, 1, 0, "", 0, "Off", "On" },
    { "autoGainParam", "Auto Gain", "BooleanParameter", 0, 1, 1, "", 0, "Off", "On" },
    { "qualityParam", "Quality", "DiscreteParameter", 0, 2, 0, "", 0x100, "Full", "Live" },
};
/** The product's ordinary texts: dB to a tenth, Hz whole up to 2500, 100 Hz steps above. */
juce::String ordinaryText (const Parameter& p, double x)
{
    // Reference formatter for continuous parameters, kept apart from the product's own code so
    // that TextsReadBackAsThemselves has something independent to compare with.
    if (p.getType() == "DecibelParameter")
    {
        char text[64];
        // Adding 0.5 before the floor rounds halves upwards, so -0.25 becomes -0.2. It also avoids
        // a negative zero: -0.04 gives "0.0", where printing the raw value would give "-0.0".
        std::snprintf (text, sizeof (text), "%.1f", std::floor (x * 10.0 + 0.5) / 10.0);
        return text;
    }

    // A named minimum wins over the number, but just at the minimum itself: for HP Freq 10 gives
    // "Off" and 10.3 gives "10".
    if (x <= p.getMin() && p.getTextAtMin().isNotEmpty())
        return p.getTextAtMin();

    // 2499.6 gives 2500. Above 2500 the value goes to the nearest hundred, so 2549 gives 2500 and
    // 2550 gives 2600. The integer cast drops the decimal point from the text.
    return juce::String ((juce::int64) (x <= 2500.0 ? std::floor (x + 0.5) : std::floor (x / 100.0 + 0.5) * 100.0));
}
} // namespace

TEST (ProductParametersTest, TableAfterConstruction)
{
    const auto manager = createParamManager();
    // Stops the test here on a wrong count, since the loop below indexes both the manager and the
    // table up to 20.
    ASSERT_EQ (manager->getCount(), 21);

    for (int i = 0; i < 21; ++i)
    {
        const auto& row = expectedTable[i];
        const auto& p = manager->getParameter (i);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (p.getId(), row.id);
        EXPECT_EQ (p.getName(), row.name);
        EXPECT_EQ (p.getType(), row.type);
        EXPECT_EQ (p.getUnit(), row.unit);
        EXPECT_EQ (p.getFlags(), row.flags);
        EXPECT_DOUBLE_EQ (p.getMin(), row.min);
        EXPECT_DOUBLE_EQ (p.getMax(), row.max);
        EXPECT_DOUBLE_EQ (p.getValue(), row.defaultValue);
        EXPECT_DOUBLE_EQ (p.getDefault(), row.defaultValue);
        EXPECT_EQ (p.valueToText (row.min), row.textAtMin);
        EXPECT_EQ (p.valueToText (row.max), row.textAtMax);
        // Both sides must flip together: no steps means a list with entries, and any steps mean an
        // empty list.
        EXPECT_EQ (p.getSnapList()->empty(), p.getNumSteps() != 0) << "only continuous parameters get a default list";
    }

    // These three read the current value rather than a given one: 10 is HP Freq's minimum, 1 is
    // the second mode, and the unit follows the number after a space.
    EXPECT_EQ (manager->getParameter (ParamIndex::hpFreq).getValueText(), "Off");
    EXPECT_EQ (manager->getParameter (ParamIndex::mode).getValueText(), "Stereo");
    EXPECT_EQ (manager->getParameter (ParamIndex::outSatDrive).getValueTextWithUnit(), "6.0 dB");
}

TEST (ProductParametersTest, SlotsAfterConstruction)
{
    const auto manager = createParamManager();
    // Slots 0 to 19 hold the factory presets and 20 to 29 are the user's.
    ASSERT_EQ (manager->getSlotCount(), 30);
    EXPECT_EQ (manager->activeIndex, 0);
    EXPECT_TRUE (manager->linked);
    EXPECT_FALSE (manager->bActive);

    for (int i = 0; i < 30; ++i)
    {
        const auto& rec = manager->presets[(size_t) i];
        EXPECT_FALSE (rec.changed) << i;
        EXPECT_FALSE (rec.name.startsWith ("PRST")) << i;

        if (i >= 20)
        {
            // User numbers start at 1 and are padded to three digits: slot 20 is USER001 and slot
            // 29 is USER010.
            EXPECT_EQ (rec.name, juce::String::formatted ("USER%03d", i - 19));
        }
    }

    // An unused user slot holds the constructor defaults, not the "Default" preset.
    const auto& user = manager->presets[20];
    // These four are the values in which the constructor defaults differ from the "Default"
    // preset, which has 85, 2500, 10000 and 1. A slot filled from that preset by mistake would
    // therefore show up here.
    EXPECT_DOUBLE_EQ (user.getValue (ParamIndex::lowBandFreq), 80.0);
    EXPECT_DOUBLE_EQ (user.getValue (ParamIndex::midBandFreq), 500.0);
    EXPECT_DOUBLE_EQ (user.getValue (ParamIndex::highBandFreq), 12000.0);
    EXPECT_DOUBLE_EQ (user.getValue (ParamIndex::autoGain), 0.0);

    for (int j = 0; j < 21; ++j)
    {
        // Both comparison states start as copies of slot 0, in line with the active index of 0
        // checked above.
        EXPECT_DOUBLE_EQ (manager->stateA.getValue (j), manager->presets[0].getValue (j));
        EXPECT_DOUBLE_EQ (manager->stateB.getValue (j), manager->presets[0].getValue (j));
    }
}

TEST (ProductParametersTest, FactoryPresets)
{
    // Values as the document stores them, read back through each parameter's texts:
    // shapes stored as "Off"/"On" stay "Shelf", a missing quality stays "Full".
    struct Preset
    {
        const char* name;
        // In parameter index order, like expectedTable. In "Stereo width enhancement", for
        // example, position 10 holds 36, the high-pass frequency in Hz, and position 15 holds 3,
        // the mode. A 10 in position 10 means that the high-pass is off.
        double values[21];
    };

    // clang-format off
    const Preset expected[20] = {
        { "Default",                  { 0.0, 85, 0, 0.0, 2500, 0.0, 10000, 0, 0, 0, 10, 0, 6.0, 0.0, 0, 1, 0, 0, 0, 1, 0 } },
        { "E Channel",                { 0.0, 100, 0, 0.0, 330, 0.0, 7994, 0, 1, 1, 10, 3, 18.0, 0.0, 0, 1, 0, 0, 0, 0, 0 } },
        { "N 1081",                   { 0.0, 100, 0, 0.0, 330, 0.0, 3996, 0, 2, 0, 10, 1, 15.0, 0.0, 0, 1, 0, 0, 0, 0, 0 } },
        { "Rollo M",                  { 0.0, 140, 0, 0.0, 330, 0.0, 8000, 0, 0, 0, 10, 3, 16.0, 0.0, 0, 1, 0, 0, 0, 0, 0 } },
        { "W295B +3dB High",          { 3.0, 30, 0, 0.0, 1000, 8.6, 29986, 0, 2, 0, 10, 1, 6.0, 0.0, 0, 1, 1, 1, 0, 1, 0 } },
        { "Stereo width enhancement", { -1.5, 55, 0, 1.5, 2000, 1.5, 18000, 0, 2, 1, 36, 1, 18.0, 0.5, 0, 3, 0, 0, 0, 1, 0 } },
        { "Mastering 1",              { 2.0, 90, 0, 1.6, 1000, 2.0, 9527, 0, 2, 1, 30, 3, 18.0, 0.0, 0, 1, 0, 0, 0, 1, 0 } },
        { "Freshmaker",               { 2.0, 67, 0, 2.0, 4990, 2.0, 10000, 0, 1, 1, 40, 2, 12.0, 0.0, 0, 1, 0, 0, 0, 1, 0 } },
        { "Millenium 4.8kHz",         { 0.0, 80, 0, 0.0, 2500, 3.0, 4800, 0, 2, 1, 10, 1, 6.0, 0.0, 0, 1, 0, 0, 0, 1, 0 } },
        { "Cooltec 5kHz",             { 0.0, 80, 0, 0.0, 2500, 3.0, 5000, 0, 0, 1, 10, 1, 6.0, 0.0, 0, 1, 0, 0, 0, 1, 0 } },
        { "MEQ 500Hz Bass Trick",     { 0.0, 80, 0, 5.0, 503, 0.0, 12000, 0, 3, 1, 40, 2, 18.0, 0.0, 0, 1, 0, 0, 0, 1, 0 } },
        { "Adding Weight",            { 3.0, 80, 0, 1.0, 799, 2.0, 9986, 0, 0, 1, 30, 2, 6.0, 0.0, 0, 2, 0, 0, 0, 1, 0 } },
        { "Mojo",                     { 4.0, 40, 0, 3.0, 400, 3.0, 2001, 0, 0, 1, 20, 2, 18.0, 0.0, 0, 1, 0, 0, 0, 1, 0 } },
        { "German Mastering",         { 3.0, 30, 0, 0.0, 1000, 10.0, 27489, 0, 2, 1, 30, 2, 6.0, 0.0, 0, 1, 0, 1, 0, 1, 0 } },
        { "Soviet Crisis",            { 8.9, 80, 0, 2.0, 1999, 3.0, 3026, 0, 3, 1, 70, 1, 18.0, 0.0, 0, 1, 0, 0, 0, 1, 0 } },
        { "2buss Presence",           { 0.0, 80, 0, 4.0, 4970, 0.0, 12000, 0, 3, 1, 40, 2, 12.0, 0.0, 0, 1, 1, 0, 1, 1, 0 } },
        { "2buss Cleaner",            { 0.0, 80, 0, 3.0, 2864, 0.0, 4997, 0, 0, 1, 71, 3, 6.0, 0.0, 0, 3, 0, 0, 0, 1, 0 } },
        { "Smile",                    { 3.0, 80, 0, 0.0, 2500, 3.0, 4997, 0, 1, 1, 10, 0, 6.0, 0.0, 0, 1, 0, 0, 0, 1, 0 } },
        { "HF Tilt",                  { -1.0, 250, 0, 0.0, 1000, 1.0, 2000, 0, 2, 1, 10, 0, 18.0, 0.0, 0, 1, 0, 1, 0, 1, 0 } },
        { "LF Tilt",                  { 1.0, 250, 0, 0.0, 1000, -1.0, 2000, 0, 2, 1, 10, 0, 18.0, 0.0, 0, 1, 0, 1, 0, 1, 0 } },
    };
    // clang-format on

    const auto manager = createParamManager();

    // Slot order is checked along with content: a preset that moved to another slot fails on its
    // name and, where they differ, its values.
    for (int slot = 0; slot < 20; ++slot)
    {
        const auto& rec = manager->presets[(size_t) slot];
        SCOPED_TRACE (expected[slot].name);
        EXPECT_EQ (rec.name, expected[slot].name);

        for (int j = 0; j < 21; ++j)
            EXPECT_DOUBLE_EQ (rec.getValue (j), expected[slot].values[j]) << manager->getParameter (j).getId();
    }
}

TEST (ProductParametersTest, CustomModelKeysAreRegisteredEmpty)
{
    const auto manager = createParamManager();
    // The total pins the whole set, so a newly registered key has to be counted here. The keys
    // below are samples from different models and kinds.
    EXPECT_EQ (manager->propertyKeys.size(), 104u);

    for (const char* key : { "CUSTOM_MODEL_American_NAME", "CUSTOM_MODEL_Soviet_EXPRESSION",
                             "CUSTOM_MODEL_German_LOW_FREQ_SNAPMAP", "CUSTOM_MODEL_British_HIGH_GAIN_DEFAULT" })
    {
        // Two separate facts: the count shows that the key is registered, the next check that its
        // text starts out empty.
        EXPECT_EQ (manager->propertyKeys.count (key), 1u) << key;
        EXPECT_EQ (manager->getStringProperty (key), "") << key;
    }
}
// Every text a host, the editor or a stored state shows reads back as a value with the same
// text; only a text that would not keeps more decimals than the ordinary one.
TEST (ProductParametersTest, TextsReadBackAsThemselves)
{
    for (int i = 0; i < ParamIndex::count; ++i)
    {
        const auto p = createProductParameter (i);
        SCOPED_TRACE (p->getId());
        // No steps means continuous. Stepped parameters take part in the read-back checks but skip
        // the comparison with ordinaryText.
        const bool continuous = p->getNumSteps() == 0;
        std::vector<double> values;

        // 5001 evenly spaced host positions, both ends included, converted to the parameter's own
        // units.
        for (int k = 0; k <= 5000; ++k)
            values.push_back (p->normalisedToValue ((float) k / 5000.0f));

        // Thirty offsets, halved from 0.6 down to just above 1e-9, close in on the places where
        // the text changes its form: both ends of the range, 2500 where whole Hz give way to steps
        // of 100, and 2550 where rounding moves from 2500 to 2600. Points outside a parameter's
        // range are dropped.
        for (double offset = 0.6; offset > 1e-9; offset /= 2.0)
            for (const double v : { p->getMin() + offset, p->getMax() - offset, 2500.0 + offset, 2550.0 - offset })
                if (v > p->getMin() && v < p->getMax())
                    values.push_back (v);

        for (const double v : values)
        {
            const auto text = p->valueToText (v);
            const auto shown = p->valueToTextWithUnit (v);
            double back = 0.0, shownBack = 0.0;
            // A text that can't be read ends the test, because the checks below would compare
            // values that were not filled in.
            ASSERT_TRUE (p->textToValue (text, back)) << text;
            ASSERT_TRUE (p->textToValue (shown, shownBack)) << shown;
            // The text has to survive, not the value: a frequency of 85.3 may show "85" and come
            // back as 85, as long as 85 shows "85" again.
            EXPECT_EQ (p->valueToText (back), text) << juce::String (v, 12);
            EXPECT_EQ (p->valueToTextWithUnit (shownBack), shown) << juce::String (v, 12);
            EXPECT_EQ (p->valueToTextWithUnit (back), shown) << "the stored text " << text << " shows as before";

            if (!continuous)
                continue;

            const auto ordinary = ordinaryText (*p, v);
            double ordinaryBack = 0.0;
            // The ordinary text goes through the product's own reader, to learn whether it would
            // have survived the round trip.
            p->textToValue (ordinary, ordinaryBack);

            // If it survives, the product must show exactly that text. If not, it must show
            // another. For HP Freq, 10.3 rounds to "10", which reads back as the minimum and would
            // then show "Off", so the product has to keep more decimals.
            if (ordinaryText (*p, ordinaryBack) == ordinary)
                EXPECT_EQ (text, ordinary) << juce::String (v, 12);
            else
                EXPECT_NE (text, ordinary) << juce::String (v, 12);
        }
    }
}
} // namespace kestrune
