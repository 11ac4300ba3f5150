#pragma once

#include "framework/params/ParamManager.h"
#include "framework/params/UndoHistory.h"
#include "framework/threading/RankedLock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kestrune
{
/**
    The gateway through which everyone outside the audio thread changes the plug-in's state:
    editor gestures and changes, host automation, presets, A/B comparison, undo and redo, the
    state text, and the shared settings. One recursive lock guards every operation, so the
    parameters, preset records, A/B states and undo history always change together.

    Operations change state and return. They never wait for the processor's callback lock: the
    caller applies the pending parameter changes and tells the host afterwards (see
    ControllerFollowUp). Threads and locks: framework/THREADING.md; the controller lock comes
    first of all, never with the callback lock, and host automation takes no lock at all. The
    shared-settings operations take no controller lock.
*/
class ParamStateController
{
public:
    /** A 32-bit millisecond counter; undo merging measures time with it. */
    using Clock = std::function<juce::uint32()>;

    /** Takes the manager, loads the user presets from the product settings file and makes the
        active preset current. Without a clock, JUCE's millisecond counter is used. */
    ParamStateController (std::unique_ptr<ParamManager> manager, const juce::String& presetFileName, Clock clock = {});
    ~ParamStateController();

    ParamStateController (const ParamStateController&) = delete;
    ParamStateController& operator= (const ParamStateController&) = delete;

    /** The controller lock. Hold it to read the manager's records or the history directly. */
    kestrune::RankedCriticalSection& getLock() const noexcept { return lock; }
    ParamManager& getManager() noexcept { return *manager; }
    const ParamManager& getManager() const noexcept { return *manager; }
    const juce::String& getPresetFileName() const noexcept { return presetFileName; }
    const juce::String& getPresetFilePath() const noexcept { return presetFilePath; }

    //==============================================================================
    // Single parameter changes

    /** Start of a control drag: one undo entry with the value before the drag. */
    void beginGesture (int index);
    /** An editor change, recorded for undo unless a drag of this parameter is open or the
        change joins the newest entry (see the merge rules in the source). */
    void changeParameter (int index, float normalised);
    /** End of a drag; a drag that ends where it began leaves no entry. */
    void endGesture (int index);
    /** Host automation: taken only when it differs, never echoed to the host, never undoable.
        Takes no lock, so a wrapper may call it on the audio thread while another thread holds
        the controller lock: the value and its pending mark are stored at once, the comparison
        flags catch up at their next read under the lock. */
    void setParameterFromHost (int index, float normalised) noexcept;

    /** order holds, per host position, the parameter index shown there. */
    void setHostParameterOrder (const std::vector<int>& order);
    bool isHostOrderSet() const noexcept { return hostOrderSet; }
    const std::vector<int>& getHostOrder() const noexcept { return hostOrder; }
    const std::vector<int>& getHostPositions() const noexcept { return hostPositions; }

    //==============================================================================
    // Presets and A/B

    void selectPreset (int index);
    /** Steps to the next factory preset or user preset in use; false, with no entry, at the end. */
    bool selectNextPreset();
    bool selectPreviousPreset();
    /** Brings the active preset back as stored: from the settings file for a user preset or a
        stored default, else as first built. */
    void resetToOriginalState();
    // The settings file is shared by every instance and process: each write below first checks
    // that the file still holds what the user saw (ParamManager::SlotRule) and writes nothing
    // when it does not; the user slots then show what the file holds, except an active preset
    // deleted or replaced there, which keeps its name and values and shows as edited
    // (ParamManager::isActivePresetOrphaned).

    /** Writes the active preset into the settings file (a user preset only while the file still
        holds it as this instance read or wrote it). */
    ParamManager::FileResult saveActivePreset();
    /** saveActivePreset, renaming the preset to newName (when not empty and different) in the
        same write; the rename is an undo step once written. */
    ParamManager::FileResult overwriteActivePreset (const juce::String& newName);
    /** Stores the current state under name in user slot index, or in the first slot the file
        leaves free when it holds index for another preset, makes it active and writes it. Nothing
        changes when the file was not written. */
    ParamManager::FileResult saveUserPreset (int index, const juce::String& name);
    /** Stores the current state as slot 0 and writes it. */
    ParamManager::FileResult saveAsDefaultState();
    /** The user slots take what the settings file holds when it changed since they were last
        read; true when the list changed. Before a preset list is shown and before preset
        commands; never on the audio thread, nor holding the controller lock: the file is read
        (PresetFileCache) before the lock is taken. */
    bool refreshUserPresets();
    /** The same from a read of the settings file made already. */
    bool refreshUserPresetsFrom (const PresetFileCache::Read& file);
    void revertDefaultState();
    void switchToA();
    void switchToB();
    void copyAToB();
    void copyBToA();
    void renamePreset (int index, const juce::String& name);
    /** The slot's name, "N/A" when it has none. */
    juce::String getPresetName (int index) const;
    bool presetNameExists (const juce::String& name, bool ignoreCase) const;
    /** Marks the active user preset deleted in the file (only while the file still holds it as
        this instance read or wrote it), forgets the history made while it was active and selects the preset active
        before it. Nothing changes when the file was not rewritten. */
    ParamManager::FileResult deleteActiveUserPreset();
    int getActivePresetIndex() const;

    //==============================================================================
    // Undo and redo

    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    /** The texts of the step undo and redo would take; empty when there is none. */
    juce::String getUndoDescription() const;
    juce::String getRedoDescription() const;
    juce::String buildUndoDescription (const UndoEntry& entry) const;
    /** The entry that undoes entry, built from the current state. */
    UndoEntry makeInverseEntry (const UndoEntry& entry) const;
    void applyUndoEntry (const UndoEntry& entry);
    /** Reads and clears the notice that the history changed. */
    bool takeHistoryChanged();
    bool isUndoEnabled() const noexcept { return undoEnabled; }
    /** Hold the lock while reading it. */
    const UndoHistory& getHistory() const noexcept { return history; }

    //==============================================================================
    // Comparison flags and state text

    /** The current values equal the A/B state not being edited. */
    bool isEqualToOtherState() const;
    /** The current values differ from the active preset. */
    bool isActivePresetModified() const;

    /** Writes the current values and properties as attributes of element. */
    void copyStateToXml (juce::XmlElement& element) const;
    /** One undoable step: sets the values and properties from element. With resetMissing,
        parameters it does not carry take their range default. */
    void loadStateFromXml (const juce::XmlElement& element, bool resetMissing);

    //==============================================================================
    // Host state chunk

    /** Captures the current state, then writes the values, the changed presets, A and B and the
        undo history into root (whose tag the caller chooses). */
    void writeState (juce::XmlElement& root);
    /** Reads a state written by writeState: values, presets, A/B and the active slot; the stored
        history is pushed onto the current one with its cursor. The changes stay pending. */
    void readState (const juce::XmlElement& root);
    /** The state of a freshly built instance: first-built records plus the user presets of the
        settings file, slot 0 active, A and B linked. History and notices stay. */
    void resetToFactoryState();

    double getLastSampleRate() const noexcept { return lastSampleRate; }
    void setLastSampleRate (double rate) noexcept { lastSampleRate = rate; }

    //==============================================================================
    // Shared settings of the product settings file (SharedSettings.h)

    bool getSharedSetting (const juce::String& section, const juce::String& key, const juce::String& fallbackKey,
                           juce::String& value) const;
    /** Writes the whole file when the value changes; why it was not written, or none. A default
        filled in where nothing was asked for (a start, an editor opening) passes
        Unreadable::left: a file that does not read is then never written (SharedSettings::set). */
    SettingsXml::WriteProblem setSharedSetting (const juce::String& section, const juce::String& key,
                                                const juce::String& value,
                                                SettingsXml::Unreadable unreadable = SettingsXml::Unreadable::replaced);
    void reloadSharedSettings();
    /** Gives parameter index the snap list stored for its id in the "snap" section (when asked
        to use the shared settings), else defaultText. */
    void setSnapList (int index, const juce::String& defaultText, bool useSharedSettings);

private:
    juce::uint32 now() const;
    bool isParameterIndex (int index) const noexcept { return index >= 0 && index < manager->getCount(); }
    bool isUndoable (const Parameter& p) const noexcept;
    void push (const UndoEntry& entry);
    void recordChange (int index, float valueBefore);
    UndoEntry makeEntry (int type) const;
    /** The entry for copying A onto B or B onto A: the link state and, unless linked, the
        target's values and properties before the copy. */
    UndoEntry makeCopyEntry (int type, const PresetState& target) const;
    UndoEntry makeValuesRestoredEntry() const;
    bool step (int direction);
    void switchTo (bool toB);
    void copyState (bool aToB);
    bool renameRecord (PresetState& rec, int index, const juce::String& name);
    void refreshComparisonFlags();
    /** An active preset the file no longer holds shows as edited. */
    void showOrphanedPresetAsEdited();
    bool moveThroughHistory (bool backwards);

    std::unique_ptr<ParamManager> manager;
    mutable kestrune::RankedCriticalSection lock{ 1, "controller lock" };
    juce::String presetFileName, presetFilePath;
    Clock clock;

    /**
        A comparison flag that host automation moves without the controller lock: the host's
        notice is taken by the next read under the lock, and an assignment under the lock,
        which already sees the host's values, supersedes it.
    */
    class HostNoticedFlag
    {
    public:
        /** valueAfterHostChange: what a host change makes of the flag. */
        explicit HostNoticedFlag (bool valueAfterHostChange) noexcept : afterHostChange (valueAfterHostChange) {}

        HostNoticedFlag& operator= (bool v) noexcept
        {
            hostNotice.store (false, std::memory_order_relaxed);
            value = v;
            return *this;
        }

        operator bool() const noexcept
        {
            if (hostNotice.exchange (false, std::memory_order_acquire))
                value = afterHostChange;

            return value;
        }

        /** Any thread, no lock. */
        void noteHostChange() noexcept { hostNotice.store (true, std::memory_order_release); }

    private:
        const bool afterHostChange;
        mutable bool value = false;
        mutable std::atomic<bool> hostNotice{ false };
    };

    HostNoticedFlag equalToOtherState{ false };
    HostNoticedFlag activePresetModified{ true };
    std::vector<bool> gestureBits;
    bool historyChanged = false;
    double lastSampleRate = 0.0;
    UndoHistory history;
    bool undoEnabled = true;
    bool hostOrderSet = false;
    std::vector<int> hostOrder, hostPositions;
};

/**
    What the caller does after a controller operation has returned. The controller never waits
    for the processor's callback lock while holding its own, so applying pending parameter
    changes and telling the host and listeners are the caller's, in this order: operation,
    flush to the host, notify the listeners. The processor base implements it.
*/
class ControllerFollowUp
{
public:
    virtual ~ControllerFollowUp() = default;

    /** After a single change: applies pending processing changes if the callback lock is free. */
    virtual void applyPendingChangesIfFree() = 0;
    /** After a preset, A/B, undo or redo operation: waits for the callback lock, applies the
        priority parameters' pending changes, then tells the host every value marked for it. */
    virtual void flushEditorChangesToHost() = 0;
    /** Tells the processor's listeners that the state changed. */
    virtual void notifyProcessorListeners() = 0;
};
} // namespace kestrune
