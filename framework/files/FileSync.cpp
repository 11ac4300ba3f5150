#include "framework/files/FileSync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrune
{
namespace FileSync
{
namespace
{
SyncFunction& syncForTests()
{
    static SyncFunction sync;
    return sync;
}

int sync (int fd, const juce::String& path)
{
    if (const auto& hook = syncForTests())
        return hook (fd, path);

    while (::fsync (fd) != 0)
        if (errno != EINTR)
            return errno;

    return 0;
}
} // namespace

int file (int fd, const juce::String& path)
{
    return sync (fd, path);
}

int folderOf (const juce::String& path)
{
    const auto folder = juce::File (path).getParentDirectory().getFullPathName();
    const int fd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return errno;

    auto error = sync (fd, folder);
    ::close (fd);

    // Some file systems (and some network ones) cannot sync a folder, and say so.
    return error == EINVAL || error == ENOTSUP ? 0 : error;
}

void setSyncFunctionForTests (SyncFunction sync)
{
    syncForTests() = std::move (sync);
}
} // namespace FileSync
} // namespace kestrune
