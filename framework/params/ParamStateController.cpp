#include "framework/params/ParamStateController.h"

#include "framework/files/SettingsXml.h"
#include "framework/params/SharedSettings.h"
#include "framework/params/StateChunkXml.h"
#include "framework/text/AsciiCase.h"

#include <algorithm>
#include <utility>

namespace kestrune
{
namespace
{
// A change this soon after the newest entry joins it, whatever the parameter.
constexpr juce::uint32 jointChangeMillis = 49;
// A change of the same parameter this soon after its entry only renews the entry's time.
constexpr juce::uint32 sameParameterMillis = 999;

bool differs (float a, float b) noexcept
{
    return !(a == b); // NaN on either side counts as different
}

/** The active slot's values live in the settings file: a user preset, or a stored default. */
bool activeSlotIsStored (const ParamManager& m)
{
    return m.activeIndex >= m.factoryCount || (m.activeIndex == 0 && m.getSlotCount() > 0 && m.presets[0].inUse);
}
} // namespace

ParamStateController::ParamStateController (std::unique_ptr<ParamManager> managerToOwn, const juce::String& fileName,
                                            Clock millisecondClock)
    : manager (std::move (managerToOwn)), presetFileName (fileName),
      presetFilePath (SettingsXml::getDataFilePath (fileName)), clock (std::move (millisecondClock)),
      gestureBits ((size_t) manager->getCount(), false), history (manager->getCount())
{
    if (manager->readUserPresetsFromFile (presetFileName))
        manager->startFromActiveSlot();
}

ParamStateController::~ParamStateController() = default;

juce::uint32 ParamStateController::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

bool ParamStateController::isUndoable (const Parameter& p) const noexcept
{
    return undoEnabled && (p.getFlags() & ParameterFlag::notUndoable) == 0;
}

void ParamStateController::push (const UndoEntry& entry)
{
    if (!undoEnabled)
        return;

    history.push (entry);
    historyChanged = true;
}

UndoEntry ParamStateController::makeEntry (int type) const
{
    UndoEntry e;
    e.type = type;
    e.time = now();
    return e;
}

UndoEntry ParamStateController::makeCopyEntry (int type, const PresetState& target) const
{
    // Linked states hold nothing of their own: undoing the copy only links them again.
    auto e = makeEntry (type);
    e.linked = manager->linked;

    if (!e.linked)
    {
        for (int k = 0; k < manager->getCount(); ++k)
            e.values.push_back (target.getValue (k));

        e.properties = target.properties;
    }

    return e;
}

UndoEntry ParamStateController::makeValuesRestoredEntry() const
{
    auto e = makeEntry (UndoEntryType::valuesRestored);

    for (int i = 0; i < manager->getCount(); ++i)
        e.values.push_back (manager->getParameter (i).getValue());

    e.properties = manager->getProperties();

    if (manager->isSlotIndex (manager->activeIndex))
        e.text = manager->presets[(size_t) manager->activeIndex].name;

    return e;
}

void ParamStateController::refreshComparisonFlags()
{
    equalToOtherState = manager->isEqualToOtherState();
    activePresetModified = manager->isActivePresetModified();
}

void ParamStateController::showOrphanedPresetAsEdited()
{
    // Deleted or replaced elsewhere: its values are stored nowhere now, as an edit's are.
    if (manager->isActivePresetOrphaned())
        activePresetModified = true;
}

//==============================================================================
void ParamStateController::beginGesture (int index)
{
    const kestrune::RankedScopedLock sl (lock);

    if (!isParameterIndex (index))
        return;

    const auto& p = manager->getParameter (index);

    if (isUndoable (p))
    {
        auto e = makeEntry (UndoEntryType::parameterChanged);
        e.parameterIndex = index;
        e.value = p.getNormalised();
        push (e);
    }

    gestureBits[(size_t) index] = true;
}

void ParamStateController::changeParameter (int index, float normalised)
{
    const kestrune::RankedScopedLock sl (lock);

    if (!isParameterIndex (index))
        return;

    auto& p = manager->getParameter (index);
    const float before = p.getNormalised();

    if (isUndoable (p) && !gestureBits[(size_t) index] && differs (normalised, before))
        recordChange (index, before);

    p.setNormalised (true, ChangeBit::allNotices, normalised);
    equalToOtherState = false;
    activePresetModified = true;
}

void ParamStateController::recordChange (int index, float valueBefore)
{
    using namespace UndoEntryType;
    const auto t = now();

    // Only the newest entry is looked at, so the cost does not grow with the history.
    if (auto* last = history.getNewest();
        last != nullptr && (last->type == parameterChanged || last->type == parametersChanged))
    {
        const juce::uint32 elapsed = t - last->time; // modulo 2^32: the counter may wrap

        if (elapsed <= jointChangeMillis)
        {
            // Several controls moved at once (a reset gesture, a dragged band label): one step.
            if (last->type == parameterChanged && last->parameterIndex != index)
            {
                last->type = parametersChanged;
                last->parameterValues = { { last->parameterIndex, last->value } };
                last->parameterIndex = 0;
                last->value = 0.0f;
            }

            if (last->type == parametersChanged)
                last->parameterValues.emplace (index, valueBefore);

            last->time = t;
            return;
        }

        const bool sameParameter =
            last->type == parametersChanged ? last->parameterValues.count (index) != 0 : last->parameterIndex == index;

        if (sameParameter && elapsed <= sameParameterMillis)
        {
            last->time = t;
            return;
        }
    }

    auto e = makeEntry (parameterChanged);
    e.parameterIndex = index;
    e.value = valueBefore;
    push (e);
}

void ParamStateController::endGesture (int index)
{
    const kestrune::RankedScopedLock sl (lock);

    if (!isParameterIndex (index))
        return;

    const auto& p = manager->getParameter (index);
    const auto* last = history.getNewest();

    if (isUndoable (p) && last != nullptr && last->type == UndoEntryType::parameterChanged &&
        last->parameterIndex == index && last->value == p.getNormalised())
    {
        history.dropNewest();
        equalToOtherState = manager->isEqualToOtherState();
        historyChanged = true;
    }

    gestureBits[(size_t) index] = false;
}

void ParamStateController::setParameterFromHost (int index, float normalised) noexcept
{
    // No controller lock: the parameter table is fixed and a parameter's value and change
    // word are atomics, while the controller's operations may hold the lock for file work.
    if (!isParameterIndex (index))
        return;

    auto& p = manager->getParameter (index);

    if (!differs (normalised, p.getNormalised()))
        return;

    p.setNormalised (false, ChangeBit::fromHost, normalised);
    equalToOtherState.noteHostChange();
    activePresetModified.noteHostChange();
}

void ParamStateController::setHostParameterOrder (const std::vector<int>& order)
{
    const kestrune::RankedScopedLock sl (lock);
    const auto count = (size_t) manager->getCount();
    hostOrder.assign (count, 0);
    hostPositions.assign (count, 0);

    for (size_t i = 0; i < count && i < order.size(); ++i)
        hostOrder[i] = order[i];

    for (size_t i = 0; i < count; ++i)
    {
        const auto it = std::find (order.begin(), order.end(), (int) i);

        if (it != order.end())
            hostPositions[i] = (int) (it - order.begin());
    }

    hostOrderSet = true;
}

//==============================================================================
void ParamStateController::selectPreset (int index)
{
    const kestrune::RankedScopedLock sl (lock);
    auto e = makeEntry (UndoEntryType::presetSelected);
    e.presetIndex = manager->activeIndex;
    push (e);
    manager->selectSlot (index);
    refreshComparisonFlags();
}

bool ParamStateController::selectNextPreset()
{
    return step (1);
}

bool ParamStateController::selectPreviousPreset()
{
    return step (-1);
}

bool ParamStateController::step (int direction)
{
    const kestrune::RankedScopedLock sl (lock);
    const auto& m = *manager;
    int target = -1;

    // No wrap-around; user slots not in use are skipped.
    for (int j = m.activeIndex + direction; m.isSlotIndex (j); j += direction)
    {
        if (m.holdsPreset (j))
        {
            target = j;
            break;
        }
    }

    // Nothing is pushed for a failed step, so it cannot cost the redo steps either.
    if (target < 0)
        return false;

    selectPreset (target);
    return true;
}

void ParamStateController::resetToOriginalState()
{
    const kestrune::RankedScopedLock sl (lock);
    auto& m = *manager;
    push (makeValuesRestoredEntry());

    if (activeSlotIsStored (m))
    {
        const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
        m.reloadActivePresetFromFile (presetFileName);
    }
    else
    {
        m.revertToOriginal();
    }

    equalToOtherState = m.isEqualToOtherState();
    activePresetModified = false;
}

ParamManager::FileResult ParamStateController::saveActivePreset()
{
    return overwriteActivePreset ({});
}

ParamManager::FileResult ParamStateController::overwriteActivePreset (const juce::String& newName)
{
    const kestrune::RankedScopedLock sl (lock);
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    auto& m = *manager;
    const int index = m.activeIndex;

    if (!m.isSlotIndex (index))
        return {};

    if (newName.isEmpty() || newName == m.presets[(size_t) index].name)
    {
        auto result = m.saveActivePresetToFile (presetFileName);

        if (result)
            activePresetModified = false;

        showOrphanedPresetAsEdited();
        return result;
    }

    // Renamed in memory only once the file holds the new name under the old one's slot.
    m.captureCurrentState();
    auto renamed = m.presets[(size_t) index];
    const auto oldName = renamed.name;
    renamed.name = newName;
    const auto rule = renamed.inUse ? ParamManager::SlotRule::holds : ParamManager::SlotRule::vacant;
    auto result = m.writeSlotToFile (presetFileName, index, renamed, rule);
    showOrphanedPresetAsEdited();

    if (!result)
        return result;

    auto e = makeEntry (UndoEntryType::presetRenamed);
    e.text = oldName;
    auto& rec = m.presets[(size_t) index];
    rec.name = oldName;

    if (renameRecord (rec, index, newName))
        push (e);

    rec.inUse = true;
    activePresetModified = false;
    return result;
}

ParamManager::FileResult ParamStateController::saveUserPreset (int index, const juce::String& name)
{
    const kestrune::RankedScopedLock sl (lock);
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    auto& m = *manager;

    if (!m.isSlotIndex (index) || index < m.factoryCount)
        return {};

    // The file decides the slot: one it holds for another preset (saved by another instance or
    // process since this one looked) is never written over. Memory changes only once written.
    PresetState candidate = m.presets[(size_t) index];
    m.captureInto (candidate);
    candidate.name = name;
    auto result = m.writeSlotToFile (presetFileName, index, candidate, ParamManager::SlotRule::free);

    if (!result)
    {
        showOrphanedPresetAsEdited();
        return result;
    }

    index = result.slot;
    auto& rec = m.presets[(size_t) index];

    // The slot as built, holding what was written: its defaults stay the slot's own.
    if (index != m.activeIndex)
        rec = m.originals[(size_t) index];

    m.captureInto (rec);

    if (name != rec.name)
    {
        rec.name = name;
        rec.changed = true;
    }

    // The slot left behind gives up the edits now saved elsewhere, back to what the settings
    // file holds for it (a stored default included) or to its first-built record. When the free
    // slot is the active one (a restored state whose preset this machine's file lacks), there is
    // nothing to give up, and reverting would throw the edits away.
    if (index != m.activeIndex)
    {
        if (activeSlotIsStored (m))
            m.reloadActivePresetFromFile (presetFileName);
        else
            m.revertToOriginal();
    }

    m.activateSlot (index);
    rec.inUse = true;
    m.presetListChanged = true;
    activePresetModified = false;
    return result;
}

bool ParamStateController::refreshUserPresets()
{
    // Read outside the controller lock, and once for every instance of the process.
    return refreshUserPresetsFrom (*PresetFileCache::look (presetFilePath));
}

bool ParamStateController::refreshUserPresetsFrom (const PresetFileCache::Read& file)
{
    const kestrune::RankedScopedLock sl (lock);
    const bool listChanged = manager->refreshUserPresetsFromFile (file);
    showOrphanedPresetAsEdited();
    return listChanged;
}

ParamManager::FileResult ParamStateController::saveAsDefaultState()
{
    const kestrune::RankedScopedLock sl (lock);
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    auto& m = *manager;

    if (m.getSlotCount() == 0)
        return {};

    m.captureInto (m.presets[0]);
    m.activateSlot (0);
    return m.saveActivePresetToFile (presetFileName);
}

void ParamStateController::revertDefaultState()
{
    const kestrune::RankedScopedLock sl (lock);
    auto& m = *manager;
    push (makeValuesRestoredEntry());

    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());

    m.activateSlot (0);
    m.deletePresetFromFile (presetFileName, 0);
    m.revertToOriginal();
}

void ParamStateController::switchToA()
{
    switchTo (false);
}

void ParamStateController::switchToB()
{
    switchTo (true);
}

void ParamStateController::switchTo (bool toB)
{
    const kestrune::RankedScopedLock sl (lock);
    auto& m = *manager;
    auto e = makeEntry (UndoEntryType::abSwitched);
    e.wasB = m.bActive;
    push (e);

    m.switchComparison (toB);
    activePresetModified = m.isActivePresetModified();
}

void ParamStateController::copyAToB()
{
    copyState (true);
}

void ParamStateController::copyBToA()
{
    copyState (false);
}

void ParamStateController::copyState (bool aToB)
{
    const kestrune::RankedScopedLock sl (lock);
    auto& m = *manager;
    auto& target = aToB ? m.stateB : m.stateA;
    const auto& source = aToB ? m.stateA : m.stateB;

    push (makeCopyEntry (aToB ? UndoEntryType::copiedAToB : UndoEntryType::copiedBToA, target));
    m.captureCurrentState();
    target = source;

    if (aToB == m.bActive)
        m.applyState (target, true);

    m.linked = false;
    equalToOtherState = true;
}

bool ParamStateController::renameRecord (PresetState& rec, int index, const juce::String& name)
{
    // Slot 0 keeps its name until a preset has been selected or saved.
    if ((index == 0 && !manager->presetSelectedNotice) || name == rec.name)
        return false;

    rec.name = name;
    rec.changed = true;
    manager->presetListChanged = true;
    return true;
}

void ParamStateController::renamePreset (int index, const juce::String& name)
{
    const kestrune::RankedScopedLock sl (lock);
    auto& m = *manager;

    if (!m.isSlotIndex (index))
        return;

    auto& rec = m.presets[(size_t) index];
    auto e = makeEntry (UndoEntryType::presetRenamed);
    e.text = rec.name;

    if (!renameRecord (rec, index, name))
        return;

    if (index == m.activeIndex)
        push (e);

    activePresetModified = true;
}

juce::String ParamStateController::getPresetName (int index) const
{
    const kestrune::RankedScopedLock sl (lock);
    return manager->getPresetName (index);
}

bool ParamStateController::presetNameExists (const juce::String& name, bool ignoreCase) const
{
    const kestrune::RankedScopedLock sl (lock);

    // An orphaned preset's name is free for a new preset that keeps its sound.
    for (int i = 0; i < manager->getSlotCount(); ++i)
    {
        const auto taken = manager->getNameTakenAt (i);

        if (ignoreCase ? ascii::equalIgnoringCase (taken, name) : taken == name)
            return true;
    }

    return false;
}

ParamManager::FileResult ParamStateController::deleteActiveUserPreset()
{
    const kestrune::RankedScopedLock sl (lock);
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    auto& m = *manager;

    if (m.activeIndex < m.factoryCount)
        return {};

    const int deleted = m.activeIndex;
    // Only the preset the user sees there: another instance may have replaced it meanwhile.
    auto result = m.deletePresetFromFile (presetFileName, deleted);

    if (!result)
    {
        showOrphanedPresetAsEdited();
        return result;
    }

    // Reloaded from a file where it no longer counts, the slot is empty again.
    resetToOriginalState();

    int fallback = -1;

    if (undoEnabled)
    {
        fallback = history.removeEntriesOfPreset (deleted);
        historyChanged = true;
    }

    manager->selectSlot (fallback >= 0 ? fallback : 0);
    refreshComparisonFlags();
    return result;
}

int ParamStateController::getActivePresetIndex() const
{
    const kestrune::RankedScopedLock sl (lock);
    return manager->activeIndex;
}

//==============================================================================
bool ParamStateController::isEqualToOtherState() const
{
    const kestrune::RankedScopedLock sl (lock);
    return equalToOtherState;
}

bool ParamStateController::isActivePresetModified() const
{
    const kestrune::RankedScopedLock sl (lock);
    return activePresetModified;
}

void ParamStateController::copyStateToXml (juce::XmlElement& element) const
{
    const kestrune::RankedScopedLock sl (lock);
    manager->writeCurrentState (element, false);
}

void ParamStateController::loadStateFromXml (const juce::XmlElement& element, bool resetMissing)
{
    const kestrune::RankedScopedLock sl (lock);
    push (makeValuesRestoredEntry());
    manager->readCurrentState (element, resetMissing);
    refreshComparisonFlags();
}

//==============================================================================
void ParamStateController::writeState (juce::XmlElement& root)
{
    const kestrune::RankedScopedLock sl (lock);
    manager->captureCurrentState();
    manager->writeCurrentState (root, true);
    StateChunkXml::writePresets (*manager, root);
    StateChunkXml::writeComparisonStates (*manager, root);
    StateChunkXml::writeHistory (history, root);
}

void ParamStateController::readState (const juce::XmlElement& root)
{
    const kestrune::RankedScopedLock sl (lock);
    auto& m = *manager;
    m.readCurrentState (root, true);

    if (const auto* presets = SettingsXml::findChild (root, PresetXml::presetsTag))
    {
        StateChunkXml::readPresets (m, *presets);
        m.checkRestoredActivePreset (presetFileName);
    }

    StateChunkXml::readComparisonStates (m, root);
    m.captureCurrentState();
    m.presetSelectedNotice = true;

    if (const auto* undo = SettingsXml::findChild (root, StateChunkXml::undoTag); undo != nullptr && undoEnabled)
    {
        StateChunkXml::readHistory (*undo, m, now(), history);
        historyChanged = true;
    }

    refreshComparisonFlags();
}

void ParamStateController::resetToFactoryState()
{
    const kestrune::RankedScopedLock sl (lock);
    auto& m = *manager;
    // Record by record: the table itself, read without the lock for its size, stays as it is.
    for (size_t i = 0; i < m.presets.size() && i < m.originals.size(); ++i)
        m.presets[i] = m.originals[i];

    m.setActiveIndex (0);
    m.bActive = false;
    m.linked = true;
    m.presetListChanged = true;

    // The user presets live in this machine's settings file, not in the project: keep them.
    manager->readUserPresetsFromFile (presetFileName);
    m.startFromActiveSlot();
    refreshComparisonFlags();
}

//==============================================================================
bool ParamStateController::getSharedSetting (const juce::String& section, const juce::String& key,
                                             const juce::String& fallbackKey, juce::String& value) const
{
    return SharedSettings::get (presetFileName, section, key, fallbackKey, value);
}

SettingsXml::WriteProblem ParamStateController::setSharedSetting (const juce::String& section, const juce::String& key,
                                                                  const juce::String& value,
                                                                  SettingsXml::Unreadable unreadable)
{
    return SharedSettings::set (presetFileName, section, key, value, unreadable);
}

void ParamStateController::reloadSharedSettings()
{
    SharedSettings::reload (presetFileName);
}

void ParamStateController::setSnapList (int index, const juce::String& defaultText, bool useSharedSettings)
{
    // Reads the parameter table only, which never changes after construction: no controller lock.
    if (!isParameterIndex (index))
        return;

    auto& p = manager->getParameter (index);
    p.parseSnapList (useSharedSettings ? SharedSettings::getSnapText (presetFileName, p.getId(), defaultText)
                                       : defaultText);
}
} // namespace kestrune
