#pragma once

#include "framework/params/PresetFileCache.h"
#include "framework/threading/RankedLock.h"

namespace kestrune
{
/**
    Once a second, on the message thread, hands each of its clients the product settings file
    as the process last read it: a host asks for the preset list while no editor is open, and off
    the message thread a processor answers from the list last taken here (no file is read on a
    host's audio thread). One timer for the whole process, however many instances it holds,
    running only while it has clients; a changed file is read once per tick for all of them
    (PresetFileCache), before any client is called.

    A client may come and go on any thread and never waits for a read: the watch's lock is held
    only to change or copy the list of clients, never while the file is read or a client is
    called. remove returns once no tick calls the client any more (at once on the thread of the
    tick that calls it). The timer object itself lives as long as the process, so a tick already
    on its way when the last client leaves finds nobody to call.

    Threads and locks: framework/THREADING.md.
*/
class PresetFileWatch
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        /** Message thread, holding none of our locks: file is the settings file's last read. */
        virtual void presetFileTick (const PresetFileCache::Read& file) = 0;
    };

    /** The time between two looks. */
    static constexpr int intervalMs = 1000;

    /** Any thread holding none of our locks; settingsPath is the file the client takes its
        presets from. A client added twice is called once. Without a message manager (a tool that
        never runs JUCE's loop) nothing ticks. */
    static void add (Client& client, const juce::String& settingsPath);
    /** Any thread holding none of our locks; after it returns, no tick calls client. */
    static void remove (Client& client);
    /** Guards the clients and the client being called; the processors also guard their VST3
        host's unit handler with it. Held only for a few stores and copies. */
    static kestrune::RankedCriticalSection& lock() noexcept;

    PresetFileWatch() = delete;
};
} // namespace kestrune
