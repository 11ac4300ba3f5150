#pragma once

#include "framework/files/SettingsXml.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kestrune
{
/**
    The Standalone's own settings file ("~/.config/<name>.settings": its audio set-up, window
    position and the plug-in's state), in JUCE's PropertiesFile format, read and written only by
    us: JUCE's reader never opens it (StandaloneSettingsCheck reads it), and JUCE's own save
    (which leaves the folder unsynced after its rename) never runs: its delayed save and the save
    at its destruction write here instead.

    A write is whole: a temporary file whose bytes are synced takes the file's place
    (FileReplacement), and the folder is synced after, so that a crash of the machine leaves the
    old file or the new one. What stood in the place goes only when it is a whole settings file
    of this kind that the start did not leave unread; anything else (a file that does not read,
    perhaps another program's write paused halfway, or the one the start left) is kept aside
    whole under "<name>.unreadable", told on the banner and on standard error. Each write holds
    the maker's lock across processes when it gets it within a turn of the message thread, and
    the start removes, under that lock, the temporary files that writes of ours ended before
    their rename left beside the file. Message thread only.
*/
class StandaloneSettingsFile final : public juce::PropertiesFile
{
public:
    /** The root element JUCE's PropertiesFile writes and, compared exactly, the only one it reads. */
    static constexpr const char* propertiesTag = "PROPERTIES";

    /** Settings taken from document (a PROPERTIES document the start read, or null: none), for
        the file the application's name gives; left: what the start found there and did not take. */
    StandaloneSettingsFile (const juce::String& applicationName, const juce::XmlElement* document = nullptr,
                            const SettingsXml::FileStamp& left = {});
    ~StandaloneSettingsFile() override;

    /** The file's options for the application's name, as JUCE's Standalone gives them. */
    static Options optionsFor (const juce::String& applicationName);

    /** The file the settings are written to. */
    const juce::File& getTarget() const noexcept { return target; }

    /** Writes what is held now, if anything changed since the last write; false when a write
        was needed and failed. */
    bool writeIfNeeded();

    /** Writes what is held now; false when any byte did not reach the disk (the file is then
        left as it was, and standard error says why). */
    bool write();

private:
    // JUCE's delayed save, a few seconds after a change.
    void timerCallback() override;

    juce::File target;
    /** The file the start left there unread, until a write has kept it aside. */
    SettingsXml::FileStamp left;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSettingsFile)
};
} // namespace kestrune
