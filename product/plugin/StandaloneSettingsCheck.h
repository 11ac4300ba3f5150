#pragma once

#include "framework/files/SettingsXml.h"

#include <juce_core/juce_core.h>

namespace kestrune
{
/**
    The settings file of JUCE's Standalone application ("~/.config/<name>.settings": its audio
    set-up, window position and the plug-in's state), read the way the product reads its own
    settings files before JUCE reads it. JUCE's reader recurses once per nesting level and blocks
    on a pipe, so a hostile or damaged file there would end the Standalone at every start.

    Runs before JUCE's Standalone opens the file (StandaloneStart.cpp).
*/
namespace StandaloneSettingsCheck
{
/** Where JUCE's Standalone application keeps its settings, for the application's name. */
juce::File settingsFile (const juce::String& applicationName);

/** Reads the file through SettingsXml::readFile and checks that it holds what JUCE's properties
    file writes (a PROPERTIES document). One that does not is moved aside with a notice
    (UnreadableSettings), so the Standalone starts from its default audio set-up and the editor
    names the file; a readable one stays as it is. One that can be neither read nor moved
    (keptUnreadable) leaves a notice too, and must never reach JUCE's reader. */
SettingsXml::ReadOutcome check (const juce::File& file);
} // namespace StandaloneSettingsCheck
} // namespace kestrune
