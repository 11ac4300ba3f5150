// Linked into the Standalone application only.
#include "product/plugin/StandaloneSettingsCheck.h"

namespace
{
// A static initialiser: it runs before JUCE's Standalone application is made, so before JUCE
// reads its settings file, which JUCE does nowhere a plug-in could step in first.
[[maybe_unused]] const bool settingsFileChecked = []
{
    kestrune::StandaloneSettingsCheck::check (
        kestrune::StandaloneSettingsCheck::settingsFile (juce::CharPointer_UTF8 (JucePlugin_Name)));
    return true;
}();
} // namespace
