#include "product/processor/CustomBandModels.h"

#include "engine/EQBandExpression.h"
#include "framework/params/SharedSettings.h"
#include "product/processor/ProductParameters.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace kestrune
{
namespace
{
using SnapListPtr = std::shared_ptr<const Parameter::SnapList>;

struct KeyRange
{
    double min, max, defaultValue;
};

constexpr KeyRange builtInGainRange{ -18.0, 18.0, 0.0 };

KeyRange builtInFreqRange (const BandInfo& info)
{
    return { info.freqMin, info.freqMax, info.freqDefault };
}

/** What one parameter of a band takes under one model: a custom range or none, a custom snap
    list or none, and the built-in list as it reads within the range in force. */
struct PreparedKeys
{
    std::optional<KeyRange> range;
    SnapListPtr customList, builtInList;
};

juce::String keyText (const ParamManager::PropertyMap& keys, const juce::String& key)
{
    const auto it = keys.find (key);
    return it != keys.end() ? it->second : juce::String();
}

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
std::optional<KeyRange> readRange (const ParamManager::PropertyMap& keys, const juce::String& prefix, double lowest,
                                   double highest, double fallbackDefault, bool zeroIsUnset)
{
    const auto minText = keyText (keys, prefix + "_MIN");
    const auto maxText = keyText (keys, prefix + "_MAX");

    if (minText.isEmpty() || maxText.isEmpty())
        return std::nullopt;

    const auto min = readNumber (minText);
    const auto max = readNumber (maxText);

    if (!min || !max || !(*min < *max) || *min < lowest || *max > highest)
        return std::nullopt;

    double defaultValue = readNumber (keyText (keys, prefix + "_DEFAULT")).value_or (fallbackDefault);

    if (zeroIsUnset && defaultValue == 0.0)
        defaultValue = fallbackDefault;

    return KeyRange{ *min, *max, juce::jlimit (*min, *max, defaultValue) };
}

/** Every value of a "," snap list is one the parameter reads. */
bool readsEveryValue (const Parameter& p, const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",", "\"");
    int values = 0;

    for (const auto& token : tokens)
    {
        if (token.trim().isEmpty())
            continue;

        double v = 0.0;

        if (!p.textToValue (token, v))
            return false;

        ++values;
    }

    return values > 0;
}

/** The snap list text gives p, a "," list or a ":start:end:step" range as the parameter reads
    them; nothing when it is empty or holds a value outside p's range. */
SnapListPtr readSnapList (Parameter& p, const juce::String& text)
{
    if (text.trim().isEmpty() || (!text.startsWithChar (':') && !readsEveryValue (p, text)))
        return {};

    p.parseSnapList (text);
    auto list = p.getSnapList();

    if (list->empty())
        return {};

    for (const double v : *list)
        if (!(v >= p.getMin() && v <= p.getMax()))
            return {};

    return list;
}

/** Reads one parameter's keys (prefix + "_MIN" and so on) on scratch, a parameter of the same
    kind that takes the range in force so that the lists read as the real one would read them. */
PreparedKeys prepareKeys (Parameter& scratch, const ParamManager::PropertyMap& keys, const juce::String& prefix,
                          const std::optional<KeyRange>& range, const KeyRange& builtIn,
                          const juce::String& builtInListText)
{
    PreparedKeys prepared;
    prepared.range = range;
    const auto& inForce = range ? *range : builtIn;
    scratch.setRange (1, true, inForce.min, inForce.max, inForce.defaultValue);
    prepared.customList = readSnapList (scratch, keyText (keys, prefix + "_SNAPMAP"));
    scratch.parseSnapList (builtInListText);
    prepared.builtInList = scratch.getSnapList();
    return prepared;
}

/** Installs the range and the snap list a parameter takes under a model, as one change that
    the knobs read whole. rangeBits and listBits: bit band is set while the custom one is in force. */
void installKeys (Parameter& p, const PreparedKeys& keys, const KeyRange& builtIn, juce::uint64& rangeBits,
                  juce::uint64& listBits, int band) noexcept
{
    const auto bit = juce::uint64 (1) << band;
    std::optional<Parameter::RangeValues> range;
    SnapListPtr list;

    if (keys.range)
    {
        range = Parameter::RangeValues{ 1, keys.range->min, keys.range->max, keys.range->defaultValue };
        rangeBits |= bit;
    }
    else if ((rangeBits & bit) != 0)
    {
        range = Parameter::RangeValues{ 1, builtIn.min, builtIn.max, builtIn.defaultValue };
        rangeBits &= ~bit;
    }

    if (keys.customList != nullptr)
    {
        list = keys.customList;
        listBits |= bit;
    }
    else if ((listBits & bit) != 0)
    {
        // A list the user stored in the shared settings comes back with the built-in one.
        list = keys.builtInList;
        listBits &= ~bit;
    }

    p.installRangeAndSnapList (range, std::move (list));
}
} // namespace

//==============================================================================
struct CustomBandModels::Scratch
{
    std::unique_ptr<Parameter> freq[3], gain[3];
};

struct CustomBandModels::Prepared
{
    struct Band
    {
        PreparedKeys freq, gain;
    };

    struct Model
    {
        Band bands[3];
        CompiledModelPtr expression;
    };

    Model models[numModels];
    /** The lists the parameters held when this was published: apply() replaces them, and their
        last references must not go on the audio thread. */
    std::vector<SnapListPtr> retained;
    /** Compiled models of earlier preparations that a core still ran when this was published. */
    std::vector<CompiledModelPtr> retainedModels;
};

CustomBandModels::CustomBandModels() : scratch (std::make_unique<Scratch>())
{
    for (int band = 0; band < 3; ++band)
    {
        scratch->freq[band] = createProductParameter (bandTable[band].freqIndex);
        scratch->gain[band] = createProductParameter (bandTable[band].gainIndex);
    }
}

CustomBandModels::~CustomBandModels() = default;

bool CustomBandModels::readStoredSnapLists (const ParamStateController& controller)
{
    // Texts read after this count was taken are at least as new as it says.
    const int changeCount = SharedSettings::getChangeCount();
    juce::String freqLists[3], gainLists[3];
    const auto& manager = controller.getManager();
    const auto& file = controller.getPresetFileName();

    for (int band = 0; band < 3; ++band)
    {
        const auto& info = bandTable[band];
        freqLists[band] =
            SharedSettings::getSnapText (file, manager.getParameter (info.freqIndex).getId(), info.freqSnapList);
        gainLists[band] =
            SharedSettings::getSnapText (file, manager.getParameter (info.gainIndex).getId(), gainSnapList);
    }

    const kestrune::RankedScopedLock sl (controller.getLock());

    if (changeCount == storedListsChangeCount)
        return false;

    storedListsChangeCount = changeCount;

    for (int band = 0; band < 3; ++band)
    {
        storedFreqLists[band] = freqLists[band];
        storedGainLists[band] = gainLists[band];
    }

    return true;
}

void CustomBandModels::prepare (const ParamStateController& controller,
                                const std::function<void (const CompiledBandModel&)>& beforePublishing)
{
    const auto& manager = controller.getManager();
    const auto keys = manager.getProperties();
    const auto& modelParameter = manager.getParameter (ParamIndex::eqModel);
    auto next = std::make_unique<Prepared>();

    for (int m = 0; m < numModels; ++m)
    {
        const auto modelText = modelParameter.valueToText (m);
        auto& model = next->models[m];
        model.expression = CompiledBandModel::compile (keyText (keys, customModelKey (modelText, "_EXPRESSION")));
        if (beforePublishing)
            beforePublishing (*model.expression);

        for (int band = 0; band < 3; ++band)
        {
            const auto& info = bandTable[band];
            const auto freq = customModelKey (modelText, juce::String ("_") + info.name + "_FREQ");
            const auto gain = customModelKey (modelText, juce::String ("_") + info.name + "_GAIN");

            model.bands[band].freq =
                prepareKeys (*scratch->freq[band], keys, freq,
                             readRange (keys, freq, lowestFrequency, highestFrequency, info.freqDefault, true),
                             builtInFreqRange (info), storedFreqLists[band]);
            model.bands[band].gain =
                prepareKeys (*scratch->gain[band], keys, gain,
                             readRange (keys, gain, -gainLimitDb, gainLimitDb, builtInGainRange.defaultValue, false),
                             builtInGainRange, storedGainLists[band]);
        }
    }

    next->retained.reserve (6);
    if (prepared != nullptr)
        next->retainedModels.reserve (prepared->retainedModels.size() + numModels);

    {
        const kestrune::RankedSpinLock::ScopedLockType sl (publishLock);

        for (const auto& info : bandTable)
            for (const int index : { info.freqIndex, info.gainIndex })
                next->retained.push_back (manager.getParameter (index).getSnapList());

        // Only apply() takes new references, under this lock: a model referenced by nothing but
        // the replaced preparation can no longer reach a core, and goes with it.
        if (prepared != nullptr)
        {
            for (auto& m : prepared->models)
                if (m.expression.use_count() > 1)
                    next->retainedModels.push_back (m.expression);
            for (auto& m : prepared->retainedModels)
                if (m.use_count() > 1)
                    next->retainedModels.push_back (m);
        }

        std::swap (prepared, next);
    }

    // The result replaced (now in next) goes here, off the audio thread.
}

void CustomBandModels::apply (ParamManager& manager, int model, CompiledModelPtr& compiled) noexcept
{
    const kestrune::RankedSpinLock::ScopedLockType sl (publishLock);

    if (prepared == nullptr)
        return;

    const auto& keys = prepared->models[juce::jlimit (0, numModels - 1, model)];

    for (int band = 0; band < 3; ++band)
    {
        const auto& info = bandTable[band];
        auto& freq = manager.getParameter (info.freqIndex);
        auto& gain = manager.getParameter (info.gainIndex);

        installKeys (freq, keys.bands[band].freq, builtInFreqRange (info), customFreqRangeBits, customFreqSnapBits,
                     band);
        installKeys (gain, keys.bands[band].gain, builtInGainRange, customGainRangeBits, customGainSnapBits, band);
    }

    compiled = keys.expression;
}
} // namespace kestrune
