#pragma once

#include "ScopedVariable.h"
#include "StandaloneAlsaConfig.h"
#include "StandaloneProcess.h"
#include "product/plugin/standalone/StandaloneSettingsCheck.h"
#include "product/plugin/standalone/StandaloneSettingsFile.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace kestrune::test
{
/** The items of the Standalone's output list in its Audio/MIDI settings: what JUCE's ALSA type
    lists under the test's HOME (its scan opens nothing while "default" is among ALSA's name
    hints), then "none". */
inline juce::StringArray outputListItems()
{
    const std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    alsa->scanForDevices();
    auto items = alsa->getDeviceNames (false);
    items.add ("<< none >>");
    return items;
}

/** The real Standalone under a private HOME whose ALSA "default" device goes to a JACK server
    of the test's (ALSA's jack plug-in, unpacked into the build folder), and whose settings
    choose that device. */
class StandaloneDeviceTest : public StandaloneHomeTest
{
protected:
    void SetUp() override
    {
        StandaloneHomeTest::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        // ALSA's default device through JACK, for this HOME only.
        ASSERT_TRUE (writeAsoundrc (tempHome.home(), R"(pcm.!default {
    type jack
    playback_ports { 0 system:playback_1 1 system:playback_2 }
    capture_ports { 0 system:capture_1 1 system:capture_2 }
}
)"));

        // The audio set-up a user chose: the default device, at the server's rate.
        ASSERT_TRUE (settingsFile().replaceWithText (
            R"(<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default" audioInputDeviceName="default"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
)"));
    }

    juce::File settingsFile() const { return tempHome.configFolder().getChildFile ("KSN PLX Brellix.settings"); }

    /** The settings file reads back, as the Standalone's reader and JUCE's take it, with what
        the user set: the audio set-up chosen, the window's place and the plug-in's state. */
    void expectSettingsWritten (const juce::String& outputDevice = "default") const
    {
        EXPECT_NE (StandaloneSettingsCheck::check (settingsFile()).document, nullptr);
        juce::PropertiesFile written (StandaloneSettingsFile::optionsFor ("KSN PLX Brellix"));
        ASSERT_TRUE (written.isValidFile());
        EXPECT_TRUE (written.containsKey ("windowX")) << settingsFile().loadFileAsString();

        const auto audioSetup = written.getXmlValue ("audioSetup");
        ASSERT_NE (audioSetup, nullptr) << settingsFile().loadFileAsString();
        EXPECT_EQ (audioSetup->getStringAttribute ("deviceType"), "ALSA");
        EXPECT_EQ (audioSetup->getStringAttribute ("audioOutputDeviceName"), outputDevice);
        EXPECT_EQ (audioSetup->getDoubleAttribute ("audioDeviceRate"), 48000.0);

        juce::MemoryBlock state;
        EXPECT_TRUE (state.fromBase64Encoding (written.getValue ("filterState")) && state.getSize() > 0)
            << settingsFile().loadFileAsString();
    }

    // Every JACK client of the test finds this server; none starts one of its own.
    ScopedVariable serverName{ "JACK_DEFAULT_SERVER", KESTRUNE_TEST_JACK_SERVER };
    ScopedVariable noStart{ "JACK_NO_START_SERVER", "1" };
    ScopedVariable noReservation{ "JACK_NO_AUDIO_RESERVATION", "1" };
    // Memory freed under a running thread is overwritten at once, so a use after it shows.
    ScopedVariable perturb{ "MALLOC_PERTURB_", "165" };
};
} // namespace kestrune::test
