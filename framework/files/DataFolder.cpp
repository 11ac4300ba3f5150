/*
 * Builds the paths of the settings folder and its lock as siblings in the application-data folder,
 * without creating either.
 */
#include "framework/files/DataFolder.h"

namespace kestrune::DataFolder
{
juce::File applicationData()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File makerFolder (const juce::File& appData)
{
    return appData.getChildFile (makerName);
}

juce::File lockFile (const juce::File& appData)
{
    return appData.getChildFile (lockFileName);
}
} // namespace kestrune::DataFolder
