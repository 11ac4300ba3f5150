/*
 * Builds the text for one undo step by a switch on the entry's type, treating the state held in
 * the entry as what undoing returns to. Parameter and preset names are asked of the manager at the
 * time of the call, while restored and renamed presets use the text kept in the entry. Entries
 * with several parameters or properties go to helpers that join the items and shorten long lists.
 */
#include "framework/params/UndoDescription.h"

namespace kestrune
{
namespace UndoDescription
{
namespace
{
// Longer lists end in " <...>" after this many items.
constexpr int listedParameters = 6;
constexpr int listedProperties = 7;
// Longer property texts are cut to this many characters and "...".
constexpr int shownCharacters = 32;

// A text of "3.5" with the unit "dB" gives "3.5 dB"; without a unit no trailing space is left.
juce::String valueText (const Parameter& p, float normalised)
{
    const auto text = p.getTextForNormalised (normalised);
    return p.getUnit().isEmpty() ? text : text + " " + p.getUnit();
}

juce::String describeParameters (const UndoEntry& entry, const ParamManager& manager)
{
    juce::String text;
    int n = 0;

    // The map yields items by rising parameter index, and the first one opens the sentence: Change
    // "Gain" to 3 dB and "Mix" to 50 %.
    for (const auto& [index, value] : entry.parameterValues)
    {
        const auto& p = manager.getParameter (index);
        text << (n == 0 ? "Change \"" : " and \"") << p.getName() << "\" to " << valueText (p, value);

        if (++n == listedParameters)
            return text + " <...>";
    }

    return text;
}

juce::String describeProperties (const UndoEntry& entry)
{
    juce::String text;
    int n = 0;

    for (const auto& [key, value] : entry.properties)
    {
        // An empty text stands for a property that had no value before the change, so undoing
        // removes it.
        if (value.isEmpty())
        {
            text << (n == 0 ? "Remove \"" : " and remove \"") << key << "\" parameter value";
        }
        else
        {
            const auto shown = value.length() >= shownCharacters ? value.substring (0, shownCharacters) + "..." : value;
            text << (n == 0 ? "Set \"" : " and set \"") << key << "\" parameter value back to \"" << shown << "\"";
        }

        if (++n == listedProperties)
            return text + " <...>";
    }

    return text;
}
} // namespace

juce::String describe (const UndoEntry& entry, const ParamManager& manager)
{
    using namespace UndoEntryType;

    switch (entry.type)
    {
        case parameterChanged:
        {
            const auto& p = manager.getParameter (entry.parameterIndex);
            return "Change \"" + p.getName() + "\" parameter value back to " + valueText (p, entry.value);
        }
        case presetSelected:
            return "Change the current preset back to \"" + manager.getPresetName (entry.presetIndex) + "\"";
        case valuesRestored:
            return "Restore \"" + entry.text + "\" preset values";
        case abSwitched:
            // The explicit juce::String is needed because two plain character pointers cannot be
            // joined with +.
            return juce::String ("Restore A/B back to ") + (entry.wasB ? "B" : "A");
        case copiedAToB:
            // A linked entry holds no overwritten values, so the text speaks of the initial state
            // instead.
            return entry.linked ? "Revert A>B to initial state" : "Restore overwritten values by copy A>B operation";
        case copiedBToA:
            return entry.linked ? "Revert B>A to initial state" : "Restore overwritten values by copy B>A operation";
        case presetRenamed:
            return "Restore the preset name back to \"" + entry.text + "\"";
        case parametersChanged:
            return describeParameters (entry, manager);
        case propertiesChanged:
            return describeProperties (entry);
        default:
            return {};
    }
}
} // namespace UndoDescription
} // namespace kestrune
