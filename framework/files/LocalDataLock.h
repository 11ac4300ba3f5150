#pragma once

#include <juce_core/juce_core.h>

namespace kestrune
{
/** The advisory lock across processes that every read, change and write of the maker's shared
    files holds: flock on the lock file beside the maker's folder (DataFolder::lockFile), tried in
    short steps up to a bound, so a process that hangs while holding it cannot hang this one.
    Closing the file releases it. A thread that already holds the lock on the same file takes it
    again at no cost (an import's settings check, a save inside a bigger change).

    The lock file is opened without blocking and only as a regular file: a named pipe, a folder,
    a link or a device in its place is refused (isLockFileUnusable), so the wait stays bounded
    whatever stands there.

    The thread that takes it first (not again) puts right what an interrupted change of ours left
    (LocalDataRecovery) before it goes on.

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
    /** errno's value when the lock file could not be opened or is no regular file, else 0. */
    int getError() const noexcept { return error; }
    /** The lock file itself is at fault: it is there, and is no regular file or may not be
        opened (another user's). Else a failure lies with the folder (getError) or another holder. */
    bool isLockFileUnusable() const noexcept { return unusable; }

    /** What is wrong with the lock file at file, in one sentence for the user. */
    static juce::String describeUnusable (const juce::File& file);

private:
    int fd = -1, error = 0;
    bool held = false, counted = false; // counted: in this thread's depth of the held lock
    bool unusable = false;

    JUCE_DECLARE_NON_COPYABLE (LocalDataLock)
};
} // namespace kestrune
