#pragma once

#include "framework/threading/RankedLock.h"

#include <juce_graphics/juce_graphics.h>

namespace kestrune
{
/**
    The two interface typefaces, regular and semi-bold, that every editor of the process shares.
    They are parsed from the embedded Open Sans files on first use; the last live processor to
    go releases them (KestruneAudioProcessor's destructor), so a plug-in that stays loaded
    without instances holds no typeface. Fonts handed out earlier keep their own references,
    so a release never invalidates a font still in use.

    Threads and locks: framework/THREADING.md. sharedTypefaceLock comes after the
    live-processor registry lock; nothing takes another lock while holding it.
*/
struct SharedTypefaces
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr semiBold;
};

/** Recursive, priority-inheriting; guards the creation, the release and the holder's pointer. */
kestrune::RankedCriticalSection& sharedTypefaceLock() noexcept;

/** The current record, created (both faces parsed, semi-bold first) when there is none.
    Any thread; after the first call it costs one unlocked atomic read. */
SharedTypefaces& getSharedTypefaces();

/** A font on the shared regular face, at the given height (clamped to 0.1..10000 by JUCE). */
juce::Font getRegularFont (float height);

/** A font on the shared semi-bold face, at the given height (clamped to 0.1..10000 by JUCE). */
juce::Font getSemiBoldFont (float height);

/** Whether a record exists. */
bool hasSharedTypefaces() noexcept;

/** How many records have been created in this process; lets tests see that racing first calls
    parse the fonts once. */
int sharedTypefacesCreationCount() noexcept;

/** Under the lock: takes the record, drops the semi-bold face, then the regular one, and deletes
    it; the next getSharedTypefaces creates a fresh record. Called by the last live processor. */
void releaseSharedTypefaces();
} // namespace kestrune
