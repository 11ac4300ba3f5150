/*
 * Checks how parameters turn values into texts, normalised positions and processing values and
 * back, and which change notices a write raises. Small factory functions build the parameters, and
 * the table-driven tests call them again for each case, so no case starts from a value left by
 * another. The text tests check writing and reading apart, then one sweep joins both directions.
 * The later tests write through setValue, setNormalised, setRange and setSubRange and read the
 * change word afterwards, clearing it first where only the last write is to be seen.
 */
#include "framework/params/BooleanParameter.h"
#include "framework/params/DecibelParameter.h"
#include "framework/params/DiscreteParameter.h"
#include "framework/params/FrequencyParameter.h"
#include "framework/params/ParamList.h"
#include "support/GeneratedLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace kestrune
{
namespace
{
// Returned by value as the concrete type, for tests that keep one gain and write to it several
// times. The range is 36 dB wide and centred on 0, which the step and sub-range figures below rely
// on.
DecibelParameter makeGain()
{
    return DecibelParameter ("lowBandGainParam", "LOW Gain", "dB", 1, "", -18.0, 18.0, 0.0, ParameterFlag::resetGroup);
}

// One row of the writing table: the same value must give both texts, since the form with a unit
// may round differently from the plain one.
struct TextCase
{
    const char* label;
    // A factory rather than a parameter, because the rows mix parameter types and a
    // std::unique_ptr cannot be copied into the table.
    std::function<std::unique_ptr<Parameter>()> make;
    double value;
    const char* plain;
    const char* withUnit;
};

std::unique_ptr<Parameter> decibel()
{
    return std::make_unique<DecibelParameter> ("g", "Gain", "dB", 1, "", -18.0, 18.0, 0.0, 0);
}

// The range lies on both sides of 2500 Hz, where the text with a unit changes from Hz to kHz.
std::unique_ptr<Parameter> wideFrequency()
{
    return std::make_unique<FrequencyParameter> ("f", "Freq", "", 0, 500.0, 40000.0, 1000.0);
}

// A single special text belongs to the minimum. The default is the minimum too, so a new parameter
// stands at "Off".
std::unique_ptr<Parameter> highPass()
{
    return std::make_unique<FrequencyParameter> ("hpFreqParam", "HP Freq", "Off", 0, 10.0, 350.0, 10.0);
}

// One choice for each integer from 0 to 3. The number of texts matches the range, so a value that
// rounds outside 0..3 has no text.
std::unique_ptr<Parameter> model()
{
    return std::make_unique<DiscreteParameter> ("eqModelParam", "Model", "", 0, 3, 0, "American|British|German|Soviet",
                                                0);
}

// A plain Parameter, not a stepped one: the two texts hold only at the ends, and 0.5 between them
// is still written as a number.
std::unique_ptr<Parameter> onOff()
{
    return std::make_unique<Parameter> ("s", "Switch", "dB", 0, "Off|On", 0.0, 1.0, 0.0, 0);
}

// With three texts the middle one belongs to the centre of the range, here 0.
std::unique_ptr<Parameter> balance()
{
    return std::make_unique<Parameter> ("bal", "Balance", "%", 1, "Left|Centre|Right", -50.0, 50.0, 0.0, 0);
}

// The leading bar leaves the minimum without a text, so "Off" belongs to the maximum of 20000
// instead.
std::unique_ptr<Parameter> lowPass()
{
    return std::make_unique<FrequencyParameter> ("lp", "LP Freq", "|Off", 0, 1000.0, 20000.0, 20000.0);
}
} // namespace

TEST (ParameterTest, ValueTexts)
{
    // Take 10.46 on highPass. With no decimals it gives "10", which reads back as the minimum and
    // so as "Off". With one decimal it gives "10.5", which reads back as a value written "11". Two
    // decimals are the first that hold, hence "10.46". The search has a limit, so 10 + 1e-9 still
    // becomes "Off". The unit follows the rounded value: 2540 rounds to 2500 and stays in Hz,
    // while 2560 rounds to 2600 and turns to kHz. "Off" and "On" stand without the unit, but
    // "Centre" keeps it.
    const TextCase cases[] = {
        { "dB rounds half up", decibel, 5.25, "5.3", "5.3 dB" },
        { "dB near zero", decibel, -0.04, "0.0", "0.0 dB" },
        { "dB with unit", decibel, 6.0, "6.0", "6.0 dB" },
        { "dB at minimum", decibel, -18.0, "-18.0", "-18.0 dB" },
        { "dB negative half", decibel, -0.25, "-0.2", "-0.2 dB" },
        { "Hz above switch", wideFrequency, 12345.0, "12300", "12.3 kHz" },
        { "whole kHz", wideFrequency, 12000.0, "12000", "12.0 kHz" },
        { "switch point", wideFrequency, 2500.0, "2500", "2500 Hz" },
        { "just above switch", wideFrequency, 2501.0, "2500", "2500 Hz" },
        { "min text", highPass, 10.0, "Off", "Off" },
        { "above min text", highPass, 15.0, "15", "15 Hz" },
        { "choice", model, 3.4, "Soviet", "Soviet" },
        { "past last choice", model, 3.6, "", "" },
        { "before first choice", model, -0.6, "", "" },
        { "special min", onOff, 0.0, "Off", "Off" },
        { "special max", onOff, 1.0, "On", "On" },
        { "between the special texts", onOff, 0.5, "0.5", "0.5 dB" },
        // A text that would read back as a special text, or as a value with another text, takes
        // more decimals; the ordinary texts around it stay.
        { "above Off", highPass, 10.1, "10.1", "10.1 Hz" },
        { "above Off, rounding up", highPass, 10.46, "10.46", "10.46 Hz" },
        { "just above Off", highPass, 10.0004, "10.0004", "10.0004 Hz" },
        { "beyond the extra decimals", highPass, 10.0 + 1e-9, "Off", "Off" },
        { "rounds to 11", highPass, 10.5, "11", "11 Hz" },
        { "below max", highPass, 349.7, "350", "350 Hz" },
        { "below max Off", lowPass, 19990.0, "19990", "19.99 kHz" },
        { "kHz below max Off", lowPass, 19951.0, "19950", "19.95 kHz" },
        { "kHz far from max Off", lowPass, 19900.0, "19900", "19.9 kHz" },
        { "rounds to 2.5 kHz", wideFrequency, 2540.0, "2500", "2500 Hz" },
        { "2.6 kHz", wideFrequency, 2560.0, "2600", "2.6 kHz" },
        { "near the centre text", balance, 0.04, "0.04", "0.04 %" },
        { "at the centre text", balance, 0.0, "Centre", "Centre %" },
        { "above Left", balance, -49.96, "-49.96", "-49.96 %" },
        { "ordinary", balance, -49.94, "-49.9", "-49.9 %" },
    };

    for (const auto& c : cases)
    {
        const auto p = c.make();
        // The text comes from the value passed in, not from the parameter's own, which stays at
        // its default here.
        EXPECT_EQ (p->valueToText (c.value), c.plain) << c.label;
        EXPECT_EQ (p->valueToTextWithUnit (c.value), c.withUnit) << c.label;
    }
}

TEST (ParameterTest, ReadingTexts)
{
    struct ReadCase
    {
        const char* label;
        std::function<std::unique_ptr<Parameter>()> make;
        const char* text;
        // Chooses the reader: true for userTextToValue, which may take a bare number as kHz, false
        // for textToValue, which takes it as it stands.
        bool user;
        bool ok;
        // Counts only when ok is true. After a failure the result is compared with the parameter's
        // current value instead.
        double expected;
    };

    // A bare "16" typed into wideFrequency becomes 16000, because that lies within 500..40000. A
    // typed "2.5" in highPass stays 2.5, because 2500 would exceed 350. Reading does not clamp: a
    // stored "16" gives 16 although the minimum is 500, and "1,5" gives 1.5 on a switch that ends
    // at 1. A comma counts as a decimal point there, but not in a parameter with choices, where
    // "1,5" reads as 1.
    const ReadCase cases[] = {
        { "comma as point", onOff, "1,5", false, true, 1.5 },
        { "number before unit", decibel, "6 dB", false, true, 6.0 },
        { "leading plus and spaces", decibel, "  +3.5", false, true, 3.5 },
        { "min text ignoring case", onOff, "off", false, true, 0.0 },
        { "max text ignoring case", onOff, "ON", false, true, 1.0 },
        { "unreadable keeps current", decibel, "abc", false, false, 0.0 },
        { "kilo suffix", wideFrequency, "1.2k", false, true, 1200.0 },
        { "kHz unit", wideFrequency, "12 kHz", false, true, 12000.0 },
        { "bare number stored", wideFrequency, "16", false, true, 16.0 },
        { "bare number typed", wideFrequency, "16", true, true, 16000.0 },
        { "typed number that does not fit in kHz", highPass, "2.5", true, true, 2.5 },
        { "Off reads minimum", highPass, "Off", false, true, 10.0 },
        { "choice ignoring case", model, "german", false, true, 2.0 },
        { "no comma in choices", model, "1,5", false, true, 1.0 },
        { "number as is", model, "3", false, true, 3.0 },
    };

    for (const auto& c : cases)
    {
        const auto p = c.make();
        // No parameter in the table can hold -999, so an output that was never written would show,
        // after a failure as well.
        double v = -999.0;
        const bool ok = c.user ? p->userTextToValue (c.text, v) : p->textToValue (c.text, v);
        EXPECT_EQ (ok, c.ok) << c.label;
        EXPECT_DOUBLE_EQ (v, c.ok ? c.expected : p->getValue()) << c.label;
    }
}

TEST (ParameterTest, NamesReadByTheirOwnLettersInEveryLocale)
{
    // A host that takes its locale from the environment folds case as the C library does there:
    // under tr_TR and az_AZ 'I' is no capital of 'i'. A name reads by its ASCII letters alone.
    const struct
    {
        std::function<std::unique_ptr<Parameter>()> make;
        const char* text;
        bool ok;
        double expected;
    } cases[] = {
        { model, "BRITISH", true, 1.0 },
        { model, "british", true, 1.0 },
        { model, "sOvIeT", true, 3.0 },
        { balance, "RIGHT", true, 50.0 },
        { balance, "right", true, 50.0 },
        { balance, "CENTRE", true, 0.0 },
        { model, "BR\u0130T\u0130SH", false, 0.0 }, // capital I with a dot: another letter
        { model, "br\u0131t\u0131sh", false, 0.0 }, // dotless i
    };

    for (const char* locale : { "C", "tr_TR", "az_AZ" })
    {
        SCOPED_TRACE (locale);
        // Lives for one pass only, so one generated locale is gone before the next is set up.
        std::optional<test::ScopedGeneratedLocale> generated;

        // "C" comes first and needs no generated locale, so its cases run even where localedef
        // cannot make the others. A skip returns from the whole test, so if tr_TR is missing az_AZ
        // is not tried either.
        if (juce::String (locale) != "C")
        {
            generated.emplace (LC_ALL, locale);

            if (!generated->found)
                GTEST_SKIP() << "localedef could not make " << locale << " here";
        }

        for (const auto& c : cases)
        {
            const auto p = c.make();
            // The dotted and dotless letters lie outside ASCII, so the bytes have to be handed to
            // juce::String explicitly as UTF-8.
            const auto text = juce::String (juce::CharPointer_UTF8 (c.text));
            double v = -999.0;
            EXPECT_EQ (p->textToValue (text, v), c.ok) << text;
            EXPECT_DOUBLE_EQ (v, c.ok ? c.expected : p->getValue()) << text;
        }
    }
}

// The value itself need not survive, since 12345 is written "12300" and reads back as 12300. What
// must hold is that the value read back is written with the same text again, so saving and loading
// repeatedly does not drift.
TEST (ParameterTest, EveryTextReadsBackAsItself)
{
    const std::function<std::unique_ptr<Parameter>()> makers[] = { decibel, wideFrequency, highPass, model,
                                                                   onOff,   balance,       lowPass };

    for (const auto& make : makers)
    {
        const auto p = make();
        const double lo = p->getMin(), hi = p->getMax();
        std::vector<double> values;

        // 4001 evenly spaced positions, both ends included, cover the ordinary values of the
        // range.
        for (int i = 0; i <= 4000; ++i)
            values.push_back (p->normalisedToValue ((float) i / 4000.0f));

        // The delicate values lie close to a special text or to the switch to kHz. Offsets of 0.5,
        // 0.1667, 0.0556 and so on, down to about 1e-10, approach each such point from both sides,
        // past the limit of the extra decimals. Points outside the range are dropped.
        for (double offset = 0.5; offset > 1e-10; offset /= 3.0)
            for (const double at : { lo, hi, (lo + hi) / 2.0, 2500.0 })
                for (const double v : { at - offset, at + offset })
                    if (v > lo && v < hi)
                        values.push_back (v);

        for (const double v : values)
        {
            for (const bool withUnit : { false, true })
            {
                const auto text = withUnit ? p->valueToTextWithUnit (v) : p->valueToText (v);
                double back = 0.0;

                // A text that cannot be read makes no promise about reading back, so it is passed
                // over rather than counted as a failure.
                if (!p->textToValue (text, back))
                    continue;

                EXPECT_EQ (withUnit ? p->valueToTextWithUnit (back) : p->valueToText (back), text)
                    << p->getId() << " at " << juce::String (v, 12);
            }
        }
    }
}

TEST (ParameterTest, NonFiniteTextsAreUnreadableEverywhere)
{
    // The boolean starts at 1, so a refused text that was nevertheless stored as 0 would be
    // noticed.
    const std::function<std::unique_ptr<Parameter>()> makers[] = {
        decibel, wideFrequency, highPass,
        model,   onOff,         [] { return std::make_unique<BooleanParameter> ("b", "B", "", "Off|On", 1.0, 0); },
    };

    for (const auto& make : makers)
    {
        // "1e400" is spelled as a number but is too large for a double, so it has to be refused
        // like the spelled-out infinities, with or without a suffix.
        for (const char* text : { "nan", "inf", "-inf", "1e400", "NaN dB", "infinity", "1e400k" })
        {
            auto p = make();
            const double before = p->getValue();
            double v = 0.0;
            float n = 0.0f;
            EXPECT_FALSE (p->textToValue (text, v)) << p->getType() << " " << text;
            EXPECT_FALSE (p->userTextToValue (text, v)) << p->getType() << " " << text;
            EXPECT_FALSE (p->textToNormalised (text, n)) << p->getType() << " " << text;
            EXPECT_FALSE (p->setValueFromText (text)) << p->getType() << " " << text;
            EXPECT_EQ (p->getValue(), before);
            EXPECT_TRUE (std::isfinite (p->getValue()));
        }
    }
}

TEST (ParameterTest, FailedTextToNormalisedGivesCurrentPosition)
{
    auto p = decibel();
    p->setValue (false, 9.0);
    float n = -1.0f;
    EXPECT_FALSE (p->textToNormalised ("abc", n));
    // The failed reading overwrites the -1 with the position of 9 dB: (9 + 18) / 36 = 0.75.
    EXPECT_FLOAT_EQ (n, 0.75f);
}

TEST (ParameterTest, ConstructionSplitsIdAndTexts)
{
    Parameter withAlias ("gainParam|oldGain", "", "", 0, "", 0, 1, 0, 0);
    EXPECT_EQ (withAlias.getId(), "gainParam");
    EXPECT_EQ (withAlias.getAlias(), "oldGain");
    EXPECT_TRUE (withAlias.hasAlias());
    // An empty name falls back to the identifier as it was passed in, alias included.
    EXPECT_EQ (withAlias.getName(), "gainParam|oldGain");

    Parameter leadingBar ("|rest", "Name", "", 0, "", 0, 1, 0, 0);
    EXPECT_EQ (leadingBar.getId(), "");
    EXPECT_EQ (leadingBar.getAlias(), "rest");

    // Four texts fit neither the two ends nor the ends with a centre, so none is used. The default
    // of 5 lies above the maximum of 1: the value is clamped to 1, but the default is kept as
    // given.
    Parameter plain ("x", "X", "", 0, "a|b|c|d", 0, 1, 5, 0);
    EXPECT_FALSE (plain.hasAlias());
    EXPECT_EQ (plain.getTextAtMin(), "");
    EXPECT_EQ (plain.getTextAtMax(), "");
    EXPECT_DOUBLE_EQ (plain.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (plain.getDefault(), 5.0);
    EXPECT_DOUBLE_EQ (plain.getRangeDefault(), 5.0);

    Parameter three ("y", "Y", "", 0, "lo|mid|hi", -1, 1, 0, 0);
    EXPECT_EQ (three.getTextAtMin(), "lo");
    EXPECT_EQ (three.getTextAtCentre(), "mid");
    EXPECT_EQ (three.getTextAtMax(), "hi");
    EXPECT_EQ (three.getValueText(), "mid");

    // In a discrete parameter the same "Off|On" is a list of choices, so the texts at the ends
    // stay empty and "On" is found through the value 1.
    DiscreteParameter twoChoices ("d", "", "", 0, 1, 0, "Off|On", 0);
    EXPECT_EQ (twoChoices.getTextAtMin(), "");
    EXPECT_EQ (twoChoices.getTextAtMax(), "");
    EXPECT_EQ (twoChoices.valueToText (1), "On");
}

TEST (ParameterTest, Mapping)
{
    FrequencyParameter band ("f", "F", "", 0, 30.0, 1000.0, 85.0);
    EXPECT_FLOAT_EQ (band.valueToNormalised (30.0), 0.0f);
    EXPECT_FLOAT_EQ (band.valueToNormalised (1000.0), 1.0f);
    // Frequencies map logarithmically, so the middle position is the geometric mean: sqrt (30 *
    // 1000) is about 173.205. The processing value is the rounded one, 173.
    EXPECT_NEAR (band.normalisedToValue (0.5f), std::sqrt (30000.0), 1e-9);
    band.setNormalised (true, ChangeBit::allNotices, 0.5f);
    EXPECT_DOUBLE_EQ (band.getProcessValue(), 173.0);

    FrequencyParameter wide ("w", "W", "", 0, 500.0, 40000.0, 12345.0);
    EXPECT_DOUBLE_EQ (wide.getProcessValue(), 12300.0);

    auto gain = makeGain();
    gain.setValue (false, 6.04);
    // Processing gets a linear factor made from the rounded value: 6.04 dB becomes 6.0, and
    // 10^(6.0 / 20) = 10^0.3, about 1.995.
    EXPECT_NEAR (gain.getProcessValue(), std::pow (10.0, 0.3), 1e-12);

    DiscreteParameter steps ("s", "", "", 0, 5, 1, "", 0);
    // Both ends count, so 0..5 has six steps. The processing value of a stepped parameter is not
    // rounded: 4.4 stays 4.4.
    EXPECT_EQ (steps.getNumSteps(), 6);
    steps.setValue (false, 4.4);
    EXPECT_DOUBLE_EQ (steps.getProcessValue(), 4.4);

    Parameter inverted ("i", "I", "", 0, "", 0.0, 10.0, 0.0, ParameterFlag::inverted);
    // Inversion swaps the ends: position 0 is the maximum of 10.
    EXPECT_DOUBLE_EQ (inverted.normalisedToValue (0.0f), 10.0);
    EXPECT_FLOAT_EQ (inverted.valueToNormalised (10.0), 0.0f);
}

// A range without width would divide by zero, and a logarithmic one from 0 Hz has no finite start.
TEST (ParameterTest, RangesWithoutPositionsMapToTheStart)
{
    // No range of the product's is built so, but a position must never be a non-number.
    struct Case
    {
        const char* label;
        std::function<std::unique_ptr<Parameter>()> make;
    };

    const Case cases[] = {
        { "no width", [] { return std::make_unique<Parameter> ("p", "P", "", 1, "", 5.0, 5.0, 5.0, 0); } },
        { "inverted, no width",
          [] { return std::make_unique<Parameter> ("p", "P", "", 1, "", 5.0, 5.0, 5.0, ParameterFlag::inverted); } },
        { "frequency without width",
          [] { return std::make_unique<FrequencyParameter> ("f", "F", "", 0, 100.0, 100.0, 100.0); } },
        { "frequency from 0 Hz",
          [] { return std::make_unique<FrequencyParameter> ("f", "F", "", 0, 0.0, 1000.0, 100.0); } },
    };

    for (const auto& c : cases)
    {
        const auto p = c.make();
        const bool inverted = (p->getFlags() & ParameterFlag::inverted) != 0;

        // The start is position 0, which inversion turns into 1. A NaN would fail here too, since
        // it equals nothing.
        for (const double v : { -1.0, 0.0, 5.0, 100.0, 2000.0 })
            EXPECT_EQ (p->valueToNormalised (v), inverted ? 1.0f : 0.0f) << c.label << ", value " << v;

        EXPECT_TRUE (std::isfinite (p->getNormalised())) << c.label;
    }
}

TEST (ParameterTest, RoundingAndStepIntervals)
{
    auto gain = makeGain();
    // Halves go upwards, not away from zero: -0.25 becomes -0.2 while 5.25 becomes 5.3.
    EXPECT_DOUBLE_EQ (gain.roundValue (-0.25), -0.2);
    EXPECT_DOUBLE_EQ (gain.roundValue (5.25), 5.3);
    // The interval is a fraction of the range: a step of 0.5 dB in 36 dB. For 30..1000 below it is
    // 20 in 970.
    EXPECT_FLOAT_EQ (gain.getStepInterval (false), (float) (0.5 / 36.0));

    Parameter band ("b", "B", "", 0, "", 30.0, 1000.0, 100.0, 0);
    EXPECT_FLOAT_EQ (band.getStepInterval (false), (float) (20.0 / 970.0));

    // A sub-range keeps the step a fraction of the whole range: -6..6 at one decimal steps 0.2 dB.
    gain.setSubRange (1, -6.0, 6.0, 0.0);
    EXPECT_FLOAT_EQ (gain.getStepInterval (true), (float) (0.2 / 36.0));

    Parameter noRounding ("n", "N", "", 1, "", 0, 1, 0, ParameterFlag::noRounding);
    EXPECT_DOUBLE_EQ (noRounding.roundValue (0.123456), 0.123456);
}

TEST (ParameterTest, ChangeWord)
{
    auto gain = makeGain();
    const float position = gain.getNormalised();

    // Writing the position already held raises nothing unless the first argument is true, as in
    // the next write.
    gain.setNormalised (false, ChangeBit::allNotices, position);
    EXPECT_EQ (gain.getChangeWord(), 0u);

    gain.setNormalised (true, ChangeBit::allNotices, position);
    EXPECT_TRUE (gain.isDirty (ChangeBit::changedForEditor));
    // clearDirty tells whether the notice was still set, so a second call gives false. The notice
    // for processing stays, because each reader clears only its own.
    EXPECT_TRUE (gain.clearDirty (ChangeBit::changedForEditor));
    EXPECT_FALSE (gain.clearDirty (ChangeBit::changedForEditor));
    EXPECT_TRUE (gain.isDirty (ChangeBit::changedForProcessing));

    // Host changes raise everything but the host's own notice.
    Parameter fromHost ("h", "H", "", 0, "", 0, 1, 0, 0);
    fromHost.setNormalised (false, ChangeBit::fromHost, 0.3f);
    EXPECT_FALSE (fromHost.isDirty (ChangeBit::changedForHost));
    EXPECT_TRUE (fromHost.isDirty (ChangeBit::changedForProcessing | ChangeBit::changedForEditor));
}

TEST (ParameterTest, SteppedParameterMovesSilentlyWithinOneInteger)
{
    BooleanParameter toggle ("t", "T", "", "Off|On", 0.0, 0);
    // The exact position is stored, but notices follow the nearest integer: 0.2 and 0.4 both round
    // to 0, and only 0.6 reaches 1.
    toggle.setNormalised (false, ChangeBit::allNotices, 0.2f);
    EXPECT_FLOAT_EQ ((float) toggle.getValue(), 0.2f);
    EXPECT_EQ (toggle.getChangeWord(), 0u);

    toggle.setNormalised (false, ChangeBit::allNotices, 0.4f);
    EXPECT_EQ (toggle.getChangeWord(), 0u);

    toggle.setNormalised (false, ChangeBit::allNotices, 0.6f);
    EXPECT_TRUE (toggle.isDirty (ChangeBit::changedForProcessing));
}

TEST (ParameterTest, BooleanKeepsItsRange)
{
    BooleanParameter toggle ("t", "T", "", "Off|On", 1.0, 0);
    // The wider range is refused. Texts still go by the nearest of the two choices, so 0.2 is
    // "Off" and 0.7 is "On".
    toggle.setRange (0, true, 0.0, 10.0, 1.0);
    EXPECT_DOUBLE_EQ (toggle.getMin(), 0.0);
    EXPECT_DOUBLE_EQ (toggle.getMax(), 1.0);
    EXPECT_EQ (toggle.valueToText (0.2), "Off");
    EXPECT_EQ (toggle.valueToText (0.7), "On");
}

TEST (ParameterTest, SetRange)
{
    Parameter moving ("m", "M", "", 0, "", 0.0, 10.0, 5.0, 0);
    moving.setRange (0, false, 100.0, 200.0, 150.0);
    // The value moves from 5 to 150, the middle of the old range and of the new one, so the
    // position remains 0.5.
    EXPECT_FLOAT_EQ (moving.getNormalised(), 0.5f);
    EXPECT_DOUBLE_EQ (moving.getValue(), 150.0);
    EXPECT_TRUE (moving.isDirty (ChangeBit::rangeChanged | ChangeBit::changedForProcessing));

    Parameter keeping ("k", "K", "", 0, "", 0.0, 10.0, 5.0, 0);
    // With true as the second argument the value stays and the position follows: 5 in 0..20 is
    // 0.25.
    keeping.setRange (0, true, 0.0, 20.0, 5.0);
    EXPECT_DOUBLE_EQ (keeping.getValue(), 5.0);
    EXPECT_FLOAT_EQ (keeping.getNormalised(), 0.25f);
    EXPECT_DOUBLE_EQ (keeping.getDefault(), 5.0);

    // Unchanged arguments raise nothing.
    Parameter same ("s", "S", "", 0, "", 0.0, 10.0, 5.0, 0);
    same.setRange (0, true, 0.0, 10.0, 5.0);
    EXPECT_EQ (same.getChangeWord(), 0u);
}

TEST (ParameterTest, SetSubRangeClampsReading)
{
    auto high = makeGain();
    high.setValue (true, 12.0);
    // Wipes the notices raised by setValue, so that those seen afterwards come from setSubRange
    // alone.
    high.clearDirty (0xffffffffu);
    high.setSubRange (1, -6.0, 6.0, 0.0);
    // 12 lies above the new end and now reads as 6. Since the value changed, processing is told as
    // well as the sub-range notice being raised.
    EXPECT_DOUBLE_EQ (high.getValue(), 6.0);
    EXPECT_TRUE (high.isDirty (ChangeBit::subRangeChanged));
    EXPECT_TRUE (high.isDirty (ChangeBit::changedForProcessing));

    auto inside = makeGain();
    inside.setValue (true, 3.0);
    inside.clearDirty (0xffffffffu);
    inside.setSubRange (1, -6.0, 6.0, 0.0);
    // Compared as a whole word: 3 lies inside -6..6, so the value is unchanged and no other notice
    // may appear.
    EXPECT_EQ (inside.getChangeWord(), (juce::uint32) ChangeBit::subRangeChanged);

    // The sub-range never leaves the range.
    inside.setSubRange (1, -30.0, 30.0, 0.0);
    EXPECT_DOUBLE_EQ (inside.getSubRangeStart(), -18.0);
    EXPECT_DOUBLE_EQ (inside.getSubRangeEnd(), 18.0);
}

TEST (ParameterTest, NonFiniteWritesAreIgnored)
{
    auto gain = makeGain();
    gain.setValue (false, 3.0);
    // Passing true forces notices for an equal value, but does not force a non-finite one through.
    gain.setNormalised (true, ChangeBit::allNotices, std::nanf (""));
    gain.setValue (true, std::numeric_limits<double>::infinity());
    gain.setDefault (std::nan (""));
    EXPECT_DOUBLE_EQ (gain.getValue(), 3.0);
    EXPECT_DOUBLE_EQ (gain.getDefault(), 0.0);
}

TEST (ParameterTest, IndexOutsideTheListGivesTheReadOnlyFallback)
{
    ParamList list (2);
    EXPECT_TRUE (list.setParameter (0, std::make_unique<DecibelParameter> ("a", "A", "dB", 1, "", -1, 1, 0, 0)));

    auto outsider = std::make_unique<Parameter> ("z", "Z", "", 0, "", 0, 1, 0, 0);
    EXPECT_FALSE (list.setParameter (2, std::move (outsider)));
    // std::move only offers the pointer. A refused parameter remains owned by the caller.
    EXPECT_NE (outsider, nullptr);

    // -1 and 2 lie outside the list. 1 lies inside, but nothing was stored there, and it gives the
    // same fallback.
    for (int index : { -1, 1, 2 })
    {
        auto& p = list.getParameter (index);
        EXPECT_EQ (&p, &Parameter::invalid());
        EXPECT_EQ (p.getId(), "invalid");
        EXPECT_EQ (p.getName(), "invalid");

        // The same fallback object is returned on each pass, so a write that took effect would
        // also show up at the next index.
        p.setValue (true, 0.7);
        p.setNormalised (true, ChangeBit::allNotices, 0.9f);
        p.setRange (2, false, -5, 5, 1);
        p.setSubRange (0, 0.2, 0.4, 0.3);
        p.setDefault (1.0);
        p.setDirty (ChangeBit::allNotices);
        p.parseSnapList ("0,0.5");
        // Either answer from setValueFromText is accepted, as long as the value stays 0.
        EXPECT_FALSE (p.setValueFromText ("0.5") && p.getValue() != 0.0);

        EXPECT_DOUBLE_EQ (p.getValue(), 0.0);
        EXPECT_DOUBLE_EQ (p.getMin(), 0.0);
        EXPECT_DOUBLE_EQ (p.getMax(), 1.0);
        EXPECT_DOUBLE_EQ (p.getDefault(), 0.0);
        EXPECT_EQ (p.getChangeWord(), 0u);
        EXPECT_TRUE (p.getSnapList()->empty());
        EXPECT_EQ (p.valueToText (0.4), "0");
    }
}
} // namespace kestrune
