#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The two interface typefaces, regular and semibold, that every editor of the process shares.
    The look and feel makes them on first use; the last live processor to go releases them, so a
    plug-in that stays loaded without instances holds no typeface.

    Threads and locks: framework/THREADING.md. sharedTypefaceLock comes after the
    live-processor registry lock and takes nothing further.
*/
struct SharedTypefaces
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr semibold;
};

/** Guards the process-wide holder and its typefaces. */
juce::CriticalSection& sharedTypefaceLock() noexcept;

/** The process-wide holder, made (empty) when there is none. Hold sharedTypefaceLock while
    using it or the typefaces it holds. */
SharedTypefaces& getSharedTypefaces();

/** Whether a holder exists; under the lock. */
bool hasSharedTypefaces();

/** Drops the semibold typeface, then the regular one, and deletes the holder; the next
    getSharedTypefaces makes a new one. Under the lock. */
void releaseSharedTypefaces();
