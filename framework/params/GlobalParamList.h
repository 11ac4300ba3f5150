#pragma once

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
        written in its place, and so does an unreadable one, once moved aside (SettingsXml::readFile).
        A file with another root is left alone. */
    void load (const juce::String& fileName);
    /** Writes the preferences into the file, keeping its other children; true when written.
        An unreadable file that could not be moved aside is not replaced. */
    bool writeFile (const juce::String& fileName);
    void writeToElement (juce::XmlElement& root) const;
    /** Writes "global.conf" and remembers its modification time. */
    bool save();

    juce::String getFileName() const { return fileName; }
    juce::String getFilePath() const { return filePath; }
    void setFilePath (const juce::String& path) { filePath = path; }
    juce::int64 getLastModified() const noexcept { return lastModified; }
    void setLastModified (juce::int64 millis) noexcept { lastModified = millis; }

private:
    juce::String fileName{ "global.conf" };
    juce::String filePath;
    juce::int64 lastModified = 0;
};
} // namespace kestrune
