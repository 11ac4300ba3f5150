#include "framework/files/LocalDataLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
// The lock file this thread holds, and how many scopes hold it.
thread_local std::string heldPath;
thread_local int heldDepth = 0;
} // namespace

LocalDataLock::LocalDataLock (const juce::File& file, int waitMs)
{
    const auto path = file.getFullPathName().toStdString();

    if (heldDepth > 0 && heldPath == path)
    {
        ++heldDepth;
        held = counted = true;
        return;
    }

    fd = ::open (path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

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

            if (heldDepth == 0)
            {
                heldPath = path;
                heldDepth = 1;
                counted = true;
            }

            return;
        }

        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            error = errno;
            return;
        }

        if ((juce::int32) (deadline - juce::Time::getMillisecondCounter()) <= 0)
            return;

        juce::Thread::sleep (5);
    }
}

LocalDataLock::~LocalDataLock()
{
    if (counted && --heldDepth == 0)
        heldPath.clear();

    if (fd >= 0)
        ::close (fd);
}
} // namespace kestrune
