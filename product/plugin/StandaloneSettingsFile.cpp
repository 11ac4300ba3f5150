#include "product/plugin/StandaloneSettingsFile.h"

#include "framework/files/DataFolder.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/LocalDataRecovery.h"
#include "framework/files/FileSync.h"
#include "framework/files/WholeFileOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

/** The document JUCE's PropertiesFile writes: a value that reads as XML is kept as an element. */
juce::XmlElement documentOf (const juce::StringPairArray& values)
{
    juce::XmlElement document ("PROPERTIES");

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
/** Every write of the file holds the maker's lock across processes when it gets it this soon;
    a quit does not wait longer for a change elsewhere. */
constexpr int lockWaitMs = 1000;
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

StandaloneSettingsFile::StandaloneSettingsFile (const juce::String& applicationName)
    : juce::PropertiesFile (
          [&]
          {
              // JUCE's save leaves the folder unsynced after its rename: ours writes instead.
              auto options = optionsFor (applicationName);
              options.doNotSave = true;
              return options;
          }())
{
    // What a write of ours killed before its rename left beside the file; under the lock, which
    // every write of another instance holds, so a temporary still being written is never met.
    const LocalDataLock lock (DataFolder::lockFile(), lockWaitMs);

    if (lock.isHeld())
        LocalDataRecovery::removePartialFiles (WholeFileOutput::destinationOf (getFile()));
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

    // JUCE's save stops its delayed save's timer and, told not to save, writes nothing.
    juce::PropertiesFile::save();

    const auto& file = getFile();

    if (const auto error = FileSync::makeFolder (file.getParentDirectory()); error != 0)
        return tellNotWritten (file, error);

    // Held so that another instance's start never removes this write's temporary file; without
    // the lock the file is written all the same, and only the removal of leftovers waits.
    const LocalDataLock acrossProcesses (DataFolder::lockFile(), lockWaitMs);

    WholeFileOutput out (file);
    documentOf (getAllProperties()).writeTo (out, {});

    // The bytes synced before the rename, the folder after.
    if (!out.finish() || !out.commit())
        return tellNotWritten (file, out.getError());

    setNeedsToBeSaved (false);
    return true;
}
} // namespace kestrune
