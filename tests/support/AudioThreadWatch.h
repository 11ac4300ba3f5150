#pragma once

#include <cstddef>
#include <string>

namespace kestrune::test
{
/**
    Counts what the current thread does that a real-time thread must not: heap allocations
    (every malloc, calloc, realloc and aligned allocation, so operator new too) and mutex
    acquisitions that have to wait. A binary that links this replaces malloc and
    pthread_mutex_lock for the whole process (a plug-in loaded into it included); the
    replacements count only on a thread inside a ScopedAudioThreadWatch.

    A wait is counted honestly rather than guessed: on a watched thread pthread_mutex_lock
    first tries the mutex; only when the try fails because another thread holds it is a wait
    counted, and then the thread blocks as usual. A recursive re-entry by the owner succeeds
    at the try and is no wait. JUCE's CriticalSection and std::mutex both lock through
    pthread_mutex_lock; spin locks and try-locks never wait and are not counted.

    Not available under a sanitizer, whose own allocator and lock interceptors these would
    fight: isAvailable() says so and the tests skip.
*/
class ScopedAudioThreadWatch
{
public:
    /** With an address inside a loaded module (a plug-in's entry point), only what happens
        with a frame of that module on the call stack counts: the plug-in's events, not its
        host's. */
    explicit ScopedAudioThreadWatch (const void* addressInModule = nullptr) noexcept;
    ~ScopedAudioThreadWatch();

    ScopedAudioThreadWatch (const ScopedAudioThreadWatch&) = delete;
    ScopedAudioThreadWatch& operator= (const ScopedAudioThreadWatch&) = delete;

    /** Allocations on this thread since the watch began, and how many of them had exactly
        the given size. */
    long allocations() const noexcept;
    long allocationsOfSize (std::size_t size) const noexcept;
    /** Mutex acquisitions on this thread since the watch began that had to wait. */
    long contendedLocks() const noexcept;

    /** The first few events with their call stacks (addresses within their modules). */
    std::string describe() const;

    static bool isAvailable() noexcept;
    /** Waits counted on every watched thread so far: another thread can see it rise. */
    static long contendedLocksInProcess() noexcept;

private:
    long allocationStart, contendedStart;
    long sizedStart[2];
    const void* previousModule;
};

/** Pauses the counting of the enclosing watch on this thread, for what the test itself does
    (filling buffers, choosing values) between the calls it watches. */
class ScopedAudioThreadWatchPause
{
public:
    ScopedAudioThreadWatchPause() noexcept;
    ~ScopedAudioThreadWatchPause();

    ScopedAudioThreadWatchPause (const ScopedAudioThreadWatchPause&) = delete;
    ScopedAudioThreadWatchPause& operator= (const ScopedAudioThreadWatchPause&) = delete;

private:
    int saved;
};
} // namespace kestrune::test
