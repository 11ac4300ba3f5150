#include "framework/files/LocalDataLock.h"

#include "framework/files/LocalDataRecovery.h"
#include "framework/files/OpenedFile.h"

#include <cerrno>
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

    auto opened = OpenedFile::forLocking (file);

    if (!opened.isRegular())
    {
        const auto kind = opened.getKind();
        error = opened.getError() != 0 ? opened.getError() : EINVAL;
        // A lock file that is there but cannot serve (no file, or one the user may not open), not a
        // folder that takes no new file nor a process out of descriptors.
        unusable = kind == OpenedFile::Kind::regular
                       ? error == EACCES || error == EPERM
                       : kind != OpenedFile::Kind::missing && kind != OpenedFile::Kind::unknown;
        return;
    }

    fd = opened.release();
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
                // Nothing of ours is half done while the lock is held: what is, was left by a
                // process that ended in the middle, and is put right before anything else.
                LocalDataRecovery (file.getParentDirectory()).run();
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

juce::String LocalDataLock::describeUnusable (const juce::File& file)
{
    const auto name = "The lock file \"" + file.getFullPathName() + "\"";
    struct stat info
    {
    };

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return name + " cannot be made.";

    if (!S_ISREG (info.st_mode))
    {
        return name + " is " + OpenedFile::describe (OpenedFile::kindOf (info.st_mode)) +
               ", not a file: please remove it.";
    }

    if (info.st_uid != ::geteuid())
        return name + " belongs to another user, and you may not open it: please remove it.";

    return name + " cannot be opened.";
}
} // namespace kestrune
