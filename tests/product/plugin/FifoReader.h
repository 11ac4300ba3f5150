#pragma once

#include "StandaloneAlsaConfig.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::test
{
/** Makes `fifo` and routes ALSA's "default" device in `home` into it through ALSA's file
    plug-in: a device that waits in every write until someone reads the FIFO, with no sound
    server and no sound card. */
inline bool routeDefaultToFifo (const juce::File& home, const juce::File& fifo)
{
    return ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0 &&
           writeAsoundrc (home, "pcm.!default { type file slave.pcm \"null\" file \"" + fifo.getFullPathName() +
                                    "\" format \"raw\" }\n");
}

/** Reads a FIFO from another thread, a little slower than a device's rate, as long as it lives:
    the reader that ALSA's file plug-in waits for, so that a device routed there plays (paced by
    the reads; with nobody reading it hangs). Holding it open, it keeps the writer's next open
    from waiting too. */
class FifoReader
{
public:
    explicit FifoReader (const juce::File& fifo)
        : fd (::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        if (fd >= 0)
            thread = std::thread ([this] { run(); });
    }

    ~FifoReader()
    {
        reading = false;
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            ::close (fd);
    }

    FifoReader (const FifoReader&) = delete;
    FifoReader& operator= (const FifoReader&) = delete;

    bool isOpen() const noexcept { return fd >= 0; }
    std::uint64_t bytesRead() const noexcept { return bytes.load(); }

private:
    void run()
    {
        pthread_setname_np (pthread_self(), "FIFO reader");
        char buffer[4096];

        // About 100 kB a second: below any device's rate, so it never looks faster than its rate.
        while (reading)
        {
            if (const auto got = ::read (fd, buffer, sizeof (buffer)); got > 0)
                bytes += (std::uint64_t) got;

            std::this_thread::sleep_for (std::chrono::milliseconds (40));
        }
    }

    const int fd;
    std::atomic<bool> reading{ true };
    std::atomic<std::uint64_t> bytes{ 0 };
    std::thread thread;
};
} // namespace kestrune::test
