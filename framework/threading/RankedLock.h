#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/**
    Locks that carry their rank in the lock order (framework/THREADING.md): a thread takes locks
    only in rising rank, and never two of one rank together.

    Each lock is declared with its rank and name, the one place either is written:

        kestrune::RankedCriticalSection dspLock{ 3, "dspLock" };
        const kestrune::RankedScopedLock dl (dspLock);

    Builds with KESTRUNE_CHECK_LOCK_ORDER (the test builds) keep, per thread, the ranked locks
    it holds and abort with both locks' names on stderr when a blocking enter would break the
    order; entering a lock the thread already holds is recursion and fine. A successful
    try-lock cannot deadlock, so it is only recorded. Other builds hold nothing but the lock:
    every call is the plain lock's, inline.
*/

#ifndef KESTRUNE_CHECK_LOCK_ORDER
#define KESTRUNE_CHECK_LOCK_ORDER 0
#endif

#if KESTRUNE_CHECK_LOCK_ORDER
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>
#endif

namespace kestrune
{
namespace lockorder
{
#if KESTRUNE_CHECK_LOCK_ORDER
/** The ranked locks this thread holds, in the order taken; a recursive hold is one entry. Fixed
    storage, so the check allocates nothing on the audio thread (in a plug-in that a host loads
    at run time, glibc makes a thread's thread-local block at its first touch, as it does for
    JUCE's own). */
struct HeldLocks
{
    struct Entry
    {
        const void* lock;
        const char* name;
        int rank;
        int depth;
    };

    static constexpr int capacity = 16;
    Entry entries[capacity];
    int count;
};

inline thread_local HeldLocks heldLocks{};

[[noreturn]] inline void fail (const char* what, const char* name, int rank, const HeldLocks::Entry* other) noexcept
{
    if (other != nullptr)
        std::fprintf (stderr, "Lock order: %s %s (rank %d) while holding %s (rank %d)\n", what, name, rank, other->name,
                      other->rank);
    else
        std::fprintf (stderr, "Lock order: %s %s (rank %d)\n", what, name, rank);

    void* frames[64];
    std::fflush (stderr);
    backtrace_symbols_fd (frames, backtrace (frames, 64), STDERR_FILENO);
    std::abort();
}

inline HeldLocks::Entry* findHeld (const void* lock) noexcept
{
    auto& held = heldLocks;

    for (int i = held.count; --i >= 0;)
        if (held.entries[i].lock == lock)
            return held.entries + i;

    return nullptr;
}

/** Before a blocking enter: a lock this thread holds already may be entered again; any other
    must rank above every lock held. */
inline void checkEnter (const void* lock, int rank, const char* name) noexcept
{
    if (findHeld (lock) != nullptr)
        return;

    const auto& held = heldLocks;

    for (int i = 0; i < held.count; ++i)
        if (held.entries[i].rank >= rank)
            fail ("taking", name, rank, held.entries + i);
}

inline void recordEntered (const void* lock, int rank, const char* name) noexcept
{
    if (auto* entry = findHeld (lock))
    {
        ++entry->depth;
        return;
    }

    auto& held = heldLocks;

    if (held.count == HeldLocks::capacity)
        fail ("too many locks held taking", name, rank, nullptr);

    held.entries[held.count++] = { lock, name, rank, 1 };
}

inline void recordExited (const void* lock, int rank, const char* name) noexcept
{
    auto* entry = findHeld (lock);

    if (entry == nullptr)
        fail ("releasing a lock not held:", name, rank, nullptr);

    if (--entry->depth > 0)
        return;

    auto& held = heldLocks;
    auto* const end = held.entries + held.count;

    for (auto* e = entry; e + 1 < end; ++e)
        *e = e[1];

    --held.count;
}
#endif
} // namespace lockorder

/**
    A lock with its rank: LockType is juce::CriticalSection, juce::SpinLock, or a reference to a
    lock owned elsewhere (JUCE's callback lock). Works with juce::GenericScopedLock,
    GenericScopedTryLock and GenericScopedUnlock like the lock it wraps.
*/
template <typename LockType>
class RankedLock
{
public:
    using ScopedLockType = juce::GenericScopedLock<RankedLock>;
    using ScopedTryLockType = juce::GenericScopedTryLock<RankedLock>;
    using ScopedUnlockType = juce::GenericScopedUnlock<RankedLock>;

    /** rank: the lock's rank in framework/THREADING.md; name: as the table writes it.
        lockArgs: the referenced lock, for a reference. */
    template <typename... LockArgs>
    RankedLock (int rank, const char* name, LockArgs&&... lockArgs) noexcept
        : lock (std::forward<LockArgs> (lockArgs)...)
#if KESTRUNE_CHECK_LOCK_ORDER
          ,
          rank (rank), name (name)
#endif
    {
        juce::ignoreUnused (rank, name);
    }

    void enter() const noexcept
    {
#if KESTRUNE_CHECK_LOCK_ORDER
        lockorder::checkEnter (&lock, rank, name);
        entering.fetch_add (1);
#endif
        lock.enter();
#if KESTRUNE_CHECK_LOCK_ORDER
        entering.fetch_sub (1);
        lockorder::recordEntered (&lock, rank, name);
#endif
    }

    bool tryEnter() const noexcept
    {
        if (!lock.tryEnter())
            return false;

#if KESTRUNE_CHECK_LOCK_ORDER
        lockorder::recordEntered (&lock, rank, name);
#endif
        return true;
    }

    void exit() const noexcept
    {
#if KESTRUNE_CHECK_LOCK_ORDER
        lockorder::recordExited (&lock, rank, name);
#endif
        lock.exit();
    }

#if KESTRUNE_CHECK_LOCK_ORDER
    /** Test builds: how many threads are in a blocking enter, waiting for the lock or about to.
        Lets a test wait until a thread is stuck on a lock it holds, instead of for a time. */
    int countEntering() const noexcept { return entering.load(); }
#endif

private:
    template <typename>
    friend class HeldLockMark;

    LockType lock;
#if KESTRUNE_CHECK_LOCK_ORDER
    int rank;
    const char* name;
    mutable std::atomic<int> entering{ 0 };
#endif
};

using RankedCriticalSection = RankedLock<juce::CriticalSection>;
using RankedSpinLock = RankedLock<juce::SpinLock>;
/** A rank for a lock owned elsewhere: JUCE's callback lock, where our code takes it. */
using RankedLockRef = RankedLock<const juce::CriticalSection&>;

using RankedScopedLock = RankedCriticalSection::ScopedLockType;
using RankedScopedTryLock = RankedCriticalSection::ScopedTryLockType;

/** A leaf lock: outside the order, since it takes nothing of ours while held and is never held
    while another of ours is taken. The plain lock under a name that says so; only the leaf
    locks framework/THREADING.md lists are declared with it, every other lock of ours is ranked
    (tests/framework/threading/LockDeclarationTest.cpp). */
using LeafCriticalSection = juce::CriticalSection;

/**
    For the order check: marks a ranked lock that someone else took for this thread as held
    for the mark's lifetime (JUCE's wrappers hold the callback lock around a block). Checked
    like a blocking enter. Nothing outside test builds.
*/
template <typename LockType>
class HeldLockMark
{
public:
    explicit HeldLockMark (const RankedLock<LockType>& heldLock) noexcept
#if KESTRUNE_CHECK_LOCK_ORDER
        : held (heldLock)
    {
        lockorder::checkEnter (&held.lock, held.rank, held.name);
        lockorder::recordEntered (&held.lock, held.rank, held.name);
    }

    ~HeldLockMark()
    {
        lockorder::recordExited (&held.lock, held.rank, held.name);
    }

private:
    const RankedLock<LockType>& held;
#else
    {
        juce::ignoreUnused (heldLock);
    }
#endif

    JUCE_DECLARE_NON_COPYABLE (HeldLockMark)
};
} // namespace kestrune
