#pragma once

#include "framework/files/SettingsXml.h"
#include "framework/params/ParamList.h"

namespace kestrune
{
/** The seven preferences shared by every product of the maker, kept in "global.conf". */
class GlobalParamList : public ParamList
{
public:
    enum Index
    {
        sliderMode,
        mouseSensitivity,
        useOpenGL,
        checkForUpdate,
        showUpdateNotifications,
        cacheAnalyzedAudioFiles,
        id,
        numPreferences
    };

    GlobalParamList();

    /** Reads the preferences from the data folder; a missing file gets the current values
        written in its place. A file that does not read, or has another root, is left alone: only
        a save replaces it. */
    void load (const juce::String& fileName);
    /** Reads the file again and writes into it the preferences changed here since they were last
        read or written, keeping its other children and taking the values another instance or
        process stored for the others; under the maker's data lock across processes, waited for
        at most a turn (SettingsXml::lockWaitInTurnMs). An unreadable file is kept aside whole as
        the write replaces it (SettingsXml::write); with Unreadable::left only a missing file is
        written, and one that reads is read instead. Remembers the file's modification time once
        written. */
    SettingsXml::WriteProblem writeFile (const juce::String& fileName,
                                         SettingsXml::Unreadable unreadable = SettingsXml::Unreadable::replaced);
    void writeToElement (juce::XmlElement& root) const;
    /** writeFile of "global.conf". */
    SettingsXml::WriteProblem save();

    juce::String getFileName() const { return fileName; }
    juce::String getFilePath() const { return filePath; }
    void setFilePath (const juce::String& path) { filePath = path; }
    juce::int64 getLastModified() const noexcept { return lastModified; }
    void setLastModified (juce::int64 millis) noexcept { lastModified = millis; }
    /** Whether the file changed since it was last read or written here: its stamp, or, within a
        tick of a coarse clock after that, its bytes (SettingsXml::isUnchanged). */
    bool isFileChanged() const;

private:
    void takeValuesOf (const juce::XmlElement& root);
    void rememberFile (const SettingsXml::ReadResult& read, juce::int64 lookedAt);
    void rememberStoredValues();
    void writeChangedToElement (juce::XmlElement& root);

    juce::String fileName{ DataFolder::globalSettingsName };
    /** Each preference's text as last read from or written to the file. */
    juce::StringArray storedTexts;
    juce::String filePath;
    juce::int64 lastModified = 0;
    /** The file as last read or written here, and when. */
    SettingsXml::FileStamp seenStamp;
    juce::int64 seenAt = 0;
    juce::MemoryBlock seenBytes;
};
} // namespace kestrune
