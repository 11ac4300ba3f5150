#include "framework/params/ParamManager.h"

#include "framework/params/SettingsXml.h"
#include "framework/params/SharedSettings.h"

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
      stateB (parameterCount), properties (std::make_shared<const PropertyMap>())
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

    rec.properties = getProperties();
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

    return getProperties() == other.properties;
}

bool ParamManager::isActivePresetModified() const
{
    if (!isSlotIndex (activeIndex))
        return false;

    const auto& original = originals[(size_t) activeIndex];

    if (presets[(size_t) activeIndex].name != original.name || getProperties() != original.properties)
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

            if (hasExact && p.valueToText (exact) == text)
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
bool ParamManager::saveActivePresetToFile (const juce::String& fileName)
{
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());

    if (!isSlotIndex (activeIndex) || !SettingsXml::makeDataFolder())
        return false;

    captureCurrentState();
    auto& rec = presets[(size_t) activeIndex];
    const auto file = settingsFile (fileName);
    auto read = SettingsXml::readFile (file);

    // An unreadable file that could not be moved aside is never replaced: it may hold the
    // user's presets.
    if (!read.mayReplace())
        return false;

    auto root =
        read.root != nullptr ? std::move (read.root) : std::make_unique<juce::XmlElement> (SettingsXml::makerName);

    auto* section = SettingsXml::findChild (*root, presetsTag);

    if (section == nullptr)
        section = root->createNewChildElement (presetsTag);

    const int number = getActiveSlotNumber();
    auto* element = findPresetElement (*section, number, false);

    if (element == nullptr)
    {
        element = section->createNewChildElement (presetTag);
        element->setAttribute (numberAttribute, number);
    }
    else if (isDeleted (*element))
    {
        element->setAttribute (deletedAttribute, 0);
    }

    element->setAttribute (nameAttribute, rec.name);
    writePresetXml (rec, *element, true);

    if (!SettingsXml::write (*root, file))
        return false;

    if (!rec.inUse)
    {
        rec.inUse = true;
        presetListChanged = true;
    }

    return true;
}

bool ParamManager::readUserPresetsFromFile (const juce::String& fileName)
{
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    const auto root = readOwnSettings (fileName);
    const auto* section = root != nullptr ? SettingsXml::findChild (*root, presetsTag) : nullptr;

    if (section == nullptr)
        return false;

    readPresetList (*section, false);
    markSlotsUnchanged();
    return true;
}

void ParamManager::reloadActivePresetFromFile (const juce::String& fileName)
{
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    revertToOriginal();

    if (!isSlotIndex (activeIndex))
        return;

    const auto root = readOwnSettings (fileName);
    const auto* section = root != nullptr ? SettingsXml::findChild (*root, presetsTag) : nullptr;

    if (section == nullptr)
        return;

    auto& rec = presets[(size_t) activeIndex];

    if (const auto* element = findPresetElement (*section, getActiveSlotNumber(), true))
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

bool ParamManager::deletePresetFromFile (const juce::String& fileName, int index)
{
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    const auto file = settingsFile (fileName);
    const auto root = SettingsXml::read (file);

    if (root == nullptr || root->getNumChildElements() == 0)
        return false;

    auto* section = SettingsXml::findChild (*root, presetsTag);

    if (section == nullptr)
        return false;

    if (auto* element = findPresetElement (*section, PresetState::slotNumber (index, factoryCount), false))
        element->setAttribute (deletedAttribute, 1);

    return SettingsXml::write (*root, file);
}

int ParamManager::findFreeUserPresetSlot (const juce::String& fileName) const
{
    const kestrune::RankedScopedLock fl (SharedSettings::presetFileLock());
    std::vector<bool> used ((size_t) getSlotCount(), false);

    const auto root = SettingsXml::read (settingsFile (fileName));
    const auto* section = root != nullptr ? SettingsXml::findChild (*root, presetsTag) : nullptr;

    if (section != nullptr)
    {
        for (const auto* e : section->getChildIterator())
        {
            if (!SettingsXml::tagIs (*e, presetTag) || isDeleted (*e) || !e->hasAttribute (numberAttribute))
                continue;

            const int index = PresetState::slotIndex (e->getIntAttribute (numberAttribute), factoryCount);

            if (isSlotIndex (index))
                used[(size_t) index] = true;
        }
    }

    for (int i = juce::jmax (0, factoryCount); i < getSlotCount(); ++i)
        if (!used[(size_t) i])
            return i;

    return -1;
}
} // namespace kestrune
