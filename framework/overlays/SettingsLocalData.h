#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    What the settings page's "Local Data" buttons and its construction call: the maker folder's
    export, import, deletion and reveal, and the check that the folder can be written. The page
    passes itself as the component its boxes are associated with. Message thread only.
*/
namespace SettingsLocalData
{
void importPackage (juce::Component& page);
void exportPackage (juce::Component& page);
void deleteAll (juce::Component& page);
void revealFolder();
void checkConfigFolder();
} // namespace SettingsLocalData
