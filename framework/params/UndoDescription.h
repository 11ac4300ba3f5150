#pragma once

#include "framework/params/ParamManager.h"
#include "framework/params/UndoHistory.h"

namespace kestrune
{
/** The one-line texts of undo and redo steps that the editor shows on its buttons. */
namespace UndoDescription
{
/** What undoing entry would do, named with the manager's parameters and presets. */
juce::String describe (const UndoEntry& entry, const ParamManager& manager);
} // namespace UndoDescription
} // namespace kestrune
