#pragma once

#include "framework/files/SettingsXml.h"
#include "framework/params/ParamList.h"
#include "framework/params/PresetFileCache.h"
#include "framework/params/PresetState.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kestrune
{
/**
    The parameters of a product together with its preset store: one record per preset slot
    (factory slots, then user slots), each slot as first built, the active slot, the A and B
    comparison states and the extra String properties that travel with every state. It reads
    and writes states as preset XML and keeps the user presets in the product settings file.

    Not thread-safe: every call is made under the state controller's lock, or during
    construction, except getStringProperty, which the processing may call at any time.
*/
/** Names of the preset XML that the settings file and the host state chunk share. */
namespace PresetXml
{
inline constexpr const char* presetsTag = "presets";
inline constexpr const char* presetTag = "preset";
inline constexpr const char* numberAttribute = "_No_";
inline constexpr const char* nameAttribute = "_Name_";
inline constexpr const char* activeAttribute = "active";
/** On a state chunk's user preset: the fingerprint of the stored preset the record stands for
    (16 hex digits). Older builds ignore it. */
inline constexpr const char* storedAttribute = "_Stored_";
} // namespace PresetXml

class ParamManager : public ParamList
{
public:
    using PropertyMap = PresetState::PropertyMap;

    ParamManager (int parameterCount, int numFactorySlots, int numUserSlots);

    int getSlotCount() const noexcept { return (int) presets.size(); }
    bool isSlotIndex (int index) const noexcept { return index >= 0 && index < getSlotCount(); }
    int getActiveSlotNumber() const noexcept { return PresetState::slotNumber (activeIndex, factoryCount); }
    /** Whether slot index holds a preset: every factory slot, a user slot once in use. */
    bool holdsPreset (int index) const noexcept
    {
        return isSlotIndex (index) && (index < factoryCount || presets[(size_t) index].inUse);
    }
    /** The state being edited (B when bActive) and the other one. */
    PresetState& getEditedState() noexcept { return bActive ? stateB : stateA; }
    const PresetState& getOtherState() const noexcept { return bActive ? stateA : stateB; }

    //==============================================================================
    // Building the store, in the owner's order: register properties, fill the slots, mark them
    // unchanged and keep them as originals, read the factory presets, mark and keep again, start.

    /** Adds a property key with its default text to the current and default properties. */
    void registerProperty (const juce::String& key, const juce::String& defaultText);
    /** Every slot takes the parameters' current values (all held) and the current properties. */
    void fillSlotsFromParameters();
    /** Clears every slot's changed flag and makes its values its defaults. */
    void markSlotsUnchanged();
    void takeSlotsAsOriginals() { originals = presets; }
    /** Applies the active slot (values, defaults, properties) and copies it into A and B. */
    void startFromActiveSlot();
    /** The whole sequence once the parameters and properties exist: names the slots ("Default",
        "PRST001".., "USER001"..), fills them from the parameters and keeps them as first built,
        reads the factory document (when there is one) over them, keeps them again and starts
        from slot 0. */
    void buildSlots (const juce::XmlElement* factoryDocument);

    //==============================================================================
    PropertyMap getProperties() const;
    void setProperties (PropertyMap newProperties);
    void setProperty (const juce::String& key, const juce::String& value);
    /** Sets each entry of changes, leaving the other keys. */
    void mergeProperties (const PropertyMap& changes);
    /** The current text of a property, or empty. Safe on any thread: a reader sees the properties
        before or after a change, never one being rebuilt. */
    juce::String getStringProperty (const juce::String& key) const;
    /** Called on the changing thread after every change of the properties, so that an owner can
        prepare what it derives from them away from the audio thread. */
    std::function<void()> onPropertiesChanged;

    //==============================================================================
    /** The current values go into rec (held, changed where they differ) with the properties. */
    void captureInto (PresetState& rec) const;
    /** Stores the current values in the active slot and in A and B (linked) or the edited one. */
    void captureCurrentState();
    /** Makes rec current, leaving parameters flagged keepOnPresetChange (and, for a partial
        record, those it does not hold) alone. */
    void applyPreset (const PresetState& rec);
    /** Makes rec current for every parameter, with the given force, defaults included. */
    void applyState (const PresetState& rec, bool force);
    /** Makes slot index the active one, raising activePresetChanged when it differs; true then. */
    bool setActiveIndex (int index) noexcept
    {
        if (index == activeIndex)
            return false;

        activeIndex = index;
        activePresetChanged = true;
        return true;
    }
    /** Captures the current state and makes A (toB false) or B the edited state. Without force,
        parameters whose value stays get no notice. */
    void switchComparison (bool toB);
    /** Captures the current state, applies slot index as a preset and makes it active. */
    void selectSlot (int index);
    /** Captures the current state, applies slot index whole (forced) and makes it active. */
    void activateSlot (int index);
    /** The slot's name, "N/A" when it has none. */
    juce::String getPresetName (int index) const;
    /** Puts the active slot's first-built record back and applies it. */
    void revertToOriginal();
    bool isEqualToOtherState() const;
    /** True when the values, properties or name differ from the active slot as first built, and
        while the active preset is orphaned (below). */
    bool isActivePresetModified() const;

    //==============================================================================
    // Preset XML: one attribute per parameter id holding its value text, one per property, and
    // a "logical" child with the exact values. Tags compare ignoring case, attributes exactly.

    void writeCurrentState (juce::XmlElement& element, bool withLogical) const;
    void writePresetXml (const PresetState& rec, juce::XmlElement& element, bool withLogical) const;
    /** Sets the parameters and properties from a state element. With resetMissing, parameters the
        element does not carry take their range default. */
    void readCurrentState (const juce::XmlElement& element, bool resetMissing);
    /** Each parameter takes its "logical" value where that value's text is the stored text,
        else its text (edited by hand), else its "logical" value; the id first, then the alias. */
    void readPresetXml (PresetState& rec, const juce::XmlElement& element) const;
    /** Reads every "preset" child into its slot. With keepActive the slot named by the element's
        "active" number keeps its values. Never changes activeIndex. A user slot is then known by
        what the element claims the settings file holds there: the stored preset of its
        fingerprint, else its name. */
    void readPresetList (const juce::XmlElement& presetsElement, bool keepActive);
    /** Gives a state chunk's element of user slot index the fingerprint of the stored preset this
        instance knows there, when it knows one by more than its name. */
    void markStoredPreset (int index, juce::XmlElement& element) const;

    //==============================================================================
    // The product settings file in the data folder, which every instance in every process shares.
    // Each change reads the file anew and rewrites it whole, carrying other sections over, under
    // SharedSettings::presetFileLock and the maker's data lock across processes (LocalDataLock).
    // A file that cannot be read is moved aside (SettingsXml::readFile) and counts as missing.
    // After each change, and whenever the file changed since it was last read, the user slots show
    // what the file holds.

    /** What a change of the settings file came to. */
    struct FileResult
    {
        enum class Status
        {
            done,
            changedElsewhere, // the file no longer holds, in that slot, the preset the user saw
            noFreeSlot,
            notWritten // problem says why
        };

        Status status = Status::notWritten;
        SettingsXml::WriteProblem problem = SettingsXml::WriteProblem::failed;
        /** The slot the change was made to. */
        int slot = -1;

        static FileResult changedElsewhere() noexcept
        {
            FileResult r;
            r.status = Status::changedElsewhere;
            return r;
        }

        bool ok() const noexcept { return status == Status::done; }
        explicit operator bool() const noexcept { return ok(); }
        /** One line for the user when nothing was written ("saved", "deleted"), else empty. */
        juce::String describe (const juce::String& fileName, const juce::String& presetName,
                               const juce::String& verb) const;
    };

    /** How a write treats what the file holds in a user slot (factory slots are written as asked). */
    enum class SlotRule
    {
        holds, // the file must still hold the preset this instance knows there, else changedElsewhere
        free,  // a new preset: a slot the file holds goes to the first free one (or noFreeSlot)
        vacant // a new preset in this very slot: changedElsewhere when the file holds it
    };

    /** Writes rec's values under rec's name into slot index (see SlotRule); result.slot is the
        slot written. Changes no record but what the file's user presets show. */
    FileResult writeSlotToFile (const juce::String& fileName, int index, const PresetState& rec, SlotRule rule);
    /** Captures the current state into the active slot and writes it into the file: a user preset
        in use only while the file still holds it as this instance knows it; a slot not in use as
        a new preset, which counts as in use once the file was written there. */
    FileResult saveActivePresetToFile (const juce::String& fileName);
    /** Reads the user presets (and a stored default) of the file into their records, unchanged;
        false when the file holds none. */
    bool readUserPresetsFromFile (const juce::String& fileName);
    /** The user slots take what a read of the file holds when the file changed since this
        instance last read or wrote it (never from a read older than that); true when the list
        changed. */
    bool refreshUserPresetsFromFile (const PresetFileCache::Read& file);
    bool isPresetFileChanged (const juce::String& fileName) const;
    /** Reverts the active slot to its first-built record, then takes its stored version. */
    void reloadActivePresetFromFile (const juce::String& fileName);
    /** After a state restore: an active user preset that the state knows by its fingerprint is
        orphaned (below) when the file no longer holds that very preset in its slot. */
    void checkRestoredActivePreset (const juce::String& fileName);
    /** Marks the slot's stored preset deleted: a user slot only while the file still holds it as
        this instance knows it. */
    FileResult deletePresetFromFile (const juce::String& fileName, int index);
    /** The first user slot the file does not hold, -1 when all are used. */
    int findFreeUserPresetSlot (const juce::String& fileName) const;

    /** The active user preset was deleted or replaced in the file since this instance read it:
        the instance keeps its name and values, which are stored nowhere now, and writes nothing
        over the slot's new occupant. Selecting another preset lets the slot show the file again. */
    bool isActivePresetOrphaned() const noexcept { return orphanedIndex >= 0 && orphanedIndex == activeIndex; }
    /** Slot index still holds the orphaned preset it kept while it was active, though another
        preset is active now: it shows what the file holds there only once the file is read again. */
    bool isOrphanLeftBehind (int index) const noexcept
    {
        return orphanedIndex >= 0 && index == orphanedIndex && index != activeIndex;
    }
    /** The name slot index holds for the name checks of new presets: its record's, or, for an
        orphaned active preset, the name the file holds there now (empty when none). */
    juce::String getNameTakenAt (int index) const;

    //==============================================================================
    std::set<juce::String> propertyKeys;
    PropertyMap defaultProperties;
    std::vector<PresetState> presets;
    std::vector<PresetState> originals;
    int factoryCount = 0;
    int userSlotCount = 0;
    int activeIndex = 0;
    /** Set once a preset was selected or saved; until then slot 0 keeps its name. */
    bool presetSelectedNotice = false;
    PresetState stateA, stateB;
    bool bActive = false;
    /** A and B both follow every capture until one is copied onto the other. */
    bool linked = true;
    /** One-shot notices for the editor, which reads and clears them. */
    bool presetListChanged = false;
    bool activePresetChanged = true;

private:
    bool isInPresetXml (const Parameter& p) const;
    /** The user slots take the presets element's presets (none when null); the active slot keeps
        its values and name, and is orphaned when the file no longer holds the preset it showed.
        writtenIndex: a slot this instance has just written, whose preset it knows. True when the
        list changed. */
    bool takeUserPresets (const juce::XmlElement* presetsElement, int writtenIndex = -1);
    /** Runs change on the file's presets element under both locks and writes the file when change
        says done. */
    FileResult changePresetFile (const juce::String& fileName,
                                 const std::function<FileResult (juce::XmlElement&)>& change);

    /**
        What this instance knows a user slot's stored preset by: the content of the element it
        last read or wrote there (its name included), so that a preset deleted and saved again,
        or overwritten, elsewhere is another one even under the same name. A restored state
        carries that fingerprint; a state of an older build gives only the name.
    */
    struct KnownPreset
    {
        bool held = false;
        juce::String name;
        std::optional<juce::uint64> content;

        static KnownPreset of (const juce::XmlElement* element);
        static KnownPreset named (const juce::String& name);
        /** What a state chunk's element claims: its fingerprint when it carries a sound one, else
            its name alone. */
        static KnownPreset claimedBy (const juce::XmlElement& element);
        /** Whether element (the slot's element in the file, or null) is this preset. */
        bool isHeldBy (const juce::XmlElement* element) const;
    };

    /** The file the user slots were last taken from, and when this instance looked at it. */
    PresetFileCache::Seen presetFileSeen;
    std::vector<KnownPreset> knownPresets;
    /** The slot of an orphaned active preset, -1 when none; and what the file holds there. */
    int orphanedIndex = -1;
    juce::String orphanedSlotFileName;
    void makeActive (int index);
    void takePropertiesOf (const PresetState& rec);
    /** The current properties, shared: read without copying them. */
    std::shared_ptr<const PropertyMap> currentProperties() const { return std::atomic_load (&properties); }

    std::shared_ptr<const PropertyMap> properties;
};
} // namespace kestrune
