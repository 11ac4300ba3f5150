#pragma once

#include <juce_core/juce_core.h>

namespace kestrune
{
/** Where the maker's local data lives: the one place that names the folder, the shared
    preferences file and the lock that every change of them takes. */
namespace DataFolder
{
/** The maker's folder in the application-data folder, and the root tag of every settings file. */
inline constexpr const char* makerName = "Kestrune";
/** The preferences every product of the maker shares, in the maker's folder. */
inline constexpr const char* globalSettingsName = "global.conf";
/** Beside the maker's folder (an import swaps the folder itself): the lock of every change. */
inline constexpr const char* lockFileName = "Kestrune.lock";

/** JUCE's user application-data folder (~/.config on Linux). */
juce::File applicationData();
juce::File makerFolder (const juce::File& appData = applicationData());
juce::File lockFile (const juce::File& appData = applicationData());
} // namespace DataFolder
} // namespace kestrune
