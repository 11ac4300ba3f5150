#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>

namespace kestrune::test
{
/** Where the calling thread's time went, in seconds since some moment: wall time, time on a core
    and time waiting for one. */
struct ThreadTimes
{
    double wall = 0.0, running = 0.0, waitingForACore = 0.0;

    /** Of the wall time between then and this: what was neither running nor waiting for a core
        (asleep, waiting for a lock, another thread, the disk or a server). */
    double blockedSince (const ThreadTimes& then) const noexcept
    {
        return (wall - then.wall) - (running - then.running) - (waitingForACore - then.waitingForACore);
    }

    /** The calling thread's times now. */
    static ThreadTimes now()
    {
        ThreadTimes t;
        t.wall = std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();

        // Nanoseconds on a core, waiting for one, and time slices; absent without the scheduler's
        // statistics, where the thread's CPU time stands in and waits for a core count as blocked.
        unsigned long long running = 0, waiting = 0;

        if (auto* f = std::fopen ("/proc/thread-self/schedstat", "r"))
        {
            const bool read = std::fscanf (f, "%llu %llu", &running, &waiting) == 2;
            std::fclose (f);

            if (read)
            {
                t.running = (double) running * 1.0e-9;
                t.waitingForACore = (double) waiting * 1.0e-9;
                return t;
            }
        }

        timespec cpu{};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu);
        t.running = (double) cpu.tv_sec + (double) cpu.tv_nsec * 1.0e-9;
        return t;
    }
};

/** How long the calling thread spent in work neither running nor waiting for a core: asleep,
    waiting for a lock, another thread or the disk. A loaded machine makes work slower but adds
    nothing here (the kernel's count of the time the thread waited for a core comes off), so a
    bound on it says that the work never waits, whatever else runs. */
inline double blockedSecondsOf (const std::function<void()>& work)
{
    const auto before = ThreadTimes::now();
    work();
    return ThreadTimes::now().blockedSince (before);
}
} // namespace kestrune::test
