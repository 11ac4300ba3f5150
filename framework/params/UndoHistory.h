#pragma once

#include "framework/params/PresetState.h"

#include <map>
#include <vector>

namespace kestrune
{
/** What an undo entry undoes. Stored histories may carry other numbers: such entries are inert. */
namespace UndoEntryType
{
enum : int
{
    none = 0,
    parameterChanged = 1,
    presetSelected = 2,
    valuesRestored = 3,
    abSwitched = 4,
    copiedAToB = 5,
    copiedBToA = 6,
    presetRenamed = 7,
    parametersChanged = 8,
    propertiesChanged = 9
};
} // namespace UndoEntryType

/** One step of the history, holding the state before the action it undoes. Every member is
    present in every entry; the type says which ones count. */
struct UndoEntry
{
    /** A preset name (valuesRestored, presetRenamed). */
    juce::String text;
    /** parameterChanged: the parameter and its normalised value. */
    int parameterIndex = 0;
    float value = 0.0f;
    /** One plain value per parameter (valuesRestored, copiedAToB, copiedBToA). */
    std::vector<double> values;
    /** presetSelected: the slot active before. */
    int presetIndex = 0;
    /** abSwitched: B was the state being edited. */
    bool wasB = false;
    /** copiedAToB, copiedBToA: A and B were linked, so values and properties are unused. */
    bool linked = false;
    /** parametersChanged: parameter index to normalised value. */
    std::map<int, float> parameterValues;
    PresetState::PropertyMap properties;
    int type = UndoEntryType::none;
    /** Millisecond counter when the entry was made or last merged into. */
    juce::uint32 time = 0;
};

/**
    The fixed ring of undo records: entries from start up to cursor can be undone, those from
    cursor up to end redone. At most capacity - 1 steps are undoable; a push beyond that loses
    the oldest. Not thread-safe: the state controller's lock guards every use.
*/
class UndoHistory
{
public:
    static constexpr int capacity = 256;

    explicit UndoHistory (int parameterCount);

    /** Stores a copy of entry at the cursor, discarding every redo step. */
    void push (const UndoEntry& entry);
    /** Removes the entry just pushed. */
    void dropNewest();

    bool isEmpty() const noexcept { return start == cursor && cursor == end; }
    bool canUndo() const noexcept { return cursor != start; }
    bool canRedo() const noexcept { return cursor != end; }
    int getUndoCount() const noexcept { return (cursor - start + capacity) % capacity; }
    int getRedoCount() const noexcept { return (end - cursor + capacity) % capacity; }

    int getStart() const noexcept { return start; }
    int getCursor() const noexcept { return cursor; }
    int getEnd() const noexcept { return end; }

    /** Moves the cursor within start..end (undo, redo, a restored history). */
    void setCursor (int ringIndex) noexcept;

    UndoEntry& getEntry (int ringIndex) noexcept { return entries[(size_t) wrap (ringIndex)]; }
    const UndoEntry& getEntry (int ringIndex) const noexcept { return entries[(size_t) wrap (ringIndex)]; }

    /** The entry just before the cursor, or null when nothing can be undone. */
    UndoEntry* getNewest() noexcept { return canUndo() ? &getEntry (cursor - 1) : nullptr; }

    /** Rewrites the history after the user preset at deletedIndex was deleted: redo steps and
        every entry made while that preset was active go, and so do the selections into and out
        of it. Returns the slot that was active before it was selected, or -1 when none is known. */
    int removeEntriesOfPreset (int deletedIndex);

    static int wrap (int ringIndex) noexcept { return ((ringIndex % capacity) + capacity) % capacity; }

private:
    std::vector<UndoEntry> entries;
    int parameterCount = 0;
    int start = 0, cursor = 0, end = 0;
};
} // namespace kestrune
