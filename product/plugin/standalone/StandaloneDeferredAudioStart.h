#pragma once

// JUCE's Standalone window, whose plug-in holder opens the audio device in its constructor, on
// the message thread, unless the platform first asks for the permission to record: there, it
// hands its device start to the request's answer. The Standalone makes its holder ask (the
// holder's "RuntimePermissions" is this file's stand-in), so that the device type it uses is
// installed first and the window shows before any device call (StandaloneAudioStart). Every
// file of the Standalone includes JUCE's window through this header, so the holder is one.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace kestrune
{
/** Stands in for JUCE's RuntimePermissions in the Standalone's plug-in holder. */
struct StandaloneDeferredAudioStart
{
    enum PermissionID
    {
        recordAudio
    };

    using Callback = std::function<void (bool)>;

    static bool isRequired (PermissionID) { return true; }
    static bool isGranted (PermissionID) { return false; }

    /** Keeps the holder's device start for takeDeferred. Message thread. */
    static void request (PermissionID, Callback start);

    /** The device start of the holder made last, once; empty when none waits. Message thread. */
    static Callback takeDeferred();
};
} // namespace kestrune

#define RuntimePermissions ::kestrune::StandaloneDeferredAudioStart
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#undef RuntimePermissions
