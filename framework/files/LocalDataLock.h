#pragma once

#include <juce_core/juce_core.h>

namespace kestrune
{
/** The advisory lock across processes that every read, change and write of the maker's shared
    files holds: flock on the lock file beside the maker's folder (DataFolder::lockFile), tried in
    short steps up to a bound, so a process that hangs while holding it cannot hang this one.
    Closing the file releases it. A thread that already holds the lock on the same file takes it
    again at no cost (an import's settings check, a save inside a bigger change).

    Order: taken last, after the in-process locks (presetFileLock), and never on the audio thread. */
class LocalDataLock
{
public:
    /** How long a change waits for another process's change (an import of a large package
        included) before it gives up and says so. */
    static constexpr int defaultWaitMs = 5000;

    explicit LocalDataLock (const juce::File& file, int waitMs = defaultWaitMs);
    ~LocalDataLock();

    bool isHeld() const noexcept { return held; }
    /** errno's value when the lock file could not be opened, else 0. */
    int getError() const noexcept { return error; }

private:
    int fd = -1, error = 0;
    bool held = false, counted = false; // counted: in this thread's depth of the held lock

    JUCE_DECLARE_NON_COPYABLE (LocalDataLock)
};
} // namespace kestrune
