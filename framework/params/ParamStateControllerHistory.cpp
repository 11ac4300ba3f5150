/*
 * Steps the plug-in state back and forth through the undo history. Undo and redo share one path:
 * it copies the entry next to the cursor, builds the inverse entry from the current state, applies
 * the copy, then stores the inverse in the same slot and moves the cursor. The inverse must be
 * built before anything is applied, because applying overwrites the values it records. The
 * operations take the controller lock themselves and call one another while holding it, which
 * relies on the lock being recursive.
 */
#include "framework/params/ParamStateController.h"

#include "framework/params/UndoDescription.h"

#include <utility>

// ParamStateController, continued: undo and redo, moving through the history and applying its entries.

namespace kestrune
{
bool ParamStateController::undo()
{
    return moveThroughHistory (true);
}

bool ParamStateController::redo()
{
    return moveThroughHistory (false);
}

bool ParamStateController::moveThroughHistory (bool backwards)
{
    const kestrune::RankedScopedLock sl (lock);

    // With undo disabled or no entry in that direction, nothing changes and no history notice is
    // raised.
    if (!undoEnabled || !(backwards ? history.canUndo() : history.canRedo()))
        return false;

    // The record that is applied takes its inverse, so the same record serves both directions.
    const int i = backwards ? UndoHistory::wrap (history.getCursor() - 1) : history.getCursor();
    // A copy, so that what is applied does not depend on the slot, which takes the inverse below.
    const UndoEntry entry = history.getEntry (i);
    UndoEntry inverse = makeInverseEntry (entry);
    applyUndoEntry (entry);
    history.getEntry (i) = std::move (inverse);
    // With the cursor at 3, undo applies entry 2 and leaves the cursor at 2; redo then takes that
    // same slot and puts the cursor back at 3.
    history.setCursor (backwards ? i : i + 1);

    refreshComparisonFlags();
    historyChanged = true;
    return true;
}

bool ParamStateController::canUndo() const
{
    const kestrune::RankedScopedLock sl (lock);
    return undoEnabled && history.canUndo();
}

bool ParamStateController::canRedo() const
{
    const kestrune::RankedScopedLock sl (lock);
    return undoEnabled && history.canRedo();
}

juce::String ParamStateController::getUndoDescription() const
{
    const kestrune::RankedScopedLock sl (lock);
    return canUndo() ? buildUndoDescription (history.getEntry (history.getCursor() - 1)) : juce::String();
}

juce::String ParamStateController::getRedoDescription() const
{
    const kestrune::RankedScopedLock sl (lock);
    return canRedo() ? buildUndoDescription (history.getEntry (history.getCursor())) : juce::String();
}

bool ParamStateController::takeHistoryChanged()
{
    const kestrune::RankedScopedLock sl (lock);
    // Reading clears the notice, so of several callers only the first after a change gets true.
    return std::exchange (historyChanged, false);
}

// Records what the given entry is about to overwrite, in an entry of the same type. It reads the
// live state, so it must run before applyUndoEntry.
UndoEntry ParamStateController::makeInverseEntry (const UndoEntry& entry) const
{
    using namespace UndoEntryType;
    const kestrune::RankedScopedLock sl (lock);
    const auto& m = *manager;
    auto inverse = makeEntry (entry.type);

    switch (entry.type)
    {
        case parameterChanged:
            inverse.parameterIndex = entry.parameterIndex;
            // An index outside the parameter list has no current value: the entry's own is kept,
            // and applying it later does nothing.
            inverse.value = isParameterIndex (entry.parameterIndex)
                                ? m.getParameter (entry.parameterIndex).getNormalised()
                                : entry.value;
            break;
        case presetSelected:
            inverse.presetIndex = m.activeIndex;
            break;
        case valuesRestored:
            inverse = makeValuesRestoredEntry();
            break;
        case abSwitched:
            inverse.wasB = m.bActive;
            break;
        case copiedAToB:
            inverse = makeCopyEntry (entry.type, m.stateB);
            break;
        case copiedBToA:
            inverse = makeCopyEntry (entry.type, m.stateA);
            break;
        case presetRenamed:
            if (m.isSlotIndex (m.activeIndex))
                inverse.text = m.presets[(size_t) m.activeIndex].name;
            break;
        case parametersChanged:
            // Only the parameters named by the entry are recorded, so undoing a partial change
            // leaves the others alone.
            for (const auto& [index, value] : entry.parameterValues)
                if (isParameterIndex (index))
                    inverse.parameterValues[index] = m.getParameter (index).getNormalised();
            break;
        case propertiesChanged:
            for (const auto& [key, value] : entry.properties)
                inverse.properties[key] = m.getStringProperty (key);
            break;
        default:
            break;
    }

    return inverse;
}

// Does not itself move the history cursor or refresh the comparison flags; moveThroughHistory does
// both afterwards.
void ParamStateController::applyUndoEntry (const UndoEntry& entry)
{
    using namespace UndoEntryType;
    const kestrune::RankedScopedLock sl (lock);
    auto& m = *manager;

    auto setValues = [&m, &entry]
    {
        // Bounded by both counts: an entry with 10 values applied to 12 parameters sets the first
        // ten and leaves the last two as they are.
        for (int k = 0; k < m.getCount() && k < (int) entry.values.size(); ++k)
            m.getParameter (k).setValue (true, entry.values[(size_t) k]);
    };

    // Writes into a stored A or B record instead of the live parameters. The record's properties
    // are replaced whole, whereas the live ones are merged.
    auto restoreState = [&m, &entry] (PresetState& s)
    {
        for (int k = 0; k < m.getCount() && k < (int) entry.values.size(); ++k)
        {
            s.storeValue (k, entry.values[(size_t) k]);
            s.setHeld (k, true);
        }

        s.properties = entry.properties;
    };

    auto renameActive = [this, &m, &entry]
    {
        if (m.isSlotIndex (m.activeIndex))
            renameRecord (m.presets[(size_t) m.activeIndex], m.activeIndex, entry.text);
    };

    switch (entry.type)
    {
        case parameterChanged:
            // Indices from a stored history are checked: the shared fallback is never written.
            if (isParameterIndex (entry.parameterIndex))
                m.getParameter (entry.parameterIndex).setNormalised (true, ChangeBit::allNotices, entry.value);
            break;
        case presetSelected:
            manager->selectSlot (entry.presetIndex);
            break;
        case valuesRestored:
            setValues();
            renameActive();
            m.mergeProperties (entry.properties);
            break;
        case abSwitched:
            m.switchComparison (entry.wasB);
            break;
        case copiedAToB:
        case copiedBToA:
        {
            // The link state comes back first. If A and B were linked before the copy, that is all
            // there is to restore.
            m.linked = entry.linked;

            if (entry.linked)
                break;

            // The copy's target is being edited: the values are current; otherwise they are stored.
            const bool targetIsEdited = (entry.type == copiedAToB) == m.bActive;

            // Undoing a copy from A to B while B is edited makes both sides true, so the live
            // parameters take the old values. While A is edited, stateB takes them instead.
            if (targetIsEdited)
            {
                setValues();
                m.mergeProperties (entry.properties);
            }
            else
            {
                restoreState (entry.type == copiedAToB ? m.stateB : m.stateA);
            }
            break;
        }
        case presetRenamed:
            renameActive();
            break;
        case parametersChanged:
            for (const auto& [index, value] : entry.parameterValues)
                if (isParameterIndex (index))
                    m.getParameter (index).setNormalised (true, ChangeBit::allNotices, value);
            break;
        case propertiesChanged:
            m.mergeProperties (entry.properties);
            break;
        default:
            break;
    }
}

juce::String ParamStateController::buildUndoDescription (const UndoEntry& entry) const
{
    const kestrune::RankedScopedLock sl (lock);
    return UndoDescription::describe (entry, *manager);
}
} // namespace kestrune
