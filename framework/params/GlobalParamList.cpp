/*
 * Keeps the preferences in step with a settings file that other instances or processes may also
 * write. storedTexts holds each preference's text as last exchanged with the file; writeFile reads
 * the file again under a lock and uses those texts to tell a local change from a value that is
 * merely older. rememberFile notes the stamp, time and bytes seen, against which isFileChanged
 * later compares the file.
 */
#include "framework/params/GlobalParamList.h"

#include "framework/files/LocalDataLock.h"
#include "framework/files/SettingsXml.h"
#include "framework/params/DiscreteParameter.h"

namespace kestrune
{
namespace
{
struct PreferenceRow
{
    const char* id;
    int min, max, defaultValue;
    const char* choices;
};

constexpr int randomIdRange = 100000000;

// The constructor uses one index for these rows and for the Index enum, so both must keep the same
// order. The id strings are also the names of the child elements, so renaming one loses the value
// stored under the old name.
constexpr PreferenceRow preferenceTable[] = {
    { "sliderMode", 0, 1, 0, "velocity|linear" },
    { "mouseSensitivity", 1, 200, 100, "" },
    { "useOpenGL", 0, 1, 0, "no|yes" },
    { "checkForUpdate", 0, 1, 0, "no|yes" },
    { "showUpdateNotifications", 0, 1, 0, "no|yes" },
    { "cacheAnalyzedAudioFiles", 0, 1, 0, "no|yes" },
    { "id", 0, randomIdRange, -1, "" },
};

int randomId()
{
    juce::Random random;
    random.setSeedRandomly();
    // The upper bound is excluded, so the result is 0 to 99999999 and fits the row's range.
    return random.nextInt (randomIdRange);
}
} // namespace

GlobalParamList::GlobalParamList() : ParamList (numPreferences)
{
    for (int i = 0; i < numPreferences; ++i)
    {
        const auto& row = preferenceTable[i];
        // A negative default marks the row whose value is drawn at random. A stored value replaces
        // it on load.
        const int defaultValue = row.defaultValue >= 0 ? row.defaultValue : randomId();
        setParameter (
            i, std::make_unique<DiscreteParameter> (row.id, "", "", row.min, row.max, defaultValue, row.choices, 0));
    }
}

void GlobalParamList::load (const juce::String& name)
{
    const juce::String path = SettingsXml::getDataFilePath (name);

    if (path.isEmpty())
        return;

    // A read, at a start too: what does not read may be another program's write caught halfway,
    // and stays as it is until a preference is saved.
    const auto lookedAt = juce::Time::currentTimeMillis();
    const auto read = SettingsXml::readFile (juce::File (path), SettingsXml::Unreadable::left);
    const auto& root = read.root;
    // The clock was read before the file, so seenAt marks a moment before these bytes were taken.
    rememberFile (read, lookedAt);

    // Missing: the values in memory are written in its place, never over one made meanwhile.
    if (root == nullptr)
    {
        if (read.outcome == SettingsXml::ReadOutcome::missing)
            writeFile (name, SettingsXml::Unreadable::left);
        else // the next save takes what the file then holds for every preference not changed here
            rememberStoredValues();

        return;
    }

    if (SettingsXml::tagIs (*root, SettingsXml::makerName))
        takeValuesOf (*root);
}

void GlobalParamList::takeValuesOf (const juce::XmlElement& root)
{
    for (int i = 0; i < getCount(); ++i)
    {
        auto& preference = getParameter (i);

        // A preference without a child in the file keeps its value in memory.
        if (auto* child = SettingsXml::findChild (root, preference.getId()))
            preference.setValueFromText (child->getAllSubText());
    }

    // Remembers the texts after parsing instead of the file's own, so a spelling that getValueText
    // would write differently does not count as a local change.
    rememberStoredValues();
}

void GlobalParamList::rememberStoredValues()
{
    storedTexts.clearQuick();

    for (int i = 0; i < getCount(); ++i)
        storedTexts.add (getParameter (i).getValueText());
}

SettingsXml::WriteProblem GlobalParamList::writeFile (const juce::String& name, SettingsXml::Unreadable unreadable)
{
    using SettingsXml::WriteProblem;

    // Another instance or process may change other preferences meanwhile: the file is read again
    // under the lock, and only what changed here since it was last read is written into it.
    std::optional<LocalDataLock> folderLock;

    // folderLock lives until the method returns, so reading, merging and writing happen under one
    // lock.
    if (const auto problem = SettingsXml::lockAndMakeDataFolder (folderLock); problem != WriteProblem::none)
        return problem;

    const juce::File file (SettingsXml::getDataFilePath (name));
    const auto lookedAt = juce::Time::currentTimeMillis();
    auto read = SettingsXml::readFile (file, unreadable);

    if (const auto problem = SettingsXml::whyNotReplaced (read); problem != WriteProblem::none)
        return problem;

    // Only creating a missing file: one that is there now is read, not written.
    if (unreadable == SettingsXml::Unreadable::left && read.outcome != SettingsXml::ReadOutcome::missing)
    {
        if (read.root != nullptr && SettingsXml::tagIs (*read.root, SettingsXml::makerName))
            takeValuesOf (*read.root);

        rememberFile (read, lookedAt);
        return WriteProblem::none;
    }

    auto root = std::move (read.root);

    // A matching root is reused, which preserves children this list does not know. Otherwise the
    // write starts from an empty root.
    if (root == nullptr || !SettingsXml::tagIs (*root, SettingsXml::makerName))
        root = std::make_unique<juce::XmlElement> (SettingsXml::makerName);

    writeChangedToElement (*root);
    const auto writtenAt = juce::Time::currentTimeMillis();
    const auto problem = SettingsXml::write (*root, file, &read);

    if (problem == WriteProblem::none)
    {
        lastModified = SettingsXml::modificationMillis (file);
        SettingsXml::ReadResult written;
        written.stamp = SettingsXml::stampOf (file);
        const auto text = SettingsXml::toText (*root);
        // These bytes come from the element just written, not from reading the file again.
        written.bytes = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
        rememberFile (written, writtenAt);
    }

    return problem;
}

void GlobalParamList::rememberFile (const SettingsXml::ReadResult& read, juce::int64 lookedAt)
{
    seenStamp = read.stamp;
    seenAt = lookedAt;
    seenBytes = read.bytes;
}

bool GlobalParamList::isFileChanged() const
{
    const auto path = SettingsXml::getDataFilePath (fileName);
    // Without a path there is nothing to compare, which counts as unchanged.
    return path.isNotEmpty() && !SettingsXml::isUnchanged (juce::File (path), seenStamp, seenAt, seenBytes);
}

void GlobalParamList::writeChangedToElement (juce::XmlElement& root)
{
    for (int i = 0; i < getCount(); ++i)
    {
        auto& preference = getParameter (i);
        const auto* child = SettingsXml::findChild (root, preference.getId());
        // With no remembered text the value in memory wins. For example, if "100" was remembered
        // and the file now says "150", a value still at "100" becomes 150, but one set to "120"
        // here is written over it.
        const bool changedHere = i >= storedTexts.size() || preference.getValueText() != storedTexts[i];

        if (child != nullptr && !changedHere)
            preference.setValueFromText (child->getAllSubText());
    }

    // The values from the file must be in place before this, or older ones from memory would
    // overwrite them.
    writeToElement (root);
    rememberStoredValues();
}

void GlobalParamList::writeToElement (juce::XmlElement& root) const
{
    for (int i = 0; i < getCount(); ++i)
    {
        const auto& preference = getParameter (i);

        if ((preference.getFlags() & ParameterFlag::notInPresetXml) != 0)
            continue;

        if (auto* child = SettingsXml::findChild (root, preference.getId()))
        {
            // The old text has to go first, since adding appends: "100" followed by "150" would
            // read back as "100150".
            child->deleteAllTextElements();
            child->addTextElement (preference.getValueText());
        }
        else
        {
            root.createNewChildElement (preference.getId())->addTextElement (preference.getValueText());
        }
    }
}

SettingsXml::WriteProblem GlobalParamList::save()
{
    return writeFile (fileName);
}
} // namespace kestrune
