#include "framework/files/WholeFileOutput.h"

#include "framework/files/FileAttributes.h"
#include "framework/files/FileSync.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
constexpr size_t bufferSize = 16384;

/** A new file beside destination, named after it, that nothing else uses; -errno when none can
    be made. Created with the mode a new file gets (the umask's), or given destination's own. */
int createBeside (const juce::File& destination, juce::File& temporary)
{
    struct stat existing
    {
    };
    const bool replaces = ::stat (destination.getFullPathName().toRawUTF8(), &existing) == 0;
    juce::Random random;
    int fd = -EEXIST;

    for (int attempt = 0; attempt < 100 && fd == -EEXIST; ++attempt)
    {
        temporary = destination.getSiblingFile ("." + destination.getFileName() + "." +
                                                juce::String::toHexString (random.nextInt64()) + ".part");
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     replaces ? 0600 : 0666);
        if (fd < 0)
            fd = -errno;
    }

    // From the start: a private file's new contents are never readable by others, and the
    // replaced file's owner, ACL and attributes go on.
    if (fd >= 0 && replaces)
        FileAttributes::copyTo (fd, destination.getFullPathName().toRawUTF8(), existing);

    return fd;
}
} // namespace

juce::File WholeFileOutput::destinationOf (const juce::File& target)
{
    const auto path = target.getFullPathName();
    struct stat info
    {
    };

    if (::lstat (path.toRawUTF8(), &info) != 0 || !S_ISLNK (info.st_mode))
        return target;

    // A link whose target is missing is replaced, as a missing file is made.
    char resolved[PATH_MAX];
    return ::realpath (path.toRawUTF8(), resolved) != nullptr ? juce::File (juce::String::fromUTF8 (resolved)) : target;
}

WholeFileOutput::WholeFileOutput (const juce::File& target, WriteFunction writeFunction)
    : destination (destinationOf (target)), writeBytes (std::move (writeFunction)), buffer (bufferSize)
{
    if (writeBytes == nullptr)
        writeBytes = [] (int descriptor, const void* data, size_t size) { return ::write (descriptor, data, size); };

    struct stat info
    {
    };
    const auto path = destination.getFullPathName().toRawUTF8();

    if (::stat (path, &info) == 0)
    {
        // Never in place of what is not a file; and a rename would replace even a file the user
        // may not write: respect its permissions.
        if (!S_ISREG (info.st_mode))
        {
            fail (S_ISDIR (info.st_mode) ? EISDIR : EINVAL);
            return;
        }

        if (FileAttributes::isReadOnly (path, info))
        {
            fail (EACCES);
            return;
        }
    }

    fd = createBeside (destination, temporary);

    if (fd < 0)
    {
        fail (-fd);
        fd = -1;
        temporary = juce::File();
    }
}

WholeFileOutput::~WholeFileOutput()
{
    if (fd >= 0)
        ::close (fd);

    if (!committed && temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

void WholeFileOutput::fail (int errorNumber) noexcept
{
    if (error == 0)
        error = errorNumber != 0 ? errorNumber : EIO;
}

bool WholeFileOutput::writeBuffered()
{
    for (size_t done = 0; error == 0 && done < buffered;)
    {
        const auto n = writeBytes (fd, buffer + done, buffered - done);

        if (n > 0)
            done += (size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            fail (n < 0 ? errno : ENOSPC); // a file that takes no more bytes: the disk is full
    }

    buffered = 0;
    return error == 0;
}

bool WholeFileOutput::write (const void* data, size_t numBytes)
{
    if (fd < 0 || error != 0)
        return false;

    for (auto* bytes = static_cast<const char*> (data); numBytes > 0;)
    {
        const auto n = juce::jmin (numBytes, bufferSize - buffered);
        std::memcpy (buffer + buffered, bytes, n);
        buffered += n;
        bytes += n;
        numBytes -= n;
        position += (juce::int64) n;

        if (buffered == bufferSize && !writeBuffered())
            return false;
    }

    return true;
}

void WholeFileOutput::flush()
{
    if (fd >= 0)
        writeBuffered();
}

bool WholeFileOutput::finish()
{
    if (fd < 0)
        return false;

    writeBuffered();

    // Some file systems report a full disk only when the file is synced or closed.
    if (error == 0)
        if (const auto synced = FileSync::file (fd, temporary.getFullPathName()); synced != 0)
            fail (synced);

    if (::close (fd) != 0)
        fail (errno);

    fd = -1;
    return error == 0;
}

juce::File WholeFileOutput::handOver()
{
    if (fd >= 0 || error != 0 || temporary == juce::File())
        return {};

    committed = true;
    return temporary;
}

bool WholeFileOutput::commit()
{
    if (fd >= 0 || error != 0 || temporary == juce::File())
        return false;

    if (std::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
    {
        fail (errno);
        return false;
    }

    committed = true;

    // The rename lasts through a crash only once the folder is synced.
    if (const auto synced = FileSync::folderOf (destination.getFullPathName()); synced != 0)
    {
        fail (synced);
        return false;
    }

    return true;
}
} // namespace kestrune
