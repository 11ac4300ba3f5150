/*
 * Counts heap allocations and contended mutex locks per thread by putting its own malloc family
 * and pthread_mutex_lock in front of glibc's. The hooks pass the work on to glibc and count an
 * event only while a watch is active on the calling thread and no hook is already counting there.
 * A watch remembers the counters at its start and reports differences, so watches can nest without
 * resetting anything. In address or thread sanitizer builds the hooks are left out and the counts
 * stay at zero.
 */
#include "support/AudioThreadWatch.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// These sanitizers intercept malloc and the mutex functions themselves, so the hooks must stay out
// of such builds. GCC announces them by macros, Clang through __has_feature, which sits in an #if
// of its own because other compilers could not parse it.
#define KESTRUNE_WATCH_AVAILABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTRUNE_WATCH_AVAILABLE 0
#endif
#endif

#ifndef KESTRUNE_WATCH_AVAILABLE
#define KESTRUNE_WATCH_AVAILABLE 1
#endif

#if KESTRUNE_WATCH_AVAILABLE
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#endif

namespace kestrune
{
namespace
{
/** Sizes the watch counts on their own: JUCE's VST3 wrapper makes one 8-byte allocation per
    process call, which the bundle tests tell apart from ours. */
constexpr std::size_t countedSizes[] = { 8, 16 };
// Limits only the stored call stacks; the counters go on beyond eight events.
constexpr int maxRecorded = 8;
constexpr int maxFrames = 24;

struct Recorded
{
    bool isLock;
    std::size_t size;
    void* frames[maxFrames];
    int numFrames;
};

// The depth of nested watches on this thread; events on other threads do not touch it.
thread_local int watching = 0;
// Breaks the recursion: an allocation or lock made while an event is being recorded passes
// straight through.
thread_local bool inHook = false;
/** When set, only events with a call-stack frame in the module loaded at this base count. */
thread_local const void* moduleBase = nullptr;
thread_local long allocationCount = 0;
thread_local long contendedCount = 0;
thread_local long sizedCount[2] = {};
thread_local Recorded recorded[maxRecorded];
thread_local int numRecorded = 0;
// Counts contended locks of all watched threads, whatever their module filter says, so another
// thread can follow it.
std::atomic<long> contendedInProcess{ 0 };

#if KESTRUNE_WATCH_AVAILABLE
const void* baseOf (const void* address) noexcept
{
    Dl_info info{};
    return dladdr (address, &info) != 0 ? info.dli_fbase : nullptr;
}

/** Whether the event on this thread counts; records the first few that do. Called with
    inHook set: backtrace() and dladdr() may allocate the first time they run. */
bool countEvent (bool isLock, std::size_t size) noexcept
{
    // The stack includes the hook's own frames, so the module filter is of use only for a module
    // other than the one these hooks are in. A caller more than 24 frames up is not seen.
    Recorded r;
    r.isLock = isLock;
    r.size = size;
    r.numFrames = backtrace (r.frames, maxFrames);

    if (moduleBase != nullptr)
    {
        bool inModule = false;

        for (int f = 0; f < r.numFrames && !inModule; ++f)
            inModule = baseOf (r.frames[f]) == moduleBase;

        if (!inModule)
            return false;
    }

    if (numRecorded < maxRecorded)
        recorded[numRecorded++] = r;

    return true;
}

// An 8-byte request raises both the total and its own counter, unless the module filter rejects
// it.
void noteAllocation (std::size_t size) noexcept
{
    if (watching <= 0 || inHook)
        return;

    inHook = true;

    if (countEvent (false, size))
    {
        ++allocationCount;

        for (int i = 0; i < 2; ++i)
            if (size == countedSizes[i])
                ++sizedCount[i];
    }

    inHook = false;
}
#endif
} // namespace
} // namespace kestrune

#if KESTRUNE_WATCH_AVAILABLE
// C linkage makes these definitions take the place of the library's. The __libc_ names lead to
// glibc's allocator directly, with no dlsym() lookup, which could itself allocate.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        kestrune::noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        kestrune::noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        kestrune::noteAllocation (size);
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        kestrune::noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        kestrune::noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        // The alignment must be a power of two and at least a pointer's size: 24 fails, as 24 & 23
        // is 16, while 16 passes. A refused call is not counted and leaves *out alone.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        kestrune::noteAllocation (size);
        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *out = p;
        return 0;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // No function-local static: its guard may lock a mutex itself.
        using Lock = int (*) (pthread_mutex_t*);
        static std::atomic<Lock> next{ nullptr };
        Lock realLock = next.load (std::memory_order_acquire);

        if (realLock == nullptr)
        {
            // RTLD_NEXT finds the definition behind this one; a plain lookup could find this
            // function again. Threads racing here store the same pointer.
            realLock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
            next.store (realLock, std::memory_order_release);
        }

        if (kestrune::watching > 0 && !kestrune::inHook)
        {
            // Trying first tells a free mutex from a held one. Any result but EBUSY is final, so
            // an uncontended lock returns here uncounted; EBUSY is counted and then waits in
            // realLock().
            const int tried = pthread_mutex_trylock (mutex);

            if (tried != EBUSY)
                return tried;

            kestrune::inHook = true;

            if (kestrune::countEvent (true, 0))
                ++kestrune::contendedCount;

            // Raised before the wait, so another thread can see that this one is about to block.
            kestrune::contendedInProcess.fetch_add (1, std::memory_order_release);
            kestrune::inHook = false;
        }

        return realLock (mutex);
    }
}
#endif

namespace kestrune::test
{
ScopedAudioThreadWatch::ScopedAudioThreadWatch (const void* addressInModule) noexcept
    : allocationStart (allocationCount), contendedStart (contendedCount), sizedStart{ sizedCount[0], sizedCount[1] },
      previousModule (moduleBase)
{
    // Only the outermost watch clears the stored stacks; a nested one adds to them.
    if (watching == 0)
        numRecorded = 0;

#if KESTRUNE_WATCH_AVAILABLE
    // Without an address, the filter of an enclosing watch stays in force.
    if (addressInModule != nullptr)
        moduleBase = baseOf (addressInModule);
#endif

    ++watching;
}

ScopedAudioThreadWatch::~ScopedAudioThreadWatch()
{
    // Runs on the thread that made the watch and in reverse order of nesting, since it restores
    // that thread's depth and filter.
    --watching;
    moduleBase = previousModule;
}

long ScopedAudioThreadWatch::allocations() const noexcept
{
    return allocationCount - allocationStart;
}

long ScopedAudioThreadWatch::allocationsOfSize (std::size_t size) const noexcept
{
    for (int i = 0; i < 2; ++i)
        if (size == countedSizes[i])
            return sizedCount[i] - sizedStart[i];

    // Sizes without a counter of their own, such as 32, give -1, which cannot be mistaken for no
    // allocations.
    return -1;
}

long ScopedAudioThreadWatch::contendedLocks() const noexcept
{
    return contendedCount - contendedStart;
}

std::string ScopedAudioThreadWatch::describe() const
{
    std::string text;

#if KESTRUNE_WATCH_AVAILABLE
    // Building the text allocates, and without the pause the report would count itself.
    const ScopedAudioThreadWatchPause pause;

    for (int i = 0; i < numRecorded; ++i)
    {
        const auto& r = recorded[i];
        text += r.isLock ? "contended lock" : "allocation of " + std::to_string (r.size) + " bytes";
        text += ":\n";

        for (int f = 0; f < r.numFrames; ++f)
        {
            Dl_info info{};
            char line[512];

            if (dladdr (r.frames[f], &info) != 0 && info.dli_fname != nullptr)
            {
                int status = -1;
                // Gives null for names that are not mangled C++, such as those of C functions; the
                // raw symbol is printed then. The result comes from malloc, hence the free()
                // below.
                char* demangled = info.dli_sname != nullptr
                                      ? abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status)
                                      : nullptr;
                std::snprintf (line, sizeof (line), "    %s+0x%lx %.300s\n", info.dli_fname,
                               (unsigned long) ((char*) r.frames[f] - (char*) info.dli_fbase),
                               demangled != nullptr        ? demangled
                               : info.dli_sname != nullptr ? info.dli_sname
                                                           : "");
                std::free (demangled);
            }
            else
                std::snprintf (line, sizeof (line), "    %p\n", r.frames[f]);

            text += line;
        }
    }
#endif

    return text;
}

long ScopedAudioThreadWatch::contendedLocksInProcess() noexcept
{
    // A total since the process started, so callers compare two readings.
    return contendedInProcess.load (std::memory_order_acquire);
}

bool ScopedAudioThreadWatch::isAvailable() noexcept
{
    return KESTRUNE_WATCH_AVAILABLE != 0;
}

ScopedAudioThreadWatchPause::ScopedAudioThreadWatchPause() noexcept : saved (watching)
{
    // Zero instead of one less, so that nested watches fall silent too: a depth of 2 becomes 0 and
    // is 2 again afterwards.
    watching = 0;
}

ScopedAudioThreadWatchPause::~ScopedAudioThreadWatchPause()
{
    watching = saved;
}
} // namespace kestrune::test
