#pragma once

#include "framework/threading/RankedLock.h"

namespace kestrune
{
/**
    Once a second, on the message thread, asks each of its clients to look at the product
    settings file: a host asks for the preset list while no editor is open, and off the message
    thread a processor answers from the list last read here (no file is read on a host's audio
    thread). One timer for the whole process, however many instances it holds, running only
    while it has clients.

    A client may come and go on any thread: remove returns once no tick calls it any more. The
    timer object itself lives as long as the process, so a tick already on its way when the
    last client leaves finds nobody to call.

    Threads and locks: framework/THREADING.md (the watch lock ranks before every other lock:
    a tick holds it while its clients read the file and tell their hosts).
*/
class PresetFileWatch
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        /** Message thread, under the watch lock. */
        virtual void presetFileTick() = 0;
    };

    /** The time between two looks. */
    static constexpr int intervalMs = 1000;

    /** Any thread holding none of our locks; a client added twice is called once. Without a
        message manager (a tool that never runs JUCE's loop) nothing ticks. */
    static void add (Client& client);
    /** Any thread holding none of our locks; after it returns, no tick calls client. */
    static void remove (Client& client);
    /** Held by every tick: what a client's tick uses stays as it is while it is held. */
    static kestrune::RankedCriticalSection& lock() noexcept;

    PresetFileWatch() = delete;
};
} // namespace kestrune
