/*
 * Opens or creates the lock file, then retries a non-blocking flock every 5 ms until it is held,
 * fails or time runs out. A timeout leaves held false and error 0.
 */
#include "framework/overlays/ImportLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrune
{
ImportLock::ImportLock (const juce::File& file, int waitMs)
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
    {
        error = errno;
        return;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMs);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            held = true;
            return;
        }

        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            error = errno;
            return;
        }

        // The signed difference stays right when the millisecond counter wraps; waitMs 0 still
        // gets one attempt.
        if ((juce::int32) (deadline - juce::Time::getMillisecondCounter()) <= 0)
            return;

        juce::Thread::sleep (5);
    }
}

ImportLock::~ImportLock()
{
    if (fd >= 0)
        ::close (fd);
}
} // namespace kestrune
