#include "framework/overlays/SettingsLocalData.h"

// The local data manager and the folder check are not part of this build yet: each entry point
// leaves the maker folder and the screen as they are.
namespace SettingsLocalData
{
void importPackage (juce::Component&) {}
void exportPackage (juce::Component&) {}
void deleteAll (juce::Component&) {}
void revealFolder() {}
void checkConfigFolder() {}
} // namespace SettingsLocalData
