#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kestrune
{
/**
    The Standalone's own settings file ("~/.config/<name>.settings": its audio set-up, window
    position and the plug-in's state), in JUCE's PropertiesFile format, written only by us:
    whole, through a temporary file whose bytes are synced before it takes the file's place, and
    the folder synced after, so that a crash of the machine leaves the old file or the new one.
    JUCE's own save (which leaves the folder unsynced after its rename) never runs: its delayed
    save and the save at its destruction write here instead. Each write holds the maker's lock
    across processes when it gets it within a second, and the start removes, under that lock,
    the temporary files that writes of ours ended before their rename left beside the file.
    Message thread only.
*/
class StandaloneSettingsFile final : public juce::PropertiesFile
{
public:
    explicit StandaloneSettingsFile (const juce::String& applicationName);
    ~StandaloneSettingsFile() override;

    /** The file's options for the application's name, as JUCE's Standalone gives them. */
    static Options optionsFor (const juce::String& applicationName);

    /** Writes what is held now, if anything changed since the last write; false when a write
        was needed and failed. */
    bool writeIfNeeded();

    /** Writes what is held now; false when any byte did not reach the disk (the file is then
        left as it was, and standard error says why). */
    bool write();

private:
    // JUCE's delayed save, a few seconds after a change.
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSettingsFile)
};
} // namespace kestrune
