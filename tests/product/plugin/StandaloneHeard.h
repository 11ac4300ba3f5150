#pragma once

#include "ServerProcess.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

#include <sys/types.h>

namespace kestrune::test
{
/** Threads of the process named "JUCE ALSA": one for each ALSA device whose thread runs (the one
    that plays, and any left waiting on its server). */
inline int alsaDeviceThreads (pid_t pid)
{
    int count = 0;

    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/task"), false,
                                                           "*", juce::File::findDirectories))
        count += task.getFile().getChildFile ("comm").loadFileAsString().trim() == "JUCE ALSA" ? 1 : 0;

    return count;
}

/** How often `text` holds `part`. */
inline int countOf (const juce::String& text, const juce::String& part)
{
    int count = 0;

    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + part.length(), part))
        ++count;

    return count;
}

/** Threads and open files of the process. */
inline int threadCount (pid_t pid)
{
    return juce::File ("/proc/" + juce::String (pid) + "/task").getNumberOfChildFiles (juce::File::findDirectories);
}

inline int openFiles (pid_t pid)
{
    return juce::File ("/proc/" + juce::String (pid) + "/fd")
        .getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles);
}

/** The loudest sample of a second recorded from the test sink's monitor (what the Standalone
    plays there), in 16-bit steps; -1 when nothing could be recorded. */
inline int loudestHeard (const juce::File& folder)
{
    const auto recording = folder.getChildFile ("heard.wav");
    recording.deleteFile();
    // pw-record runs until it is ended: coreutils' timeout ends it after a second.
    outputOf ({ "pw-record", "--target", "test-sink", "-P", "{ stream.capture.sink = true }", "--rate", "48000",
                "--channels", "2", "--format", "s16", recording.getFullPathName() },
              1000);

    juce::MemoryBlock bytes;
    // A RIFF header of 44 bytes, then 16-bit samples.
    if (!recording.loadFileAsData (bytes) || bytes.getSize() < 44 + 4800 * 4)
        return -1;

    int loudest = 0;
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t at = 44; at + 2 <= bytes.getSize(); at += 2)
    {
        std::int16_t sample = 0;
        std::memcpy (&sample, data + at, 2);
        loudest = juce::jmax (loudest, std::abs ((int) sample));
    }

    return loudest;
}

/** Whether the test source's tone comes out of the test sink through the Standalone, input and
    output both playing (its settings unmute the input; the tone peaks near full scale). */
inline bool heard (const juce::File& folder)
{
    return loudestHeard (folder) > 3000;
}

/** The Standalone's streams at the PipeWire server of the test (a playback and a capture stream
    for each device open there). */
inline int standaloneStreams()
{
    return countOf (outputOf ({ "pw-cli", "ls", "Node" }, 5000).value_or (""),
                    "application.name = \"PipeWire ALSA [KSN PLX Brellix]\"");
}
} // namespace kestrune::test
