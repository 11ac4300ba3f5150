#pragma once

#include <juce_core/juce_core.h>

namespace kestrune
{
/** An advisory lock across processes: flock on a file, tried in short steps up to a bound, so a
    process that hangs while holding it cannot hang this one. Closing the file releases it. */
class ImportLock
{
public:
    ImportLock (const juce::File& file, int waitMs);
    ~ImportLock();

    bool isHeld() const noexcept { return held; }
    /** errno's value when the lock file could not be opened, else 0. */
    int getError() const noexcept { return error; }

private:
    int fd = -1, error = 0;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (ImportLock)
};
} // namespace kestrune
