/*
 * Holds one set of typefaces for the process, made on first request and dropped on release.
 * holder() takes no lock itself; the functions that use it do.
 */
#include "framework/processor/SharedTypefaces.h"

#include <memory>

namespace
{
// Guarded by sharedTypefaceLock.
std::unique_ptr<SharedTypefaces>& holder()
{
    static std::unique_ptr<SharedTypefaces> typefaces;
    return typefaces;
}
} // namespace

juce::CriticalSection& sharedTypefaceLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

SharedTypefaces& getSharedTypefaces()
{
    // JUCE's critical section is re-entrant, so a caller may already hold it.
    const juce::ScopedLock sl (sharedTypefaceLock());

    if (holder() == nullptr)
        holder() = std::make_unique<SharedTypefaces>();

    return *holder();
}

bool hasSharedTypefaces()
{
    const juce::ScopedLock sl (sharedTypefaceLock());
    return holder() != nullptr;
}

void releaseSharedTypefaces()
{
    const juce::ScopedLock sl (sharedTypefaceLock());
    // Declared after the lock, so the holder is deleted before the lock is let go.
    const std::unique_ptr<SharedTypefaces> released (holder().release());

    if (released == nullptr)
        return;

    released->semibold = nullptr;
    released->regular = nullptr;
}
