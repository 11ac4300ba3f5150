#include "framework/params/ParamManager.h"

#include "framework/files/LocalDataLock.h"
#include "framework/files/SettingsXml.h"
#include "framework/params/SharedSettings.h"

#include <algorithm>
#include <charconv>

namespace kestrune
{
using namespace PresetXml;

namespace
{
constexpr const char* logicalTag = "logical";
constexpr const char* deletedAttribute = "_Deleted_";
constexpr const char* partialAttribute = "_Partial_";

bool isDeleted (const juce::XmlElement& e)
{
    return e.getIntAttribute (deletedAttribute) != 0;
}

/** The first "preset" child stored under number, deleted ones included unless skipDeleted. */
juce::XmlElement* findPresetElement (const juce::XmlElement& presetsElement, int number, bool skipDeleted)
{
    for (auto* e : presetsElement.getChildIterator())
        if (SettingsXml::tagIs (*e, presetTag) && e->getIntAttribute (numberAttribute) == number &&
            !(skipDeleted && isDeleted (*e)))
            return e;

    return nullptr;
}

juce::File settingsFile (const juce::String& fileName)
{
    return juce::File (SettingsXml::getDataFilePath (fileName));
}

/** A read of the settings file this thread takes the user presets from, shared by every instance
    of the process: each of its presets' fingerprints is made once for all of them. */
thread_local const PresetFileCache::Read* readBeingTaken = nullptr;

/** A fingerprint of an element's whole text: any change of name, value, property or mark by any
    writer changes it. */
juce::uint64 textFingerprintOf (const juce::XmlElement& e)
{
    const auto text = e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    juce::uint64 hash = 14695981039346656037ull; // 64-bit FNV-1a

    for (const auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (juce::uint8) *p;
        hash *= 1099511628211ull;
    }

    return hash;
}

juce::uint64 contentOf (const juce::XmlElement& e)
{
    return readBeingTaken != nullptr ? readBeingTaken->fingerprintOf (e, textFingerprintOf) : textFingerprintOf (e);
}

/** A fingerprint as a state chunk carries it: 16 hex digits. */
juce::String fingerprintText (juce::uint64 content)
{
    return juce::String::toHexString ((juce::int64) content).paddedLeft ('0', 16);
}

/** A chunk's fingerprint, or none when the text is not one (outside input). */
std::optional<juce::uint64> readFingerprint (const juce::String& text)
{
    if (text.length() != 16 || !text.containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;

    return (juce::uint64) text.getHexValue64();
}

/** The settings file's document when it is ours, else null. */
std::unique_ptr<juce::XmlElement> readOwnSettings (const juce::String& fileName)
{
    auto root = SettingsXml::read (settingsFile (fileName));
    return root != nullptr && SettingsXml::tagIs (*root, SettingsXml::makerName) ? std::move (root) : nullptr;
}
} // namespace

ParamManager::ParamManager (int parameterCount, int numFactorySlots, int numUserSlots)
    : ParamList (parameterCount), presets (makePresetStateTable (numFactorySlots + numUserSlots, parameterCount)),
      originals (presets), factoryCount (numFactorySlots), userSlotCount (numUserSlots), stateA (parameterCount),
      stateB (parameterCount), knownPresets (presets.size()), properties (std::make_shared<const PropertyMap>())
{
}

//==============================================================================
void ParamManager::registerProperty (const juce::String& key, const juce::String& defaultText)
{
    propertyKeys.insert (key);
    defaultProperties[key] = defaultText;
    setProperty (key, defaultText);
}

void ParamManager::fillSlotsFromParameters()
{
    for (auto& rec : presets)
        captureInto (rec);
}

void ParamManager::markSlotsUnchanged()
{
    for (auto& rec : presets)
    {
        rec.changed = false;
        rec.defaultValues = rec.values;
    }
}

void ParamManager::buildSlots (const juce::XmlElement* factoryDocument)
{
    // Placeholder slots hold the constructor defaults; the factory document then renames and
    // fills the factory slots.
    for (int i = 0; i < getSlotCount(); ++i)
        presets[(size_t) i].name = i == 0             ? juce::String ("Default")
                                   : i < factoryCount ? juce::String::formatted ("PRST%03d", i)
                                                      : juce::String::formatted ("USER%03d", i - factoryCount + 1);

    fillSlotsFromParameters();
    markSlotsUnchanged();
    takeSlotsAsOriginals();
    stateA = stateB = presets[0];

    if (factoryDocument != nullptr)
        readPresetList (*factoryDocument, false);

    markSlotsUnchanged();
    takeSlotsAsOriginals();
    startFromActiveSlot();
}

void ParamManager::startFromActiveSlot()
{
    if (!isSlotIndex (activeIndex))
        return;

    applyState (presets[(size_t) activeIndex], true);
    stateA = presets[(size_t) activeIndex];
    stateB = presets[(size_t) activeIndex];
}

//==============================================================================
ParamManager::PropertyMap ParamManager::getProperties() const
{
    return *std::atomic_load (&properties);
}

void ParamManager::setProperties (PropertyMap newProperties)
{
    // Swapped in whole, so the processing never reads a map being rebuilt.
    std::atomic_store (&properties,
                       std::shared_ptr<const PropertyMap> (std::make_shared<PropertyMap> (std::move (newProperties))));

    if (onPropertiesChanged)
        onPropertiesChanged();
}

void ParamManager::setProperty (const juce::String& key, const juce::String& value)
{
    auto map = getProperties();
    map[key] = value;
    setProperties (std::move (map));
}

void ParamManager::mergeProperties (const PropertyMap& changes)
{
    auto map = getProperties();

    for (const auto& [key, text] : changes)
        map[key] = text;

    setProperties (std::move (map));
}

void ParamManager::takePropertiesOf (const PresetState& rec)
{
    // Properties that stay as they are are left alone: nothing is allocated or prepared anew, so
    // a program change on the audio thread between presets with the same keys allocates nothing.
    const auto current = currentProperties();
    const auto holdsEntry = [&current] (const auto& entry)
    {
        const auto it = current->find (entry.first);
        return it != current->end() && it->second == entry.second;
    };

    if (rec.partial ? std::all_of (rec.properties.begin(), rec.properties.end(), holdsEntry)
                    : rec.properties == *current)
        return;

    // A partial state changes only the keys it carries.
    if (rec.partial)
        mergeProperties (rec.properties);
    else
        setProperties (rec.properties);
}

juce::String ParamManager::getStringProperty (const juce::String& key) const
{
    const auto map = std::atomic_load (&properties);
    const auto it = map->find (key);
    return it != map->end() ? it->second : juce::String();
}

//==============================================================================
void ParamManager::captureInto (PresetState& rec) const
{
    for (int i = 0; i < getCount(); ++i)
    {
        rec.storeValue (i, getParameter (i).getValue());
        rec.setHeld (i, true);
    }

    // Copied over the record's own entries, whose storage is reused.
    rec.properties = *currentProperties();
}

void ParamManager::captureCurrentState()
{
    if (isSlotIndex (activeIndex))
        captureInto (presets[(size_t) activeIndex]);

    if (linked)
    {
        captureInto (stateA);
        captureInto (stateB);
    }
    else
    {
        captureInto (getEditedState());
    }
}

void ParamManager::applyPreset (const PresetState& rec)
{
    for (int i = 0; i < getCount(); ++i)
    {
        auto& p = getParameter (i);

        if ((p.getFlags() & ParameterFlag::keepOnPresetChange) != 0 || (rec.partial && !rec.isHeld (i)))
            continue;

        p.setValue (true, rec.getValue (i));
        p.setDefault (rec.getDefaultValue (i));
    }

    takePropertiesOf (rec);
}

void ParamManager::applyState (const PresetState& rec, bool force)
{
    for (int i = 0; i < getCount(); ++i)
    {
        auto& p = getParameter (i);
        p.setValue (force, rec.getValue (i));
        p.setDefault (rec.getDefaultValue (i));
    }

    setProperties (rec.properties);
}

void ParamManager::switchComparison (bool toB)
{
    captureCurrentState();
    applyState (toB ? stateB : stateA, false);
    bActive = toB;
}

void ParamManager::selectSlot (int index)
{
    if (!isSlotIndex (index))
        return;

    captureCurrentState();
    applyPreset (presets[(size_t) index]);
    makeActive (index);
}

void ParamManager::activateSlot (int index)
{
    if (!isSlotIndex (index))
        return;

    captureCurrentState();
    applyState (presets[(size_t) index], true);
    makeActive (index);
}

void ParamManager::makeActive (int index)
{
    setActiveIndex (index);
    presetSelectedNotice = true;
}

juce::String ParamManager::getPresetName (int index) const
{
    return isSlotIndex (index) && presets[(size_t) index].name.isNotEmpty() ? presets[(size_t) index].name
                                                                            : juce::String ("N/A");
}

void ParamManager::revertToOriginal()
{
    if (!isSlotIndex (activeIndex))
        return;

    auto& rec = presets[(size_t) activeIndex];
    const auto oldName = rec.name;
    rec = originals[(size_t) activeIndex];

    if (rec.name != oldName)
        presetListChanged = true;

    applyState (rec, true);

    // Factory slots other than the default keep their flags: only a stored default or a user
    // preset lives in the settings file.
    if (activeIndex == 0 || activeIndex >= factoryCount)
    {
        rec.changed = false;
        rec.inUse = false;
    }
}

bool ParamManager::isEqualToOtherState() const
{
    const auto& other = getOtherState();

    for (int i = 0; i < getCount(); ++i)
        if (getParameter (i).getValue() != other.getValue (i))
            return false;

    return *currentProperties() == other.properties;
}

bool ParamManager::isActivePresetModified() const
{
    if (!isSlotIndex (activeIndex))
        return false;

    if (isActivePresetOrphaned())
        return true;

    const auto& original = originals[(size_t) activeIndex];

    if (presets[(size_t) activeIndex].name != original.name || *currentProperties() != original.properties)
        return true;

    for (int i = 0; i < getCount(); ++i)
        if (getParameter (i).getValue() != original.getValue (i))
            return true;

    return false;
}

//==============================================================================
bool ParamManager::isInPresetXml (const Parameter& p) const
{
    return &p != &Parameter::invalid() && (p.getFlags() & ParameterFlag::notInPresetXml) == 0;
}

void ParamManager::writeCurrentState (juce::XmlElement& element, bool withLogical) const
{
    PresetState current (getCount());
    captureInto (current);
    writePresetXml (current, element, withLogical);
}

namespace
{
/** A value as XmlElement writes a double, or with all the digits it takes to read back as
    itself where JUCE's 15 or 16 would not: the "logical" values are the exact ones. */
juce::String exactNumberText (double v)
{
    const auto text = juce::var (v).toString();
    double back = 0.0;

    if (SettingsXml::readFiniteNumber (text, back) && back == v)
        return text;

    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v);
    return result.ec == std::errc() ? juce::String (buffer, (size_t) (result.ptr - buffer)) : text;
}
} // namespace

void ParamManager::writePresetXml (const PresetState& rec, juce::XmlElement& element, bool withLogical) const
{
    for (int i = 0; i < getCount(); ++i)
    {
        const auto& p = getParameter (i);

        if (isInPresetXml (p))
            element.setAttribute (p.getId(), p.valueToText (rec.getValue (i)));
    }

    for (const auto& [key, text] : rec.properties)
        element.setAttribute (key, text);

    if (!withLogical)
        return;

    auto* logical = SettingsXml::findChild (element, logicalTag);

    if (logical == nullptr)
        logical = element.createNewChildElement (logicalTag);

    for (int i = 0; i < getCount(); ++i)
    {
        const auto& p = getParameter (i);

        if (isInPresetXml (p))
            logical->setAttribute (p.getId(), exactNumberText (rec.getValue (i)));
    }
}

void ParamManager::readPresetXml (PresetState& rec, const juce::XmlElement& element) const
{
    const auto* logical = SettingsXml::findChild (element, logicalTag);
    rec.partial = element.getIntAttribute (partialAttribute) != 0;

    // The exact value wins while its own text is the stored one; a text edited by hand wins
    // over it, and a text that does not read leaves the exact value, if any.
    auto readById = [&element, logical] (const Parameter& p, const juce::String& id, double& v)
    {
        double exact = 0.0;
        const bool hasExact = logical != nullptr && logical->hasAttribute (id) &&
                              SettingsXml::readFiniteNumber (logical->getStringAttribute (id), exact);

        if (element.hasAttribute (id))
        {
            const auto text = element.getStringAttribute (id);

            // Earlier builds wrote texts that could read back as another ("10" for 10.1 Hz):
            // their projects and presets come back as exact as this build's.
            if (hasExact && (p.valueToText (exact) == text || p.earlierStoredText (exact) == text))
            {
                v = exact;
                return true;
            }

            if (p.textToValue (text, v))
                return true;
        }

        if (hasExact)
            v = exact;

        return hasExact;
    };

    for (int i = 0; i < getCount() && i < rec.count; ++i)
    {
        const auto& p = getParameter (i);
        double v = rec.getValue (i);
        const bool found = readById (p, p.getId(), v) || (p.hasAlias() && readById (p, p.getAlias(), v));

        rec.storeValue (i, v);
        rec.setHeld (i, found || !rec.partial);
    }

    rec.properties = rec.partial ? PropertyMap() : defaultProperties;

    for (const auto& key : propertyKeys)
        if (element.hasAttribute (key))
            rec.properties[key] = element.getStringAttribute (key);

    rec.inUse = true;
}

void ParamManager::readPresetList (const juce::XmlElement& presetsElement, bool keepActive)
{
    const int keptIndex = presetsElement.hasAttribute (activeAttribute)
                              ? PresetState::slotIndex (presetsElement.getIntAttribute (activeAttribute), factoryCount)
                              : 0;
    int running = 1;

    for (auto* e : presetsElement.getChildIterator())
    {
        if (!SettingsXml::tagIs (*e, presetTag) || isDeleted (*e))
            continue;

        const int number = e->hasAttribute (numberAttribute) ? e->getIntAttribute (numberAttribute) : running;
        const int index = PresetState::slotIndex (number, factoryCount);

        if (!isSlotIndex (index))
            continue;

        auto& rec = presets[(size_t) index];
        const auto name = e->getStringAttribute (nameAttribute);

        // What the record claims the settings file holds there (a state restored from a project
        // may claim another preset than the file now holds).
        if (index >= factoryCount)
            knownPresets[(size_t) index] = KnownPreset::claimedBy (*e);

        if (name != rec.name)
        {
            rec.name = name;
            rec.changed = true;
            presetListChanged = true;
        }

        if (keepActive && index == keptIndex)
            continue;

        const auto* source = SettingsXml::findChild (*e, SettingsXml::makerName);
        readPresetXml (rec, source != nullptr ? *source : *e);
        ++running;
    }
}

void ParamManager::markStoredPreset (int index, juce::XmlElement& element) const
{
    if (index < factoryCount || !isSlotIndex (index))
        return;

    const auto& known = knownPresets[(size_t) index];

    if (known.held && known.content.has_value())
        element.setAttribute (storedAttribute, fingerprintText (*known.content));
}

void ParamManager::readCurrentState (const juce::XmlElement& element, bool resetMissing)
{
    PresetState state (getCount());
    const bool partial = element.getIntAttribute (partialAttribute) != 0;

    for (int i = 0; i < getCount(); ++i)
    {
        const auto& p = getParameter (i);
        const bool keep = !resetMissing || partial || (p.getFlags() & ParameterFlag::notInPresetXml) != 0;
        state.values[(size_t) i] = keep ? p.getValue() : p.getRangeDefault();
        state.held[(size_t) i] = true;
    }

    readPresetXml (state, element);

    for (int i = 0; i < getCount(); ++i)
        if (!state.partial || state.isHeld (i))
            getParameter (i).setValue (true, state.getValue (i));

    takePropertiesOf (state);
}

//==============================================================================
namespace
{
/** The first user slot the presets element leaves free (none held there, or only deleted), -1
    when every one is held. */
int firstFreeUserSlot (const juce::XmlElement& section, int factoryCount, int slotCount)
{
    for (int i = juce::jmax (0, factoryCount); i < slotCount; ++i)
        if (findPresetElement (section, PresetState::slotNumber (i, factoryCount), true) == nullptr)
            return i;

    return -1;
}
} // namespace

ParamManager::KnownPreset ParamManager::KnownPreset::of (const juce::XmlElement* element)
{
    KnownPreset known;

    if (element != nullptr)
    {
        known.held = true;
        known.name = element->getStringAttribute (nameAttribute);
        known.content = contentOf (*element);
    }

    return known;
}

ParamManager::KnownPreset ParamManager::KnownPreset::named (const juce::String& presetName)
{
    KnownPreset known;
    known.held = true;
    known.name = presetName;
    return known;
}

ParamManager::KnownPreset ParamManager::KnownPreset::claimedBy (const juce::XmlElement& element)
{
    auto known = named (element.getStringAttribute (nameAttribute));
    known.content = readFingerprint (element.getStringAttribute (storedAttribute));
    return known;
}

bool ParamManager::KnownPreset::isHeldBy (const juce::XmlElement* element) const
{
    // The content holds the name: a rename given here but not yet saved is still this preset.
    if (!held || element == nullptr)
        return false;

    return content.has_value() ? *content == contentOf (*element) : element->getStringAttribute (nameAttribute) == name;
}

bool ParamManager::takeUserPresets (const juce::XmlElement* section, int writtenIndex)
{
    bool listChanged = false;
    orphanedIndex = -1;
    orphanedSlotFileName = {};

    for (int i = juce::jmax (0, factoryCount); i < getSlotCount(); ++i)
    {
        auto& rec = presets[(size_t) i];
        auto& known = knownPresets[(size_t) i];
        const auto* element = section != nullptr
                                  ? findPresetElement (*section, PresetState::slotNumber (i, factoryCount), true)
                                  : nullptr;
        auto stored = KnownPreset::of (element);

        // The active slot keeps the values being edited and a name given here but not yet saved.
        // When the file no longer holds the preset it showed (deleted, or replaced under any name),
        // it keeps its name too: another preset's name never stands over values that are not its.
        if (i == activeIndex)
        {
            if (i == writtenIndex || (rec.inUse ? known.isHeldBy (element) : element == nullptr))
            {
                known = std::move (stored);
            }
            else
            {
                orphanedIndex = i;
                orphanedSlotFileName = stored.name;
            }

            continue;
        }

        known = std::move (stored);
        auto fresh = originals[(size_t) i];

        if (element != nullptr)
        {
            fresh.name = known.name;
            const auto* source = SettingsXml::findChild (*element, SettingsXml::makerName);
            readPresetXml (fresh, source != nullptr ? *source : *element);
            fresh.changed = false;
            fresh.defaultValues = fresh.values;
        }

        listChanged = listChanged || fresh.name != rec.name || fresh.inUse != rec.inUse;
        rec = std::move (fresh);
    }

    presetListChanged = presetListChanged || listChanged;
    return listChanged;
}

juce::String ParamManager::getNameTakenAt (int index) const
{
    if (!isSlotIndex (index))
        return {};

    return index == orphanedIndex && index == activeIndex ? orphanedSlotFileName : presets[(size_t) index].name;
}

bool ParamManager::isPresetFileChanged (const juce::String& fileName) const
{
    return SettingsXml::stampOf (settingsFile (fileName)) != presetFileSeen.stamp;
}

bool ParamManager::refreshUserPresetsFromFile (const PresetFileCache::Read& file)
{
    // Under the same stamp, a file seen within a tick of a coarse clock after its change may
    // have changed again: a later read of it is taken.
    const bool sameFile = file.seen.stamp == presetFileSeen.stamp &&
                          (SettingsXml::isSettled (presetFileSeen.stamp, presetFileSeen.millis) ||
                           file.seen.number <= presetFileSeen.number);

    // A slot left orphaned shows the file again once another preset is active.
    if (sameFile && (orphanedIndex < 0 || orphanedIndex == activeIndex))
        return false;

    // Begun before this instance last read or wrote the file itself: it would take that back.
    if (!sameFile && file.seen.number < presetFileSeen.number)
        return false;

    // A file that does not read and stays there may still hold the presets: the list stays too.
    if (!file.mayReplace)
        return false;

    presetFileSeen = file.seen;
    const juce::ScopedValueSetter<const PresetFileCache::Read*> taking (readBeingTaken, &file);
    return takeUserPresets (file.presets.get());
}

ParamManager::FileResult ParamManager::changePresetFile (const juce::String& fileName,
                                                         const std::function<FileResult (juce::XmlElement&)>& change)
{
    using SettingsXml::WriteProblem;
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    FileResult result;

    // Across processes too: another host's instance, the Standalone or an import may change the
    // file between this read and this write.
    std::optional<LocalDataLock> folderLock;
    result.problem = SettingsXml::lockAndMakeDataFolder (folderLock);

    if (result.problem != WriteProblem::none)
        return result;

    const auto file = settingsFile (fileName);
    // An unreadable file is kept aside whole as the write replaces it (another program may still
    // be writing into it), and the write builds on what was last read here; one that could not
    // even be looked at is never replaced: it may hold the user's presets.
    auto read = SettingsXml::readFile (file, SettingsXml::Unreadable::replaced);

    if (!read.mayReplace())
    {
        result.problem = SettingsXml::whyNotReplaced (read);
        return result;
    }

    auto root = read.root != nullptr && SettingsXml::tagIs (*read.root, SettingsXml::makerName)
                    ? std::move (read.root)
                    : std::make_unique<juce::XmlElement> (SettingsXml::makerName);
    auto* section = SettingsXml::findChild (*root, presetsTag);

    if (section == nullptr)
        section = root->createNewChildElement (presetsTag);

    const juce::XmlElement before (*section);
    result = change (*section);

    if (result.status == FileResult::Status::done)
    {
        result.problem = SettingsXml::write (*root, file, &read);

        if (result.problem != WriteProblem::none)
        {
            result.status = FileResult::Status::notWritten;
            return result;
        }
    }

    // The instance now sees what the file holds, and knows what it wrote as its own.
    presetFileSeen = PresetFileCache::see (file);
    const bool written = result.status == FileResult::Status::done;
    takeUserPresets (written ? section : &before, written ? result.slot : -1);
    return result;
}

ParamManager::FileResult ParamManager::writeSlotToFile (const juce::String& fileName, int index, const PresetState& rec,
                                                        SlotRule rule)
{
    if (!isSlotIndex (index))
        return {};

    return changePresetFile (
        fileName,
        [&] (juce::XmlElement& section)
        {
            FileResult result;
            result.slot = index;
            const bool userSlot = index >= factoryCount;

            const auto* stored = findPresetElement (section, PresetState::slotNumber (index, factoryCount), true);

            if (userSlot && ((rule == SlotRule::holds && !knownPresets[(size_t) index].isHeldBy (stored)) ||
                             (rule == SlotRule::vacant && stored != nullptr)))
            {
                result.status = FileResult::Status::changedElsewhere;
                return result;
            }

            // A new preset never takes a slot that the file holds for another one.
            if (userSlot && rule == SlotRule::free && stored != nullptr)
                result.slot = firstFreeUserSlot (section, factoryCount, getSlotCount());

            if (result.slot < 0)
            {
                result.status = FileResult::Status::noFreeSlot;
                return result;
            }

            const int number = PresetState::slotNumber (result.slot, factoryCount);
            auto* element = findPresetElement (section, number, false);

            if (element == nullptr)
            {
                element = section.createNewChildElement (presetTag);
                element->setAttribute (numberAttribute, number);
            }
            else if (isDeleted (*element))
            {
                element->setAttribute (deletedAttribute, 0);
            }

            element->setAttribute (nameAttribute, rec.name);
            writePresetXml (rec, *element, true);
            result.status = FileResult::Status::done;
            return result;
        });
}

ParamManager::FileResult ParamManager::saveActivePresetToFile (const juce::String& fileName)
{
    if (!isSlotIndex (activeIndex))
        return {};

    captureCurrentState();
    auto& rec = presets[(size_t) activeIndex];
    // A user preset in use must still be the one the file holds there; a slot not yet in use is
    // a new preset.
    const bool wasInUse = rec.inUse;
    auto result = writeSlotToFile (fileName, activeIndex, rec, wasInUse ? SlotRule::holds : SlotRule::vacant);

    if (result && !wasInUse)
    {
        rec.inUse = true;
        presetListChanged = true;
    }

    return result;
}

bool ParamManager::readUserPresetsFromFile (const juce::String& fileName)
{
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    const auto file = settingsFile (fileName);
    const auto seen = PresetFileCache::see (file);
    const auto root = readOwnSettings (fileName);
    const auto* section = root != nullptr ? SettingsXml::findChild (*root, presetsTag) : nullptr;
    presetFileSeen = seen;
    knownPresets.assign ((size_t) getSlotCount(), {});
    orphanedIndex = -1;

    if (section == nullptr)
        return false;

    readPresetList (*section, false);
    markSlotsUnchanged();

    for (int i = juce::jmax (0, factoryCount); i < getSlotCount(); ++i)
        knownPresets[(size_t) i] =
            KnownPreset::of (findPresetElement (*section, PresetState::slotNumber (i, factoryCount), true));

    return true;
}

void ParamManager::reloadActivePresetFromFile (const juce::String& fileName)
{
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    revertToOriginal();

    if (!isSlotIndex (activeIndex))
        return;

    // The slot shows what the file holds now, orphaned or not before.
    if (orphanedIndex == activeIndex)
        orphanedIndex = -1;

    const auto root = readOwnSettings (fileName);
    const auto* section = root != nullptr ? SettingsXml::findChild (*root, presetsTag) : nullptr;

    if (section == nullptr)
        return;

    auto& rec = presets[(size_t) activeIndex];
    const auto* element = findPresetElement (*section, getActiveSlotNumber(), true);

    if (activeIndex >= factoryCount)
        knownPresets[(size_t) activeIndex] = KnownPreset::of (element);

    if (element != nullptr)
    {
        const auto name = element->getStringAttribute (nameAttribute);

        if (name != rec.name)
        {
            rec.name = name;
            presetListChanged = true;
        }

        readPresetXml (rec, *element);
        rec.changed = false;
    }

    applyState (rec, true);
}

void ParamManager::checkRestoredActivePreset (const juce::String& fileName)
{
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    orphanedIndex = -1;
    orphanedSlotFileName = {};

    // A state of an older build names its preset only: the writes compare names, as they did.
    if (activeIndex < factoryCount || !isSlotIndex (activeIndex) || !knownPresets[(size_t) activeIndex].content)
        return;

    auto read = SettingsXml::readFile (settingsFile (fileName), SettingsXml::Unreadable::left);

    // A file that stays unreadable may still hold it; no write happens while it stays.
    if (!read.mayReplace())
        return;

    const bool ours = read.root != nullptr && SettingsXml::tagIs (*read.root, SettingsXml::makerName);
    const auto* section = ours ? SettingsXml::findChild (*read.root, presetsTag) : nullptr;
    const auto* element = section != nullptr ? findPresetElement (*section, getActiveSlotNumber(), true) : nullptr;
    auto& rec = presets[(size_t) activeIndex];

    // The record stands for a stored preset either way: only the same one may be written over.
    if (!rec.inUse)
    {
        rec.inUse = true;
        presetListChanged = true;
    }

    if (!knownPresets[(size_t) activeIndex].isHeldBy (element))
    {
        orphanedIndex = activeIndex;
        orphanedSlotFileName = element != nullptr ? element->getStringAttribute (nameAttribute) : juce::String();
    }
}

ParamManager::FileResult ParamManager::deletePresetFromFile (const juce::String& fileName, int index)
{
    if (!isSlotIndex (index))
        return {};

    return changePresetFile (fileName,
                             [&] (juce::XmlElement& section)
                             {
                                 FileResult result;
                                 result.slot = index;
                                 auto* element =
                                     findPresetElement (section, PresetState::slotNumber (index, factoryCount), true);

                                 // A user preset is deleted only while the file still holds it.
                                 if (index >= factoryCount && !knownPresets[(size_t) index].isHeldBy (element))
                                     result.status = FileResult::Status::changedElsewhere;
                                 else if (element != nullptr)
                                     element->setAttribute (deletedAttribute, 1);

                                 if (result.status != FileResult::Status::changedElsewhere)
                                     result.status = FileResult::Status::done;

                                 return result;
                             });
}

int ParamManager::findFreeUserPresetSlot (const juce::String& fileName) const
{
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    const auto root = SettingsXml::read (settingsFile (fileName));
    const auto* section = root != nullptr ? SettingsXml::findChild (*root, presetsTag) : nullptr;
    return section != nullptr ? firstFreeUserSlot (*section, factoryCount, getSlotCount())
                              : (factoryCount < getSlotCount() ? factoryCount : -1);
}

juce::String ParamManager::FileResult::describe (const juce::String& fileName, const juce::String& presetName,
                                                 const juce::String& verb) const
{
    const auto preset = "\"" + presetName + "\"";

    switch (status)
    {
        case Status::done:
            return {};
        case Status::changedElsewhere:
            // The instance keeps the preset's name and settings, which the file no longer holds.
            return "The preset " + preset + " was changed elsewhere and was not " + verb +
                   ". Its settings stay here only; save them as a new preset to keep them.";
        case Status::noFreeSlot:
            return "All user preset slots are in use: " + preset + " was not " + verb + ".";
        case Status::notWritten:
            break;
    }

    return "The preset " + preset + " was not " + verb + ". " +
           SettingsXml::describe (problem, settingsFile (fileName));
}
} // namespace kestrune
