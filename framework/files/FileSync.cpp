#include "framework/files/FileSync.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

int makeFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    struct stat info
    {
    };

    if (::stat (path.toRawUTF8(), &info) == 0)
        return S_ISDIR (info.st_mode) ? 0 : ENOTDIR;

    if (errno != ENOENT)
        return errno;

    if (folder.getParentDirectory() == folder)
        return ENOENT;

    if (const auto failed = makeFolder (folder.getParentDirectory()); failed != 0)
        return failed;

    if (::mkdir (path.toRawUTF8(), 0777) != 0)
    {
        if (errno != EEXIST)
            return errno;

        // Another process made it meanwhile: synced all the same, that one may be an older version.
        if (::stat (path.toRawUTF8(), &info) != 0 || !S_ISDIR (info.st_mode))
            return EEXIST;
    }

    return folderOf (path);
}

void setSyncFunctionForTests (SyncFunction sync)
{
    syncForTests() = std::move (sync);
}
} // namespace FileSync
} // namespace kestrune
