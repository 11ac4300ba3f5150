#include "product/plugin/StandaloneSettingsCheck.h"

#include "framework/files/UnreadableSettings.h"
#include "product/plugin/StandaloneSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kestrune
{
namespace StandaloneSettingsCheck
{
namespace
{
// The root element JUCE's PropertiesFile writes and, compared exactly, the only one it reads.
constexpr const char* propertiesTag = "PROPERTIES";

SettingsXml::ReadOutcome readOrSetAside (const juce::File& file)
{
    // Another process may replace the file meanwhile: read again what it wrote.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // JUCE's reader must never meet it: moved, not copied.
        const auto read = SettingsXml::readFile (file, SettingsXml::Unreadable::movedAside);

        if (read.outcome != SettingsXml::ReadOutcome::parsed || read.root->getTagName() == propertiesTag)
            return read.outcome;

        // A document JUCE would not read, and would overwrite at its first save: kept aside instead.
        const auto stamp = SettingsXml::stampOf (file);

        if (!stamp.exists)
            return SettingsXml::ReadOutcome::missing;

        juce::File movedTo;

        switch (UnreadableSettings::setAside (file, stamp, movedTo))
        {
            case UnreadableSettings::SetAside::moved:
                UnreadableSettings::addNotice ({ file, movedTo, {} });
                return SettingsXml::ReadOutcome::setAside;
            case UnreadableSettings::SetAside::copied: // only a copy: it stays, and JUCE must not read it
            case UnreadableSettings::SetAside::failed:
                return SettingsXml::ReadOutcome::keptUnreadable;
            case UnreadableSettings::SetAside::changed:
                break;
        }
    }

    return SettingsXml::ReadOutcome::keptUnreadable;
}
} // namespace

juce::File settingsFile (const juce::String& applicationName)
{
    return StandaloneSettingsFile::optionsFor (applicationName).getDefaultFile();
}

SettingsXml::ReadOutcome check (const juce::File& file)
{
    const auto outcome = readOrSetAside (file);

    // Told as a move is: the Standalone goes on without it (StandaloneStart.cpp). Once, however
    // often the reader found it so.
    if (outcome == SettingsXml::ReadOutcome::keptUnreadable)
        UnreadableSettings::tellKeptUnreadable (file, SettingsXml::stampOf (file));

    return outcome;
}
} // namespace StandaloneSettingsCheck
} // namespace kestrune
