#include "product/processor/CustomBandModels.h"

#include "product/processor/ProductParameters.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{
constexpr double lowestFrequency = 1.0;

struct KeyRange
{
    double min, max, defaultValue;
};

constexpr KeyRange builtInGainRange{ -18.0, 18.0, 0.0 };

/** A key's number, read from its start as juce::String::getDoubleValue does (text that is no
    number reads as 0); nothing for "inf", "nan" and numbers beyond a double. */
std::optional<double> readNumber (const juce::String& text)
{
    auto trimmed = text.trim();

    if (trimmed.startsWithChar ('+'))
        trimmed = trimmed.substring (1);

    const char* begin = trimmed.toRawUTF8();
    double value = 0.0;
    const auto result = std::from_chars (begin, begin + std::strlen (begin), value);

    if (result.ec == std::errc::invalid_argument)
        return 0.0;

    if (result.ec != std::errc() || !std::isfinite (value))
        return std::nullopt;

    return value;
}

/** The range the keys prefix + kind + "_MIN", "_MAX", "_DEFAULT" give, or nothing when they
    give none that fits lowest..highest. A default that is not finite, or 0 when zeroIsUnset,
    is fallbackDefault; any default is kept inside the range. */
std::optional<KeyRange> readRange (const ParamManager& m, const juce::String& prefix, const char* kind, double lowest,
                                   double highest, double fallbackDefault, bool zeroIsUnset)
{
    const auto minText = m.getStringProperty (prefix + kind + "_MIN");
    const auto maxText = m.getStringProperty (prefix + kind + "_MAX");

    if (minText.isEmpty() || maxText.isEmpty())
        return std::nullopt;

    const auto min = readNumber (minText);
    const auto max = readNumber (maxText);

    if (!min || !max || !(*min < *max) || *min < lowest || *max > highest)
        return std::nullopt;

    double defaultValue = readNumber (m.getStringProperty (prefix + kind + "_DEFAULT")).value_or (fallbackDefault);

    if (zeroIsUnset && defaultValue == 0.0)
        defaultValue = fallbackDefault;

    return KeyRange{ *min, *max, juce::jlimit (*min, *max, defaultValue) };
}

/** Every value of a "," snap list is one the parameter reads and holds in its range. */
bool isUsableSnapList (const Parameter& p, const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",", "\"");
    int values = 0;

    for (const auto& token : tokens)
    {
        if (token.trim().isEmpty())
            continue;

        double v = 0.0;

        if (!p.textToValue (token, v) || !(v >= p.getMin() && v <= p.getMax()))
            return false;

        ++values;
    }

    return values > 0;
}

void applyRange (Parameter& p, const std::optional<KeyRange>& custom, const KeyRange& builtIn, juce::uint64& bits,
                 int band)
{
    const auto bit = juce::uint64 (1) << band;

    if (custom)
    {
        p.setRange (1, true, custom->min, custom->max, custom->defaultValue);
        bits |= bit;
    }
    else if ((bits & bit) != 0)
    {
        p.setRange (1, true, builtIn.min, builtIn.max, builtIn.defaultValue);
        bits &= ~bit;
    }
}

void applySnapList (ParamStateController& controller, int index, const juce::String& text, const char* builtIn,
                    juce::uint64& bits, int band)
{
    const auto bit = juce::uint64 (1) << band;
    auto& p = controller.getManager().getParameter (index);

    if (text.isNotEmpty() && isUsableSnapList (p, text))
    {
        p.parseSnapList (text);
        bits |= bit;
    }
    else if ((bits & bit) != 0)
    {
        // A list the user stored in the shared settings comes back with the built-in one.
        controller.setSnapList (index, builtIn, true);
        bits &= ~bit;
    }
}
} // namespace

void CustomBandModels::apply (ParamStateController& controller, const juce::String& model, double hostRate)
{
    for (int band = 0; band < 3; ++band)
        applyBand (controller, band, model, hostRate / 2.0);
}

void CustomBandModels::applyBand (ParamStateController& controller, int band, const juce::String& model, double nyquist)
{
    const auto& info = bandTable[band];
    auto& m = controller.getManager();
    const auto prefix = customModelKey (model, juce::String ("_") + info.name);

    applyRange (m.getParameter (info.freqIndex),
                readRange (m, prefix, "_FREQ", lowestFrequency, nyquist, info.freqDefault, true),
                { info.freqMin, info.freqMax, info.freqDefault }, customFreqRangeBits, band);
    applySnapList (controller, info.freqIndex, m.getStringProperty (prefix + "_FREQ_SNAPMAP"), info.freqSnapList,
                   customFreqSnapBits, band);

    applyRange (m.getParameter (info.gainIndex),
                readRange (m, prefix, "_GAIN", -gainLimitDb, gainLimitDb, builtInGainRange.defaultValue, false),
                builtInGainRange, customGainRangeBits, band);
    applySnapList (controller, info.gainIndex, m.getStringProperty (prefix + "_GAIN_SNAPMAP"), gainSnapList,
                   customGainSnapBits, band);
}
