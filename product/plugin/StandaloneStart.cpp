// Linked into the Standalone application only: JUCE's Standalone application, made ours so that
// its settings file is checked before JUCE opens it.
#include "product/plugin/StandaloneMainWindow.h"
#include "product/plugin/StandaloneSettingsCheck.h"

// JUCE's application class. JUCE's own translation unit leaves it out of this build and takes
// the application this file defines (product/plugin/CMakeLists.txt).
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

namespace kestrune
{
namespace
{
class StandaloneApplication final : public juce::StandaloneFilterApp
{
public:
    juce::StandaloneFilterWindow* createWindow() override
    {
        // JUCE's reader recurses once per nesting level and blocks on a pipe. A file that does not
        // read and could not be moved aside stays where it is, never opened by JUCE: the
        // Standalone keeps its settings in memory instead, from its default audio set-up.
        const auto file = StandaloneSettingsCheck::settingsFile (getApplicationName());
        const bool keptUnreadable = StandaloneSettingsCheck::check (file) == SettingsXml::ReadOutcome::keptUnreadable;
        auto* settings = keptUnreadable ? new juce::PropertySet() : appProperties.getUserSettings();

        return new StandaloneMainWindow (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), settings,
            keptUnreadable);
    }
};
} // namespace
} // namespace kestrune

JUCE_CREATE_APPLICATION_DEFINE (kestrune::StandaloneApplication)
