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
    /** The file root was loaded from or written to, when, and its bytes. */
    SettingsXml::FileStamp stamp;
    juce::int64 stampAt = 0;
    juce::MemoryBlock bytes;
    /** The file last looked at, read or not, when, and its bytes: an unchanged one is not looked
        at again. */
    SettingsXml::FileStamp seen;
    juce::int64 seenAt = 0;
    juce::MemoryBlock seenBytes;
    bool looked = false;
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
           SettingsXml::isUnchanged (file, d.stamp, d.stampAt, d.bytes);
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
    const auto lookedAt = juce::Time::currentTimeMillis();
    auto read = SettingsXml::readFile (juce::File (path), unreadable);
    const bool samePath = d.path == path;
    d.path = path;
    d.seen = read.stamp;
    d.seenAt = lookedAt;
    d.seenBytes = read.bytes;
    d.looked = true;
    bool loaded = false;

    switch (read.outcome)
    {
        case SettingsXml::ReadOutcome::missing:
            d.root = std::make_unique<juce::XmlElement> (SettingsXml::makerName);
            loaded = true;
            break;
        case SettingsXml::ReadOutcome::unreadable:
            // For a write that keeps it aside: built on what was last read or written here.
            d.root = read.root != nullptr ? std::move (read.root)
                                          : std::make_unique<juce::XmlElement> (SettingsXml::makerName);
            loaded = true;
            break;
        case SettingsXml::ReadOutcome::keptUnreadable:
            // Left where it is: what was read last stays in use.
            if (!samePath)
                d.root.reset();

            break;
        case SettingsXml::ReadOutcome::parsed:
            d.root = std::move (read.root);
            loaded = SettingsXml::tagIs (*d.root, SettingsXml::makerName);

            // A file of another root stays in memory but is read again at the next check.
            if (!loaded)
                d.looked = false;

            break;
    }

    if (loaded)
    {
        // A file that did not read never holds the document.
        d.stamp = read.outcome == SettingsXml::ReadOutcome::unreadable ? SettingsXml::FileStamp() : read.stamp;
        d.stampAt = lookedAt;
        d.bytes = read.bytes;
        ++changeCount;
    }

    return read;
}

/** Whether the file at path is the one last looked at, and cannot have changed under its stamp
    since. */
bool isLookedAt (const Document& d, const juce::String& path)
{
    return d.looked && path.isNotEmpty() && d.path == path &&
           SettingsXml::isUnchanged (juce::File (path), d.seen, d.seenAt, d.seenBytes);
}
} // namespace

void reload (const juce::String& fileName, bool force)
{
    const kestrune::RankedScopedLock sl (sharedSettingsLock());
    const auto path = SettingsXml::getDataFilePath (fileName);

    if (!force && isLookedAt (document(), path))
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
    const auto writtenAt = juce::Time::currentTimeMillis();
    const auto problem = SettingsXml::write (*d.root, juce::File (d.path), &read);

    // What is in memory is what the file holds, written or not.
    if (problem == WriteProblem::none)
    {
        d.seenAt = d.stampAt = writtenAt;
        d.stamp = d.seen = SettingsXml::stampOf (juce::File (d.path));
        const auto text = SettingsXml::toText (*d.root);
        d.bytes = d.seenBytes = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    else
    {
        load (d.path, SettingsXml::Unreadable::left);
    }

    ++changeCount;
    return problem;
}

SettingsXml::WriteProblem mergeKeptAside (const juce::File& file)
{
    if (!SettingsXml::isMergeDue (file))
        return SettingsXml::WriteProblem::none;

    // As a setting's write: the read and the write under one hold, here and across processes.
    const kestrune::RankedScopedLock sl (sharedSettingsLock());
    const kestrune::RankedScopedLock fl (presetFileLock());
    std::optional<LocalDataLock> folderLock;

    if (const auto problem = SettingsXml::lockAndMakeDataFolder (folderLock); problem != SettingsXml::WriteProblem::none)
        return problem;

    const auto read = SettingsXml::readFile (file);

    if (!read.merged)
        return SettingsXml::WriteProblem::none;

    const auto problem = SettingsXml::write (*read.root, file, &read);

    // Loaded again at the next use.
    if (document().path == file.getFullPathName())
        document() = Document();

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
