#include "product/plugin/standalone/StandaloneSettingsFile.h"

#include "framework/files/DataFolder.h"
#include "framework/files/FileReplacement.h"
#include "framework/files/FileSync.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/LocalDataRecovery.h"
#include "framework/files/UnreadableSettings.h"
#include "framework/files/WholeFileOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace kestrune
{
namespace
{
/** Says on standard error why the file was not written: the Standalone has no other place to
    say it as it ends. */
bool tellNotWritten (const juce::File& file, int error)
{
    std::fprintf (stderr, "Could not write \"%s\": %s\n", file.getFullPathName().toRawUTF8(),
                  std::strerror (error != 0 ? error : EIO));
    return false;
}

/** Tells of what was kept aside, or (aside none) of what could be neither read nor kept aside,
    on the banner and, as the Standalone may be ending, on standard error. */
bool tellKeptAside (const juce::File& file, const juce::File& aside)
{
    const UnreadableSettings::Notice notice{ file, aside, {} };

    if (aside != juce::File())
        UnreadableSettings::addNotice (notice);
    else
        UnreadableSettings::tellKeptUnreadable (file, SettingsXml::stampOf (file));

    std::fprintf (stderr, "%s\n", UnreadableSettings::noticeText (notice).toRawUTF8());
    return aside != juce::File();
}

/** Every name to keep what does not read aside under is taken: said with the folder and the
    copies in the way. */
bool tellNoRoom (const juce::File& file)
{
    UnreadableSettings::tellKeptUnreadable (file, SettingsXml::stampOf (file), {},
                                            UnreadableSettings::noRoomNotice (file));
    std::fprintf (stderr, "%s\n", UnreadableSettings::describeNoRoom (file).toRawUTF8());
    return false;
}

/** The document JUCE's PropertiesFile writes: a value that reads as XML is kept as an element. */
juce::XmlElement documentOf (const juce::StringPairArray& values)
{
    juce::XmlElement document (StandaloneSettingsFile::propertiesTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", values.getAllKeys()[i]);

        if (auto element = juce::parseXML (values.getAllValues()[i]))
            value->addChildElement (element.release());
        else
            value->setAttribute ("val", values.getAllValues()[i]);
    }

    return document;
}

/** The file in its folder as it is there: a link is not followed. */
bool isRegularOrMissing (const juce::File& file, SettingsXml::FileStamp& stamp)
{
    struct stat info;

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return true;

    stamp = SettingsXml::stampOf (file);
    return S_ISREG (info.st_mode);
}

bool sameFile (const SettingsXml::FileStamp& a, const SettingsXml::FileStamp& b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}
} // namespace

StandaloneSettingsFile::Options StandaloneSettingsFile::optionsFor (const juce::String& applicationName)
{
    // The options JUCE's StandaloneFilterApp gives its ApplicationProperties on Linux.
    Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options;
}

StandaloneSettingsFile::StandaloneSettingsFile (const juce::String& applicationName, const juce::XmlElement* document,
                                                const SettingsXml::FileStamp& leftThere)
    : juce::PropertiesFile (juce::File(), // JUCE's reader never opens the file, nor does its save
                            [&]
                            {
                                auto options = optionsFor (applicationName);
                                options.doNotSave = true;
                                return options;
                            }()),
      target (optionsFor (applicationName).getDefaultFile()), left (leftThere)
{
    // As JUCE's reader takes its own document.
    if (document != nullptr)
        for (const auto* value : document->getChildWithTagNameIterator ("VALUE"))
            if (const auto name = value->getStringAttribute ("name"); name.isNotEmpty())
                getAllProperties().set (name, value->getFirstChildElement() != nullptr
                                                  ? value->getFirstChildElement()->toString (
                                                        juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                  : value->getStringAttribute ("val"));

    // What a write of ours killed before its rename left beside the file; under the lock, which
    // every write of another instance holds, so a temporary still being written is never met.
    const LocalDataLock lock (DataFolder::lockFile(), SettingsXml::lockWaitInTurnMs);

    if (lock.isHeld())
        LocalDataRecovery::removePartialFiles (WholeFileOutput::destinationOf (target));
}

StandaloneSettingsFile::~StandaloneSettingsFile()
{
    writeIfNeeded();
    // What could not be written stays unwritten: JUCE's save is not the fallback.
    setNeedsToBeSaved (false);
}

void StandaloneSettingsFile::timerCallback()
{
    writeIfNeeded();
}

bool StandaloneSettingsFile::writeIfNeeded()
{
    if (needsToBeSaved())
        return write();

    juce::PropertiesFile::save();
    return true;
}

bool StandaloneSettingsFile::write()
{
    const juce::ScopedLock lock (getLock());

    // JUCE's save stops its delayed save's timer and, having no file, writes nothing.
    juce::PropertiesFile::save();

    if (const auto error = FileSync::makeFolder (target.getParentDirectory()); error != 0)
        return tellNotWritten (target, error);

    // Held so that another instance's start never removes this write's temporary file; without
    // the lock the file is written all the same, and only the removal of leftovers waits.
    const LocalDataLock acrossProcesses (DataFolder::lockFile(), SettingsXml::lockWaitInTurnMs);

    const auto destination = WholeFileOutput::destinationOf (target);

    // What is no file (a folder, a pipe) takes no file beside it in its place: moved aside first.
    if (SettingsXml::FileStamp standing; !isRegularOrMissing (destination, standing))
    {
        juce::File aside;

        if (UnreadableSettings::setAside (destination, standing, aside) != UnreadableSettings::SetAside::moved)
            aside = juce::File();

        if (!tellKeptAside (target, aside))
            return false;

        left = {};
    }

    WholeFileOutput out (target);
    documentOf (getAllProperties()).writeTo (out, {});

    // The bytes synced before they take the file's place, the folder after.
    if (!out.finish())
        return tellNotWritten (target, out.getError());

    const auto leftUnread = left;
    const auto judge = [&leftUnread] (const juce::File& standing)
    {
        using FileReplacement::Verdict;

        if (!SettingsXml::stampOf (standing).exists)
            return Verdict::remove;

        // Another instance's whole settings file goes, as JUCE's own save would replace it; what
        // does not read, and what the start did not take, stays.
        const auto document = SettingsXml::parseOnce (standing);
        const bool ours = document != nullptr && document->getTagName() == propertiesTag &&
                          !sameFile (SettingsXml::stampOf (standing), leftUnread);
        return ours ? Verdict::remove : Verdict::keepAside;
    };

    const auto replaced = FileReplacement::replace (out.handOver(), destination, judge);

    if (replaced.notKeptAside)
        return tellNoRoom (destination);

    if (replaced.error != 0)
        return tellNotWritten (target, replaced.error);

    if (replaced.keptAside != juce::File())
    {
        tellKeptAside (target, replaced.keptAside);
        left = {};
    }

    // The rename lasts through a crash only once the folder is synced.
    if (const auto synced = FileSync::folderOf (destination.getFullPathName()); synced != 0)
        return tellNotWritten (target, synced);

    setNeedsToBeSaved (false);
    return true;
}
} // namespace kestrune
