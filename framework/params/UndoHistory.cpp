/*
 * Keeps undo and redo steps in one ring addressed by three indices; dropNewest and setCursor move
 * indices only and leave the entries in place. The slot at end stays free, so start equal to
 * cursor can only mean that nothing is undoable. Deleting a preset instead blanks entries by type
 * and packs the rest into a new vector.
 */
#include "framework/params/UndoHistory.h"

namespace kestrune
{
UndoHistory::UndoHistory (int numParameters) : entries ((size_t) capacity), parameterCount (numParameters) {}

void UndoHistory::push (const UndoEntry& entry)
{
    end = cursor;
    entries[(size_t) cursor] = entry;
    end = wrap (cursor + 1);
    cursor = end;

    // With start 0, a push at 255 wraps the cursor to 0, so start moves to 1 and the oldest entry
    // is lost.
    if (cursor == start)
        start = wrap (start + 1);
}

void UndoHistory::dropNewest()
{
    if (end == start)
        return;

    end = wrap (end - 1);
    cursor = end;
}

void UndoHistory::setCursor (int ringIndex) noexcept
{
    cursor = wrap (ringIndex);
}

int UndoHistory::removeEntriesOfPreset (int deletedIndex)
{
    using namespace UndoEntryType;
    end = cursor;

    // Newest first: until the selection into the deleted preset is met, everything was made
    // while it was active.
    int tracked = deletedIndex, fallback = -1;

    for (int i = cursor; i != start;)
    {
        i = wrap (i - 1);
        auto& e = entries[(size_t) i];

        if (e.type == parameterChanged || e.type == valuesRestored || e.type == presetRenamed ||
            e.type == parametersChanged)
        {
            if (tracked == deletedIndex)
                e.type = none;
        }
        else if (e.type == presetSelected)
        {
            // The entry holds the slot active before the selection, so older entries were made in
            // that slot.
            tracked = e.presetIndex;

            if (fallback == -1 && tracked != deletedIndex)
                fallback = tracked;

            if (tracked == deletedIndex)
                e.type = none;
        }
    }

    // Undoing a selection that returns to the slot already active at that point would do nothing.
    int left = deletedIndex;

    for (int i = cursor; i != start;)
    {
        i = wrap (i - 1);
        auto& e = entries[(size_t) i];

        if (e.type != presetSelected)
            continue;

        if (e.presetIndex == left)
            e.type = none;
        else
            left = e.presetIndex;
    }

    std::vector<UndoEntry> kept ((size_t) capacity);
    int k = 0;

    for (int i = start; i != cursor; i = wrap (i + 1))
        if (entries[(size_t) i].type != none)
            kept[(size_t) k++] = std::move (entries[(size_t) i]);

    // If slot 5 is deleted after being selected from 2, the newest entry left holds 2. It goes,
    // because the returned fallback is already 2.
    if (k > 0 && kept[(size_t) k - 1].type == presetSelected && kept[(size_t) k - 1].presetIndex == fallback)
        --k;

    entries = std::move (kept);
    start = 0;
    // At most 255 entries are kept, so k is a valid ring index.
    cursor = end = k;
    return fallback;
}
} // namespace kestrune
