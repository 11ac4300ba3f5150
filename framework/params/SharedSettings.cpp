#include "framework/params/SharedSettings.h"

#include "framework/files/LocalDataLock.h"
#include "framework/files/SettingsXml.h"

#include <atomic>
#include <memory>

namespace kestrune
{
namespace SharedSettings
{
namespace
{
struct Document
{
    std::unique_ptr<juce::XmlElement> root;
    juce::String path;
    SettingsXml::FileStamp stamp;
};

// Guarded by sharedSettingsLock.
Document& document()
{
    static Document d;
    return d;
}

std::atomic<int> changeCount{ 0 };

bool isUpToDate (const Document& d, const juce::String& path)
{
    const juce::File file (path);
    return d.root != nullptr && path.isNotEmpty() && d.path == path && file.existsAsFile() &&
           SettingsXml::stampOf (file) == d.stamp;
}
} // namespace

kestrune::RankedCriticalSection& sharedSettingsLock() noexcept
{
    static kestrune::RankedCriticalSection lock{ 9, "sharedSettingsLock" };
    return lock;
}

kestrune::RankedCriticalSection& presetFileLock() noexcept
{
    static kestrune::RankedCriticalSection lock{ 10, "presetFileLock" };
    return lock;
}

bool findSettingAttribute (const juce::XmlElement* first, const juce::String& section, const juce::String& key,
                           const juce::String& fallbackKey, juce::String& value)
{
    for (auto* e = first; e != nullptr; e = e->getNextElement())
    {
        if (!SettingsXml::tagIs (*e, section))
            continue;

        for (const auto& name : { key, fallbackKey })
        {
            if (name.isNotEmpty() && e->hasAttribute (name))
            {
                value = e->getStringAttribute (name);
                return true;
            }
        }

        return false;
    }

    return false;
}

namespace
{
/** Reads the file into the document, holding both locks; what was read, for a write to check. */
SettingsXml::ReadResult load (const juce::String& path, SettingsXml::Unreadable unreadable)
{
    auto& d = document();
    d.path = path;
    auto read = SettingsXml::readFile (juce::File (path), unreadable);
    bool loaded = false;

    // An unreadable file copied or moved aside for a write counts as missing; one left where it
    // is leaves no document, so that nothing is written over it.
    if (read.outcome == SettingsXml::ReadOutcome::missing || read.outcome == SettingsXml::ReadOutcome::setAside)
    {
        d.root = std::make_unique<juce::XmlElement> (SettingsXml::makerName);
        loaded = true;
    }
    else
    {
        d.root = std::move (read.root);
        loaded = d.root != nullptr && SettingsXml::tagIs (*d.root, SettingsXml::makerName);
    }

    // A file of another root stays in memory but is read again at the next check.
    if (loaded)
    {
        d.stamp = read.stamp;
        ++changeCount;
    }

    return read;
}
} // namespace

void reload (const juce::String& fileName, bool force)
{
    const kestrune::RankedScopedLock sl (sharedSettingsLock());
    const auto path = SettingsXml::getDataFilePath (fileName);

    if (!force && isUpToDate (document(), path))
        return;

    // A read makes no folder and writes nothing: only a write does, under the lock on the maker's
    // data.
    const kestrune::RankedScopedLock fl (presetFileLock());
    load (path, SettingsXml::Unreadable::left);
}

bool get (const juce::String& fileName, const juce::String& section, const juce::String& key,
          const juce::String& fallbackKey, juce::String& value)
{
    const kestrune::RankedScopedLock sl (sharedSettingsLock());

    if (document().root == nullptr)
        reload (fileName);

    const auto& root = document().root;
    return root != nullptr && findSettingAttribute (root->getFirstChildElement(), section, key, fallbackKey, value);
}

SettingsXml::WriteProblem set (const juce::String& fileName, const juce::String& section, const juce::String& key,
                               const juce::String& value, SettingsXml::Unreadable unreadable)
{
    using SettingsXml::WriteProblem;
    const kestrune::RankedScopedLock sl (sharedSettingsLock());
    auto& d = document();
    juce::String current;

    if (d.root != nullptr && isUpToDate (d, SettingsXml::getDataFilePath (fileName)) &&
        findSettingAttribute (d.root->getFirstChildElement(), section, key, {}, current) && current == value)
        return WriteProblem::none;

    // Held across the read and the write, in this process and across processes: a preset or a
    // setting saved in between would otherwise be lost, whatever the modification times say.
    const kestrune::RankedScopedLock fl (presetFileLock());

    std::optional<LocalDataLock> folderLock;

    if (const auto problem = SettingsXml::lockAndMakeDataFolder (folderLock); problem != WriteProblem::none)
        return problem;

    const auto read = load (SettingsXml::getDataFilePath (fileName), unreadable);

    if (const auto problem = SettingsXml::whyNotReplaced (read); problem != WriteProblem::none)
        return problem;

    if (d.root == nullptr)
        return WriteProblem::keptUnreadable;

    if (!juce::File (d.path).getParentDirectory().isDirectory())
        return WriteProblem::failed;

    auto* sectionElement = SettingsXml::findChild (*d.root, section);

    if (sectionElement == nullptr)
        sectionElement = d.root->createNewChildElement (section);

    sectionElement->setAttribute (key, value);
    const auto problem = SettingsXml::write (*d.root, juce::File (d.path), &read.stamp);

    // What is in memory is what the file holds, written or not.
    if (problem == WriteProblem::none)
        d.stamp = SettingsXml::stampOf (juce::File (d.path));
    else
        load (d.path, SettingsXml::Unreadable::left);

    ++changeCount;
    return problem;
}

juce::String getSnapText (const juce::String& fileName, const juce::String& parameterId,
                          const juce::String& defaultText)
{
    juce::String text = defaultText;
    get (fileName, snapSection, parameterId, {}, text);
    return text;
}

void freeDocument()
{
    const kestrune::RankedScopedLock sl (sharedSettingsLock());
    document() = Document();
}

int getChangeCount() noexcept
{
    return changeCount.load();
}
} // namespace SharedSettings
} // namespace kestrune
