#include "product/plugin/standalone/StandaloneSettingsCheck.h"

#include "framework/files/UnreadableSettings.h"
#include "product/plugin/standalone/StandaloneSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kestrune
{
namespace StandaloneSettingsCheck
{
juce::File settingsFile (const juce::String& applicationName)
{
    return StandaloneSettingsFile::optionsFor (applicationName).getDefaultFile();
}

Found check (const juce::File& file)
{
    // Left where it is whatever it holds: told by the read when it does not read at all.
    auto read = SettingsXml::readFile (file, SettingsXml::Unreadable::left);
    Found found;

    switch (read.outcome)
    {
        case SettingsXml::ReadOutcome::missing:
            break;
        case SettingsXml::ReadOutcome::parsed:
            if (read.root->getTagName() == StandaloneSettingsFile::propertiesTag)
            {
                found.document = std::move (read.root);
                break;
            }

            // A document JUCE would not read, and our first write would replace: told, and kept.
            UnreadableSettings::tellLeft (file, read.stamp, {});
            found.left = read.stamp;
            break;
        case SettingsXml::ReadOutcome::keptUnreadable:
            // Neither read nor looked at (no file handles left, an I/O error): told all the same.
            UnreadableSettings::tellLeft (file, read.stamp, read.what);
            found.left = read.stamp;
            break;
        case SettingsXml::ReadOutcome::unreadable:
            found.left = read.stamp;
            break;
    }

    return found;
}
} // namespace StandaloneSettingsCheck
} // namespace kestrune
