#pragma once

#include "framework/files/SettingsXml.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kestrune
{
/**
    The settings file of JUCE's Standalone application ("~/.config/<name>.settings": its audio
    set-up, window position and the plug-in's state), read the way the product reads its own
    settings files, so that JUCE's reader never opens it: JUCE's reader recurses once per nesting
    level and blocks on a pipe, so a hostile or damaged file there would end the Standalone at
    every start.

    Runs as JUCE's Standalone makes its window (StandaloneStart.cpp): one look, never a wait.
*/
namespace StandaloneSettingsCheck
{
/** Where JUCE's Standalone application keeps its settings, for the application's name. */
juce::File settingsFile (const juce::String& applicationName);

/** What the start found in the file. */
struct Found
{
    /** The document, when the file holds what JUCE's properties file writes (a PROPERTIES
        document); else null. */
    std::unique_ptr<juce::XmlElement> document;
    /** The file that was there and was not taken (it did not read, or holds another document):
        left as it is, told once (UnreadableSettings), and never written over by the Standalone
        (StandaloneSettingsFile keeps it aside). Nothing (exists false) when none was. */
    SettingsXml::FileStamp left;
};

/** Reads the file once through SettingsXml::readFile, never moving it: what does not read may be
    another program's write (a restore, a sync client) paused halfway, however long; the
    Standalone then starts from its default audio set-up and the editor names the file. */
Found check (const juce::File& file);
} // namespace StandaloneSettingsCheck
} // namespace kestrune
