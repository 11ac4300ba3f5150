/*
 * Handles a frequency on a logarithmic axis and its texts in hertz or kilohertz. Positions and
 * values convert through logarithms kept in the range record, so setMinMax must have published
 * them before either conversion is used. The text methods build on frequencyText and both reading
 * methods on readFrequency, so a change there reaches the variants together.
 */
#include "framework/params/FrequencyParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrune
{
namespace
{
constexpr double kiloHertzSwitch = 2500.0;
}

FrequencyParameter::FrequencyParameter (const juce::String& idText, const juce::String& name, const juce::String& texts,
                                        juce::uint32 flags, double min, double max, double defaultValue)
    : Parameter (idText, name, "Hz", 0, texts, min, max, defaultValue, flags)
{
    setTypeName ("FrequencyParameter");
    // While the base constructor runs, a virtual call cannot reach this class's override, so the
    // logarithms are published here. The normalised value depends on them and is refreshed
    // afterwards.
    setMinMax (min, max);
    refreshNormalisedFromValue();
}

void FrequencyParameter::setMinMax (double min, double max)
{
    if (!isWritable())
        return;

    // The logarithms go out in the same record as the ends: a reader never pairs them wrongly.
    auto r = rangeFor (min, max);
    r.logMin = std::log (min);
    r.logMax = std::log (max);
    publishRange (r);
}

double FrequencyParameter::getProcessValue() const noexcept
{
    const double v = getValue();
    // 2449.6 gives 2450, 2549 gives 2.5 kHz and so 2500, and 2560 gives 2600.
    return v <= kiloHertzSwitch ? roundValueTo (0, v) : roundValueTo (1, v / 1000.0) * 1000.0;
}

double FrequencyParameter::normalisedToValue (float n) const
{
    const auto r = getRange();

    // The ends are returned as stored, because the exponential of a logarithm can miss them by a
    // rounding error.
    if (n <= 0.0f)
        return r.min;

    if (n >= 1.0f)
        return r.max;

    // Equal steps of n multiply the frequency by equal factors: from 20 to 20000 Hz, 0.5 gives
    // about 632 Hz.
    return std::exp (r.logMin + (double) n * (r.logMax - r.logMin));
}

float FrequencyParameter::valueToNormalised (double v) const
{
    const auto r = getRange();
    const double clamped = std::min (r.max, std::max (r.min, v));
    const double d = (std::log (clamped) - r.logMin) / (r.logMax - r.logMin);

    // A range without width, or one reaching 0 Hz, has no position but its start.
    return std::isfinite (d) ? (float) d : 0.0f;
}

bool FrequencyParameter::hasSpecialTextFor (double x) const
{
    return (x <= getMin() && getTextAtMin().isNotEmpty()) || (x >= getMax() && getTextAtMax().isNotEmpty());
}

juce::String FrequencyParameter::frequencyText (double x, bool kHz, int extra) const
{
    if (x <= getMin() && getTextAtMin().isNotEmpty())
        return getTextAtMin();

    if (x >= getMax() && getTextAtMax().isNotEmpty())
        return getTextAtMax();

    if (x <= kiloHertzSwitch)
        return extra == 0 ? wholeNumberText (x) : fixedText (roundValueTo (extra, x), extra);

    const double kiloHertz = roundValueTo (1 + extra, x / 1000.0);

    if (kHz && showsKiloHertz (x, extra))
        return fixedText (kiloHertz, 1 + extra);

    // In hertz, the first two extra decimals of kilohertz are still whole hertz.
    return extra <= 2 ? wholeNumberText (kiloHertz * 1000.0) : fixedText (kiloHertz * 1000.0, extra - 2);
}

bool FrequencyParameter::showsKiloHertz (double x, int extra) const
{
    // What rounds to 2.5 kHz stays in hertz, as its text without unit does ("2500"), and reads
    // back as itself.
    return x > kiloHertzSwitch && roundValueTo (1 + extra, x / 1000.0) * 1000.0 > kiloHertzSwitch;
}

juce::String FrequencyParameter::textWithUnit (double x) const
{
    return readableText (x,
                         [this] (double v, int extra)
                         {
                             const auto text = frequencyText (v, true, extra);
                             // The same extra goes to both calls, so number and unit agree on
                             // kilohertz. A special text gets no unit.
                             return hasSpecialTextFor (v) ? text : text + (showsKiloHertz (v, extra) ? " kHz" : " Hz");
                         });
}

juce::String FrequencyParameter::valueToTextKHz (double x, bool kHz) const
{
    if (!kHz)
        return readableText (x, [this] (double v, int extra) { return frequencyText (v, false, extra); });

    // The unit is cut from the finished text, so the number keeps the decimals chosen for the text
    // with unit.
    const auto text = textWithUnit (x);

    for (const char* unitSuffix : { " kHz", " Hz" })
        if (text.endsWith (unitSuffix))
            return text.dropLastCharacters ((int) std::strlen (unitSuffix));

    return text;
}

juce::String FrequencyParameter::valueToText (double x) const
{
    return valueToTextKHz (x, false);
}

juce::String FrequencyParameter::valueToTextWithUnit (double x) const
{
    return getUnit().isEmpty() ? valueToTextKHz (x, true) : textWithUnit (x);
}

bool FrequencyParameter::textToValue (const juce::String& text, double& out) const
{
    return readFrequency (text, false, out);
}

bool FrequencyParameter::userTextToValue (const juce::String& text, double& out) const
{
    return readFrequency (text, true, out);
}

bool FrequencyParameter::readFrequency (const juce::String& text, bool fromUser, double& out) const
{
    out = getValue();
    double number = 0.0;

    if (readLeadingNumber (text, true, number))
    {
        // A k anywhere in the text means thousands. Without one, typed text may still be scaled:
        // in a range of 20 to 20000, "12" becomes 12000, while "25" is in range and stays.
        if (text.containsChar ('k') || text.containsChar ('K'))
            number *= 1000.0;
        else if (fromUser && number < getMin() && number * 1000.0 >= getMin() && number * 1000.0 <= getMax())
            number *= 1000.0;

        // "1e305k" reads as a number but not as a frequency.
        if (!std::isfinite (number))
            return false;

        out = number;
        return true;
    }

    // Reached only when no leading number was read.
    return matchSpecialText (text, false, out);
}
} // namespace kestrune
