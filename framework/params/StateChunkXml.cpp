/*
 * Converts the manager's preset records, A/B states and undo ring to child elements and back, each
 * writer paired with a reader that expects the same attribute names. The A/B side being edited and
 * the active preset are written without values, because the root element holds them. Undo entries
 * go through a switch on their type number, stored as "op", and the writing and reading switches
 * must change together. Indices and counts are checked against the manager passed in, so it must
 * have its parameters before reading starts.
 */
#include "framework/params/StateChunkXml.h"

#include "framework/files/SettingsXml.h"

namespace kestrune
{
namespace StateChunkXml
{
using namespace PresetXml;

namespace
{
constexpr const char* entryTag = "ui";
constexpr const char* propertiesTag = "sp";
constexpr const char* comparisonActive = "_Active_";
constexpr const char* comparisonLinked = "_Linked_";

// Builds numbered attribute names, such as "pvl3" from "pvl" and 3. Writers and readers both count
// from 0.
juce::String indexed (const char* prefix, int k)
{
    return prefix + juce::String (k);
}

/** A stored normalised position: finite and within 0..1, else 0. */
float readPosition (const juce::XmlElement& e, const juce::String& name)
{
    // A stored 1.7 becomes 1 and -0.2 becomes 0. The value must be finite before it is limited,
    // since a NaN would pass through jlimit unchanged.
    return (float) juce::jlimit (0.0, 1.0, SettingsXml::getFiniteAttribute (e, name, 0.0));
}

void writeProperties (const PresetState::PropertyMap& properties, juce::XmlElement& parent)
{
    // The child is created even for an empty map; it reads back as an empty map, just as a missing
    // child does.
    auto* sp = parent.createNewChildElement (propertiesTag);

    for (const auto& [key, text] : properties)
        sp->setAttribute (key, text);
}

/** The registered keys of the first "sp" child; other attributes are not ours to take. */
PresetState::PropertyMap readProperties (const juce::XmlElement& parent, const ParamManager& manager)
{
    // An attribute that is present but empty stays in the map as an empty text. That differs from
    // a missing key: in an undo entry, empty text means that undoing removes the value.
    PresetState::PropertyMap properties;

    if (const auto* sp = SettingsXml::findChild (parent, propertiesTag))
        for (const auto& key : manager.propertyKeys)
            if (sp->hasAttribute (key))
                properties[key] = sp->getStringAttribute (key);

    return properties;
}

/** Values and properties of an A/B state or of the values before a restore. */
void writeStoredState (const UndoEntry& entry, juce::XmlElement& ui)
{
    // "ab" carries the linked flag. A linked entry ends here, and readStoredState stops at the
    // same point.
    ui.setAttribute ("ab", entry.linked ? 1 : 0);

    if (entry.linked)
        return;

    for (int k = 0; k < (int) entry.values.size(); ++k)
        ui.setAttribute (indexed ("pvl", k), entry.values[(size_t) k]);

    if (!entry.properties.empty())
        writeProperties (entry.properties, ui);
}

void readStoredState (const juce::XmlElement& ui, const ParamManager& manager, UndoEntry& entry)
{
    entry.linked = ui.getIntAttribute ("ab") != 0;

    if (entry.linked)
        return;

    // The loop runs over the manager's parameters, not the stored attributes, so the vector gets
    // one value for each parameter. With 40 parameters and 38 stored values the last two read as
    // 0, and surplus attributes are ignored.
    for (int k = 0; k < manager.getCount(); ++k)
        entry.values.push_back (SettingsXml::getFiniteAttribute (ui, indexed ("pvl", k), 0.0));

    entry.properties = readProperties (ui, manager);
}

void writeComparisonState (const ParamManager& manager, bool isB, juce::XmlElement& root)
{
    auto* e = root.createNewChildElement (isB ? "B" : "A");
    // With bActive false, A is the edited side and B is the one written out, either as linked or
    // with its values.
    const bool edited = manager.bActive == isB;
    e->setAttribute (comparisonActive, edited ? 1 : 0);

    // The edited state's values are the root's own.
    if (edited)
        return;

    // The linked flag goes on the side that is not being edited, the one place where
    // readComparisonState looks for it.
    if (manager.linked)
        e->setAttribute (comparisonLinked, 1);
    else
        manager.writePresetXml (isB ? manager.stateB : manager.stateA, *e, true);
}

/** Returns whether the element holds a stored state, that is, one not being edited. */
bool readComparisonState (ParamManager& manager, const juce::XmlElement& e, PresetState& state)
{
    // A missing flag reads as 0, so an element without it counts as stored.
    const bool stored = e.getIntAttribute (comparisonActive) == 0;

    if (stored)
    {
        // The flag must be known before the values: a linked element holds none, and state is then
        // left as it was.
        manager.linked = e.getIntAttribute (comparisonLinked) != 0;

        if (!manager.linked)
            manager.readPresetXml (state, e);
    }

    return stored;
}
} // namespace

//==============================================================================
void writePresets (const ParamManager& manager, juce::XmlElement& root)
{
    auto* presets = root.createNewChildElement (presetsTag);
    presets->setAttribute (activeAttribute, manager.getActiveSlotNumber());

    // With 10 factory presets and slot 12 active but unchanged, index 12 is written with its
    // number and name but no values, while an unchanged index 3 is left out.
    for (int i = 0; i < manager.getSlotCount(); ++i)
    {
        const auto& rec = manager.presets[(size_t) i];

        // The active user preset always: a reopened project must know which stored preset it is.
        if (!rec.changed && !(i == manager.activeIndex && i >= manager.factoryCount))
            continue;

        auto* e = presets->createNewChildElement (presetTag);
        e->setAttribute (numberAttribute, PresetState::slotNumber (i, manager.factoryCount));
        e->setAttribute (nameAttribute, rec.name);
        manager.markStoredPreset (i, *e);

        // The active record's values are the root's own.
        if (i != manager.activeIndex)
            manager.writePresetXml (rec, *e, true);
    }
}

void writeComparisonStates (const ParamManager& manager, juce::XmlElement& root)
{
    writeComparisonState (manager, false, root);
    writeComparisonState (manager, true, root);
}

void writeHistory (const UndoHistory& history, juce::XmlElement& root)
{
    auto* undo = root.createNewChildElement (undoTag);

    // Wrapping the index and testing with != lets the walk cross the end of the ring: with start
    // 250 and end 3 it visits 250 to 255, then 0 to 2, oldest first.
    for (int i = history.getStart(); i != history.getEnd(); i = UndoHistory::wrap (i + 1))
    {
        auto* ui = undo->createNewChildElement (entryTag);
        writeUndoEntry (history.getEntry (i), *ui);

        // When every step has been undone the cursor equals start, no visited entry lies just
        // before it, and no mark is written. readHistory takes a missing mark to mean exactly
        // that.
        if (UndoHistory::wrap (i + 1) == history.getCursor())
            ui->setAttribute (activeAttribute, 1);
    }
}

//==============================================================================
void readPresets (ParamManager& manager, const juce::XmlElement& presetsElement)
{
    // The list comes first because the stored slot is limited below against the slot count that
    // stands after it.
    manager.readPresetList (presetsElement, true);

    // Without slots the upper limit below would be -1, which is no valid range.
    if (manager.getSlotCount() == 0)
        return;

    const int stored = PresetState::slotIndex (presetsElement.getIntAttribute (activeAttribute), manager.factoryCount);
    // Among 12 slots a stored index of 40 becomes 11, and a negative one becomes 0.
    const int index = juce::jlimit (0, manager.getSlotCount() - 1, stored);

    if (!manager.setActiveIndex (index))
        return;

    // Defaults follow the active slot, so they stay untouched when setActiveIndex refuses the
    // index.
    const auto& rec = manager.presets[(size_t) index];

    for (int i = 0; i < manager.getCount(); ++i)
        manager.getParameter (i).setDefault (rec.getDefaultValue (i));
}

void readComparisonStates (ParamManager& manager, const juce::XmlElement& root)
{
    // A stored A means that B is being edited, so A's result is taken as it is and B's is negated.
    // B is read last and decides when they disagree: if both claim to be edited, A gives false,
    // then B gives true.
    if (const auto* a = SettingsXml::findChild (root, "A"))
        manager.bActive = readComparisonState (manager, *a, manager.stateA);

    if (const auto* b = SettingsXml::findChild (root, "B"))
        manager.bActive = !readComparisonState (manager, *b, manager.stateB);
}

void readHistory (const juce::XmlElement& undoElement, const ParamManager& manager, juce::uint32 time,
                  UndoHistory& history)
{
    // Without a marked entry every stored step was undone: the cursor goes back to where the
    // first of them was pushed, so they all stay redo steps.
    int marked = history.getCursor();
    int pushedSinceMark = 0;

    for (const auto* ui : undoElement.getChildIterator())
    {
        if (!SettingsXml::tagIs (*ui, entryTag))
            continue;

        // Entries are pushed oldest first, as writeHistory wrote them, so their order in the ring
        // is kept.
        history.push (readUndoEntry (*ui, manager, time));
        ++pushedSinceMark;

        if (ui->getIntAttribute (activeAttribute) == 1)
        {
            // The cursor now stands just past the marked entry. In an empty ring starting at 0,
            // three entries with the second marked give 2, which leaves one step to redo. If
            // several are marked, the last one counts.
            marked = history.getCursor();
            pushedSinceMark = 0;
        }
    }

    // A mark that later entries pushed out of the ring leaves everything to redo.
    if (pushedSinceMark > 0)
        history.setCursor (pushedSinceMark <= history.getUndoCount() ? marked : history.getStart());
}

//==============================================================================
void writeUndoEntry (const UndoEntry& entry, juce::XmlElement& ui)
{
    using namespace UndoEntryType;
    // A type without a case below writes this number alone and comes back with the same number.
    ui.setAttribute ("op", entry.type);

    switch (entry.type)
    {
        case parameterChanged:
            ui.setAttribute ("pi", entry.parameterIndex);
            ui.setAttribute ("nv", (double) entry.value);
            break;
        case presetSelected:
            ui.setAttribute ("pi", entry.presetIndex);
            break;
        case valuesRestored:
            ui.setAttribute ("pn", entry.text);
            writeStoredState (entry, ui);
            break;
        case copiedAToB:
        case copiedBToA:
            writeStoredState (entry, ui);
            break;
        case abSwitched:
            ui.setAttribute ("is_b", entry.wasB ? 1 : 0);
            break;
        case presetRenamed:
            ui.setAttribute ("pn", entry.text);
            break;
        case parametersChanged:
        {
            // The count tells the reader how many numbered pairs to look for: two changes give n =
            // 2 with p0, v0, p1 and v1.
            ui.setAttribute ("n", (int) entry.parameterValues.size());
            int k = 0;

            for (const auto& [index, value] : entry.parameterValues)
            {
                ui.setAttribute (indexed ("p", k), index);
                ui.setAttribute (indexed ("v", k), (double) value);
                ++k;
            }
            break;
        }
        case propertiesChanged:
            writeProperties (entry.properties, ui);
            break;
        default:
            break;
    }
}

UndoEntry readUndoEntry (const juce::XmlElement& ui, const ParamManager& manager, juce::uint32 time)
{
    using namespace UndoEntryType;
    UndoEntry entry;
    // The time is not part of the element, so entries read by one readHistory call all share the
    // caller's time.
    entry.time = time;
    entry.type = ui.getIntAttribute ("op");

    switch (entry.type)
    {
        case parameterChanged:
            entry.parameterIndex = ui.getIntAttribute ("pi");
            entry.value = readPosition (ui, "nv");
            break;
        case presetSelected:
            entry.presetIndex = ui.getIntAttribute ("pi");
            break;
        case valuesRestored:
            entry.text = ui.getStringAttribute ("pn");
            readStoredState (ui, manager, entry);
            break;
        case copiedAToB:
        case copiedBToA:
            readStoredState (ui, manager, entry);
            break;
        case abSwitched:
            entry.wasB = ui.getIntAttribute ("is_b") != 0;
            break;
        case presetRenamed:
            entry.text = ui.getStringAttribute ("pn");
            break;
        case parametersChanged:
        {
            // A stored count says nothing the parameter count does not bound.
            const int n = juce::jlimit (0, manager.getCount(), ui.getIntAttribute ("n"));

            for (int k = 0; k < n; ++k)
            {
                // An index out of range drops just its own pair. An index stored twice keeps the
                // later value, since the map holds one per parameter.
                const int index = ui.getIntAttribute (indexed ("p", k));

                if (index >= 0 && index < manager.getCount())
                    entry.parameterValues[index] = readPosition (ui, indexed ("v", k));
            }
            break;
        }
        case propertiesChanged:
            entry.properties = readProperties (ui, manager);
            break;
        default:
            break;
    }

    return entry;
}
} // namespace StateChunkXml
} // namespace kestrune
