/*
 * Pins down how ParamManager turns XML into presets and live parameter values, and writes them
 * back. readPresetList and readPresetXml fill PresetState records, while readCurrentState and
 * writeCurrentState work on the live parameters; applyPreset carries a record over into the live
 * ones. A value can stand in the XML twice: as display text under the parameter's id or alias, and
 * as an exact number in a "logical" child. Several tests settle which of the two counts, and what
 * stays when neither can be read. Each test builds its own managers, so the tests share no state.
 */
#include "TestPresetStore.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// EXPECT_NE records malformed text as a failure but does not end the test. Callers dereference the
// result straight away, so the text handed in has to be well-formed XML.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    auto e = juce::parseXML (text);
    EXPECT_NE (e, nullptr) << text;
    return e;
}

/** The slot renamed to "Marked", or -1. */
int markedSlot (const ParamManager& m)
{
    for (int i = 0; i < m.getSlotCount(); ++i)
        if (m.presets[(size_t) i].name == "Marked")
            return i;

    // Lets the table below state "number ignored" as an ordinary expected value.
    return -1;
}
} // namespace

// Numbers from 1 map to number - 1, so "20" lands in slot 19 and "21" in slot 20. Numbers from
// 1000 to 1009 map to number - 1000 + 20, so "1003" lands in slot 23. Slot 20 is therefore
// reachable as 21 and as 1000. Numbers outside these ranges are dropped without renaming a slot.
TEST (ParamManagerXmlTest, PresetNumbersGoToTheirSlots)
{
    struct Case
    {
        const char* number;
        int slot;
    };

    const Case cases[] = { { "1", 0 },     { "20", 19 }, { "21", 20 },   { "1000", 20 }, { "1003", 23 },
                           { "1009", 29 }, { "0", -1 },  { "1010", -1 }, { "-5", -1 } };

    for (const auto& c : cases)
    {
        // A manager reused between cases would still hold the slot marked by an earlier one, and
        // markedSlot would return that one.
        auto m = makeTestManager();
        const auto doc = parse ((juce::String ("<presets><preset _No_=\"") + c.number +
                                 "\" _Name_=\"Marked\" lowBandGainParam=\"7.5\"/></presets>")
                                    .toRawUTF8());
        m->readPresetList (*doc, false);

        EXPECT_EQ (markedSlot (*m), c.slot) << c.number;

        // For an ignored number the slot is -1, which cast to size_t would index far outside the
        // presets.
        if (c.slot >= 0)
        {
            const auto& rec = m->presets[(size_t) c.slot];
            EXPECT_EQ (rec.getValue (lowGain), 7.5) << c.number;
            // Reading a list flags the record and the list as changed, unlike the built-in
            // presets, which start with changed == false.
            EXPECT_TRUE (rec.inUse && rec.changed) << c.number;
            EXPECT_TRUE (m->presetListChanged);
        }
    }
}

// Traced through: A takes number 1 (slot 0), the deleted entry takes none, and U goes to slot 25
// by its own number but still counts as the second preset read. B is thus the third and lands in
// slot 2, C the fourth in slot 3, and slot 1 keeps its factory name. Tag names match regardless of
// case, and the other element is passed over.
TEST (ParamManagerXmlTest, PresetsWithoutNumbersTakeTheNextAmongThoseRead)
{
    auto m = makeTestManager();
    const auto doc = parse ("<presets>"
                            "<preset _Name_=\"A\"/>"
                            "<preset _Name_=\"Gone\" _Deleted_=\"1\"/>"
                            "<preset _No_=\"1005\" _Name_=\"U\"/>"
                            "<preset _Name_=\"B\"/>"
                            "<PRESET _Name_=\"C\"/>"
                            "<other _Name_=\"X\"/>"
                            "</presets>");
    m->readPresetList (*doc, false);

    EXPECT_EQ (m->presets[0].name, "A");
    EXPECT_EQ (m->presets[1].name, "Factory 1") << "a deleted preset does not advance the numbering";
    EXPECT_EQ (m->presets[25].name, "U");
    EXPECT_EQ (m->presets[2].name, "B") << "a numbered preset read counts";
    EXPECT_EQ (m->presets[3].name, "C");
    EXPECT_EQ (m->activeIndex, 0);
}

// With the second argument true, the slot spared is the one the document's active attribute names,
// here 1003 or slot 23, not the manager's own activeIndex, which is 0. The spared slot takes the
// new name but neither the values nor the in-use flag; its neighbour is read in full.
TEST (ParamManagerXmlTest, KeepActiveLeavesTheActiveSlotsValues)
{
    auto m = makeTestManager();
    const auto doc = parse ("<presets active=\"1003\">"
                            "<preset _No_=\"1003\" _Name_=\"Kept\" lowBandGainParam=\"4.0\"/>"
                            "<preset _No_=\"1004\" _Name_=\"Read\" lowBandGainParam=\"5.0\"/>"
                            "</presets>");
    m->readPresetList (*doc, true);

    EXPECT_EQ (m->presets[23].name, "Kept");
    EXPECT_EQ (m->presets[23].getValue (lowGain), 0.0);
    EXPECT_FALSE (m->presets[23].inUse);
    EXPECT_EQ (m->presets[24].getValue (lowGain), 5.0);
    EXPECT_EQ (m->activeIndex, 0) << "reading a list never selects";
}

// The text under the id comes first, then the alias. The exact logical value replaces a text only
// if it would display as that text: 60.53 shows as "61", so "61" yields 60.53, whereas "300" is
// not how 440.5 shows, so 300 wins. With no readable text the logical value is used directly.
TEST (ParamManagerXmlTest, ValuesAreReadByIdThenLogicalThenAlias)
{
    struct Case
    {
        const char* label;
        const char* xml;
        double expected;
        // Whether the record claims the parameter. A complete state claims it even when it is
        // missing from the XML; a partial one does not.
        bool held;
    };

    // LOW Freq holds 80 Hz before each read; its alias is "lowFreq".
    const Case cases[] = {
        { "text", "<s lowBandFreqParam=\"250\"/>", 250.0, true },
        { "unreadable text, exact logical value",
          "<s lowBandFreqParam=\"abc\"><logical lowBandFreqParam=\"440.5\"/></s>", 440.5, true },
        { "a text edited by hand wins over logical",
          "<s lowBandFreqParam=\"300\"><LOGICAL lowBandFreqParam=\"440.5\"/></s>", 300.0, true },
        { "logical whose text is the stored one",
          "<s lowBandFreqParam=\"61\"><logical lowBandFreqParam=\"60.53\"/></s>", 60.53, true },
        { "logical without text", "<s><logical lowBandFreqParam=\"60.53\"/></s>", 60.53, true },
        { "logical whose text is the stored one, under the alias", "<s lowFreq=\"61\"><logical lowFreq=\"60.53\"/></s>",
          60.53, true },
        { "alias when the id is missing", "<s lowFreq=\"0.5k\"/>", 500.0, true },
        { "id wins over alias", "<s lowBandFreqParam=\"200\" lowFreq=\"900\"/>", 200.0, true },
        { "alias in logical", "<s><logical lowFreq=\"99.25\"/></s>", 99.25, true },
        { "attribute names are exact", "<s LOWBANDFREQPARAM=\"500\"/>", 80.0, true },
        { "unreadable without fallback keeps the current value", "<s lowBandFreqParam=\"Off\"/>", 33.0, true },
        { "logical that is no number", "<s><logical lowBandFreqParam=\"12abc\"/></s>", 80.0, true },
        { "missing in a partial state", "<s _Partial_=\"1\"/>", 80.0, false },
    };

    for (const auto& c : cases)
    {
        auto m = makeTestManager();
        // The live value 33 and the record's 80 differ on purpose, so the result tells which
        // fallback was used: unreadable text falls back to the live value, while an absent
        // attribute or a bad logical number leaves the record as it was.
        m->getParameter (lowFreq).setValue (true, 33.0);
        PresetState rec (numTestParameters);
        rec.values[lowFreq] = 80.0;

        m->readPresetXml (rec, *parse (c.xml));
        EXPECT_EQ (rec.getValue (lowFreq), c.expected) << c.label;
        EXPECT_EQ (rec.isHeld (lowFreq), c.held) << c.label;
        EXPECT_TRUE (rec.inUse) << c.label;
    }
}

// Earlier builds stored "10" for 10.1 Hz, just above "Off": their projects keep the exact value,
// while a text that says otherwise still wins.
TEST (ParamManagerXmlTest, TextsEarlierBuildsWroteTakeTheExactValue)
{
    const struct
    {
        const char* xml;
        // "10" and "10.1" both count as texts for 10.1, so the exact value is taken. "Off" reads
        // as 10.0 and "12" as 12.0; neither is a text for 10.1, so both win over the logical
        // value.
        double expected;
    } cases[] = {
        { "<s hpFreqParam=\"10\"><logical hpFreqParam=\"10.1\"/></s>", 10.1 },
        { "<s hpFreqParam=\"10.1\"><logical hpFreqParam=\"10.1\"/></s>", 10.1 },
        { "<s hpFreqParam=\"Off\"><logical hpFreqParam=\"10.1\"/></s>", 10.0 },
        { "<s hpFreqParam=\"12\"><logical hpFreqParam=\"10.1\"/></s>", 12.0 },
    };

    for (const auto& c : cases)
    {
        auto m = makeTestManager();
        PresetState rec (numTestParameters);
        m->readPresetXml (rec, *parse (c.xml));
        EXPECT_EQ (rec.getValue (hpFreq), c.expected) << c.xml;
    }
}

// What is written reads back exactly; the texts alone read back with the same texts.
TEST (ParamManagerXmlTest, WrittenValuesReadBackExactly)
{
    struct Case
    {
        int index;
        double value;
    };

    // Some values fall between two display texts, such as 60.53, which shows as "61". They tell an
    // exact read from one that only restores the text.
    const Case cases[] = { { hpFreq, 10.1 },  { hpFreq, 10.0 },    { hpFreq, 349.7 },  { lowFreq, 60.53 },
                           { lowFreq, 20.3 }, { lowGain, -17.96 }, { lowGain, 0.037 }, { midGain, 18.0 },
                           { eqModel, 2.0 },  { lowShape, 1.0 },   { quality, 1.0 } };

    for (const auto& c : cases)
    {
        for (const bool withLogical : { true, false })
        {
            auto m = makeTestManager();
            auto& p = m->getParameter (c.index);
            p.setValue (true, c.value);
            const auto text = p.getValueText();

            juce::XmlElement el ("s");
            m->writeCurrentState (el, withLogical);
            // Moves the parameter to an end of its range so the read has to bring the value back.
            // A value already at the minimum goes to the maximum instead, otherwise a read that
            // did nothing would pass.
            p.setValue (true, c.value == p.getMin() ? p.getMax() : p.getMin());
            m->readCurrentState (el, true);

            const auto label = p.getId() + " " + juce::String (c.value) + (withLogical ? " exact" : " text");

            // Without the logical child only the rounded text was stored, so the value may differ
            // while the text must still agree.
            if (withLogical)
                EXPECT_EQ (p.getValue(), c.value) << label;

            EXPECT_EQ (p.getValueText(), text) << label;
        }
    }
}

TEST (ParamManagerXmlTest, PartialPresetChangesOnlyWhatItLists)
{
    auto m = makeTestManager();
    m->getParameter (midGain).setValue (true, -4.0);
    m->setProperty (expressionKey, "x");
    m->setProperty (modelNameKey, "old");

    const auto el = parse (("<preset _Partial_=\"1\" lowBandGainParam=\"6.0\" " + juce::String (modelNameKey) +
                            "=\"new\" unknownKey=\"u\"/>")
                               .toRawUTF8());
    PresetState rec (numTestParameters);
    m->readPresetXml (rec, *el);
    EXPECT_TRUE (rec.partial);
    // The one property is modelNameKey. expressionKey is not listed in the XML, and unknownKey is
    // not registered, so neither enters the record.
    EXPECT_EQ (rec.properties.size(), 1u) << "a partial state holds only the properties it lists";

    // Applying a partial record leaves unlisted parameters and properties alone: midGain stays at
    // -4.0 and the expression at "x".
    m->applyPreset (rec);
    EXPECT_EQ (m->getParameter (lowGain).getValue(), 6.0);
    EXPECT_EQ (m->getParameter (midGain).getValue(), -4.0);
    EXPECT_EQ (m->getStringProperty (expressionKey), "x");
    EXPECT_EQ (m->getStringProperty (modelNameKey), "new");
    EXPECT_EQ (m->getStringProperty ("unknownKey"), "") << "only registered keys are read";

    // The same through the state reader.
    m->readCurrentState (*parse ("<s _Partial_=\"1\" midBandGainParam=\"2.0\"/>"), true);
    // The second argument was true, which sends missing parameters of a complete state to their
    // defaults. The partial mark overrules it, so lowGain keeps 6.0.
    EXPECT_EQ (m->getParameter (lowGain).getValue(), 6.0);
    EXPECT_EQ (m->getParameter (midGain).getValue(), 2.0);
    EXPECT_EQ (m->getStringProperty (expressionKey), "x");
}

// Properties absent from a complete state return to their default although the reset argument is
// false; that argument governs parameters only.
TEST (ParamManagerXmlTest, CompleteStateTakesDefaultPropertiesForMissingKeys)
{
    auto m = makeTestManager();
    m->setProperty (expressionKey, "x");
    m->readCurrentState (*parse ("<s/>"), false);
    EXPECT_EQ (m->getStringProperty (expressionKey), "");
}

// midGain is missing from the XML and goes from 7.0 to 0.0 only when the flag is set. bypass is
// missing too, but it is not part of preset XML, so the flag does not reach it.
TEST (ParamManagerXmlTest, ResetMissingGivesRangeDefaults)
{
    for (const bool resetMissing : { true, false })
    {
        auto m = makeTestManager();
        m->getParameter (midGain).setValue (true, 7.0);
        m->getParameter (lowFreq).setValue (true, 500.0);
        m->getParameter (bypass).setValue (true, 1.0);
        m->readCurrentState (*parse ("<s lowBandFreqParam=\"200\"/>"), resetMissing);

        EXPECT_EQ (m->getParameter (lowFreq).getValue(), 200.0);
        EXPECT_EQ (m->getParameter (midGain).getValue(), resetMissing ? 0.0 : 7.0);
        EXPECT_EQ (m->getParameter (bypass).getValue(), 1.0) << "a parameter outside preset XML keeps its value";
    }
}

TEST (ParamManagerXmlTest, WritesTextsPropertiesAndExactValues)
{
    auto m = makeTestManager();
    m->getParameter (lowGain).setValue (true, 5.25);
    m->getParameter (hpFreq).setValue (true, 10.0);
    m->getParameter (eqModel).setValue (true, 2.0);
    m->getParameter (bypass).setValue (true, 1.0);
    m->setProperty (expressionKey, "x*2");

    juce::XmlElement el ("preset");
    // The capital L and the extra attribute show that the writer finds the child regardless of
    // case and adds to it instead of replacing it.
    el.createNewChildElement ("Logical")->setAttribute ("keep", 1);
    m->writeCurrentState (el, true);

    // The attribute on the element is the rounded display text, "5.3" for 5.25; the exact number
    // goes into the logical child.
    EXPECT_EQ (el.getStringAttribute ("lowBandGainParam"), "5.3");
    EXPECT_EQ (el.getStringAttribute ("lowBandFreqParam"), "80");
    EXPECT_EQ (el.getStringAttribute ("hpFreqParam"), "Off");
    EXPECT_EQ (el.getStringAttribute ("eqModelParam"), "German");
    EXPECT_EQ (el.getStringAttribute (expressionKey), "x*2");
    EXPECT_FALSE (el.hasAttribute ("bypassParam"));

    ASSERT_EQ (el.getNumChildElements(), 1) << "an existing logical child is reused";
    const auto* logical = el.getChildElement (0);
    EXPECT_EQ (logical->getStringAttribute ("lowBandGainParam"), "5.25");
    EXPECT_EQ (logical->getStringAttribute ("lowBandFreqParam"), "80.0");
    EXPECT_EQ (logical->getIntAttribute ("keep"), 1);
    EXPECT_FALSE (logical->hasAttribute ("bypassParam"));

    // Exact values come back while their texts are the stored ones.
    auto other = makeTestManager();
    other->readCurrentState (el, true);
    EXPECT_EQ (other->getParameter (lowGain).getValue(), 5.25);
    EXPECT_EQ (other->getParameter (eqModel).getValue(), 2.0);
    EXPECT_EQ (other->getStringProperty (expressionKey), "x*2");
}

// No read call is needed here: makeTestManager already loads the factory document. These are the
// starting values the other tests build on.
TEST (ParamManagerXmlTest, FactoryDocumentReadsFromTheKestruneChild)
{
    const auto m = makeTestManager();

    EXPECT_EQ (m->presets[0].name, "Default");
    EXPECT_EQ (m->presets[5].name, "Factory 5");
    EXPECT_EQ (m->presets[5].getValue (lowGain), factoryLowGain (5));
    EXPECT_EQ (m->presets[5].getValue (midGain), factoryMidGain (5));
    EXPECT_EQ (m->presets[5].getValue (lowShape), 0.0) << "\"Off\" does not read; the current value stays";
    EXPECT_EQ (m->presets[20].name, "USER001");
    EXPECT_FALSE (m->presets[20].inUse);
    EXPECT_FALSE (m->presets[5].changed);
    // originals holds the presets as first built.
    EXPECT_EQ (m->originals[5].getValue (lowGain), factoryLowGain (5));
    EXPECT_TRUE (m->linked);
    EXPECT_FALSE (m->bActive);
}

// Only the name of slot 0 is touched, so the comparison has to cover names as well as values.
TEST (ParamManagerXmlTest, RenamingTheActivePresetCountsAsModified)
{
    auto m = makeTestManager();
    EXPECT_FALSE (m->isActivePresetModified());
    m->presets[0].name = "Mine";
    EXPECT_TRUE (m->isActivePresetModified());
}

// The record asks for quality 1.0, yet the live 2.0 survives because this parameter is kept across
// preset changes. lowGain is an ordinary one: it takes the preset's value, and that value also
// becomes its default.
TEST (ParamManagerXmlTest, ApplyingAPresetKeepsFlaggedParameters)
{
    auto m = makeTestManager();
    m->getParameter (quality).setValue (true, 2.0);
    m->presets[3].values[quality] = 1.0;
    m->applyPreset (m->presets[3]);

    EXPECT_EQ (m->getParameter (quality).getValue(), 2.0);
    EXPECT_EQ (m->getParameter (lowGain).getValue(), factoryLowGain (3));
    EXPECT_EQ (m->getParameter (lowGain).getDefault(), factoryLowGain (3));
}
} // namespace kestrune
