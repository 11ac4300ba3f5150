#pragma once

#include "framework/params/ParamManager.h"
#include "framework/params/UndoHistory.h"

namespace kestrune
{
/**
    The children of the host state chunk's root element: "presets" (the changed preset records
    and the active slot), "A" and "B" (the comparison states) and "undo" (the history). The
    root's own attributes and "logical" child are the manager's current state.

    A chunk is outside input: project files travel between machines and releases. The readers
    take only what they can check: slot and parameter indices are kept in range or skipped,
    counts are bounded by the parameter count, numbers that are not finite read as missing, and
    only registered property keys are taken. Callers hold the state controller's lock.
*/
namespace StateChunkXml
{
inline constexpr const char* undoTag = "undo";

void writePresets (const ParamManager& manager, juce::XmlElement& root);
void writeComparisonStates (const ParamManager& manager, juce::XmlElement& root);
/** One "ui" child per entry from start to end; the entry just before the cursor is marked "active". */
void writeHistory (const UndoHistory& history, juce::XmlElement& root);

/** Reads the changed records (the active one keeps its values) and makes the stored slot active,
    giving every parameter that slot's defaults. */
void readPresets (ParamManager& manager, const juce::XmlElement& presetsElement);
/** Reads the first "A" and "B" children: which one is edited, whether they are linked, their values. */
void readComparisonStates (ParamManager& manager, const juce::XmlElement& root);
/** Pushes every stored entry onto history; the cursor goes to the marked entry. */
void readHistory (const juce::XmlElement& undoElement, const ParamManager& manager, juce::uint32 time,
                  UndoHistory& history);

void writeUndoEntry (const UndoEntry& entry, juce::XmlElement& ui);
UndoEntry readUndoEntry (const juce::XmlElement& ui, const ParamManager& manager, juce::uint32 time);
} // namespace StateChunkXml
} // namespace kestrune
