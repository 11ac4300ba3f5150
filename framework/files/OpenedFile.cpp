/*
 * Opens a path, records what kind of thing it leads to, and keeps a descriptor only when that is a
 * regular file. Both entry points run through open(), which looks at the path first, opens it,
 * then lets examine() settle the kind from the descriptor itself. Reading goes by position through
 * readAll() or through the sources from makeSource(), so neither depends on or moves the
 * descriptor's shared file offset. The object owns its descriptor until it is moved from, released
 * or destroyed.
 */
#include "framework/files/OpenedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kestrune
{
OpenedFile::Kind OpenedFile::kindOf (mode_t mode) noexcept
{
    if (S_ISREG (mode))
        return OpenedFile::Kind::regular;
    if (S_ISDIR (mode))
        return OpenedFile::Kind::folder;
    if (S_ISFIFO (mode))
        return OpenedFile::Kind::namedPipe;
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return OpenedFile::Kind::device;
    if (S_ISSOCK (mode))
        return OpenedFile::Kind::socket;
    // Only a mode from lstat can show a link; stat reports what the link leads to.
    if (S_ISLNK (mode))
        return OpenedFile::Kind::symbolicLink;
    return OpenedFile::Kind::other;
}

namespace
{
int duplicate (int fd) noexcept
{
    // The duplicate shares the original's file offset but is closed separately, and it is not
    // inherited by a program started with exec. Gives -1 for a negative descriptor or when fcntl
    // fails.
    return fd >= 0 ? ::fcntl (fd, F_DUPFD_CLOEXEC, 0) : -1;
}

/** Reads an open regular file by position (pread), so several streams on one file never move
    each other; as long as the file was when the stream was made. */
class DescriptorStream : public juce::InputStream
{
public:
    // Takes ownership of the descriptor and closes it in the destructor. If fstat fails the length
    // is 0, so the stream is exhausted from the start.
    explicit DescriptorStream (int descriptor) : fd (descriptor)
    {
        struct stat info
        {
        };
        length = fd >= 0 && ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
    }

    ~DescriptorStream() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // A position outside the file is clamped, not refused: with length 100, asking for 150
        // gives 100 and the result is still true.
        position = juce::jlimit ((juce::int64) 0, length, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        auto* out = static_cast<char*> (destination);
        int done = 0;

        while (done < maxBytes && position < length)
        {
            // Never asks past the recorded length: with length 1000, position 950 and maxBytes
            // 100, it wants 50.
            const auto wanted = (size_t) juce::jmin ((juce::int64) (maxBytes - done), length - position);
            const auto got = ::pread (fd, out + done, wanted, (off_t) position);

            if (got < 0 && errno == EINTR)
                continue;

            // An error, or a file that has become shorter, ends the loop; the caller gets the
            // count read so far.
            if (got <= 0)
                break;

            done += (int) got;
            position += got;
        }

        return done;
    }

private:
    int fd;
    juce::int64 length = 0, position = 0;
};

class DescriptorSource : public juce::InputSource
{
public:
    explicit DescriptorSource (int descriptor) : fd (descriptor) {}

    ~DescriptorSource() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    juce::InputStream* createInputStream() override
    {
        // Each stream gets a duplicate of its own, so it stays usable after this source is
        // destroyed.
        const int own = duplicate (fd);
        return own >= 0 ? new DescriptorStream (own) : nullptr;
    }

    juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
    juce::int64 hashCode() const override { return fd; }

private:
    int fd;
};
} // namespace

OpenedFile OpenedFile::forReading (const juce::File& file)
{
    return open (file, O_RDONLY, true);
}

OpenedFile OpenedFile::forLocking (const juce::File& file)
{
    // Creates the file when it is absent, and does not follow a link in the last part of the path.
    return open (file, O_RDONLY | O_CREAT, false);
}

OpenedFile OpenedFile::open (const juce::File& file, int flags, bool followLinks)
{
    OpenedFile opened;
    const auto path = file.getFullPathName();

    if (path.isEmpty())
    {
        opened.kind = Kind::missing;
        return opened;
    }

    const auto* raw = path.toRawUTF8();

    // What the path shows is not opened at all unless it is a regular file.
    if ((followLinks ? ::stat (raw, &opened.info) : ::lstat (raw, &opened.info)) == 0)
    {
        opened.kind = kindOf (opened.info.st_mode);

        if (opened.kind != Kind::regular)
            return opened;
    }
    else if ((errno == ENOENT || errno == ENOTDIR) && (flags & O_CREAT) == 0)
    {
        opened.kind = Kind::missing;
        return opened;
    }

    // Also reached when the first look failed for another reason, or when the file is absent and
    // O_CREAT is set. O_NONBLOCK keeps the open from hanging if a named pipe has taken the file's
    // place since that look. The mode 0600 counts only when the file is created.
    opened.fd = ::open (raw, flags | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW), 0600);

    if (opened.fd < 0)
    {
        // Saved at once, because the stat or lstat below may overwrite errno.
        opened.error = errno;

        if (opened.error == ENOENT || opened.error == ENOTDIR)
            opened.kind = Kind::missing;
        else if ((followLinks ? ::stat (raw, &opened.info) : ::lstat (raw, &opened.info)) == 0)
            opened.kind = kindOf (opened.info.st_mode); // a regular file the user may not open, a link
        else
            opened.kind = Kind::unknown;

        return opened;
    }

    opened.examine();
    return opened;
}

void OpenedFile::examine()
{
    // Whatever the path showed before, the descriptor is what is read: it decides.
    if (::fstat (fd, &info) != 0)
    {
        error = errno;
        kind = Kind::unknown;
    }
    else
    {
        kind = kindOf (info.st_mode);
    }

    // Keeps the rule that an open descriptor here means a regular file; setting fd to -1 stops the
    // destructor closing it twice.
    if (kind != Kind::regular)
        ::close (std::exchange (fd, -1));
}

OpenedFile::OpenedFile (OpenedFile&& other) noexcept
    : fd (std::exchange (other.fd, -1)), error (other.error), kind (other.kind), info (other.info)
{
}

OpenedFile& OpenedFile::operator= (OpenedFile&& other) noexcept
{
    // Without this check, assigning an object to itself would close the descriptor it is meant to
    // keep.
    if (this != &other)
    {
        if (fd >= 0)
            ::close (fd);

        fd = std::exchange (other.fd, -1);
        error = other.error;
        kind = other.kind;
        info = other.info;
    }

    return *this;
}

int OpenedFile::release() noexcept
{
    // The caller must close the returned descriptor; the destructor then finds -1 and does
    // nothing.
    return std::exchange (fd, -1);
}

OpenedFile::~OpenedFile()
{
    if (fd >= 0)
        ::close (fd);
}

juce::String OpenedFile::describe (Kind kind)
{
    switch (kind)
    {
        case Kind::missing:
            return "missing";
        case Kind::regular:
            return "a file";
        case Kind::folder:
            return "a folder";
        case Kind::namedPipe:
            return "a named pipe";
        case Kind::device:
            return "a device";
        case Kind::socket:
            return "a socket";
        case Kind::symbolicLink:
            return "a symbolic link";
        case Kind::other:
            return "not a regular file";
        case Kind::unknown:
            break;
    }

    return "unreadable";
}

OpenedFile::Read OpenedFile::readAll (juce::MemoryBlock& bytes, juce::int64 maxBytes) const
{
    if (!isRegular())
        return Read::failed;

    // Uses the size recorded at opening to turn down a large file before any memory is reserved.
    if ((juce::int64) info.st_size > maxBytes)
        return Read::tooLarge;

    constexpr size_t chunk = 65536;
    size_t total = 0;

    for (;;)
    {
        // Room for a full chunk is made before each read. A file of 100000 bytes takes reads of
        // 65536 and 34464, then one of 0 that ends the loop.
        bytes.ensureSize (total + chunk);
        const auto got = ::pread (fd, static_cast<char*> (bytes.getData()) + total, chunk, (off_t) total);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return Read::failed;

        if (got == 0)
            break;

        total += (size_t) got;

        // Grown since fstat.
        if (total > (size_t) maxBytes)
            return Read::tooLarge;
    }

    // Cuts off the spare room of the last chunk. The earlier returns skip this, so after a failure
    // the block's size and content mean nothing.
    bytes.setSize (total);
    return Read::done;
}

std::unique_ptr<juce::InputSource> OpenedFile::makeSource() const
{
    // The source owns a duplicate, so it can outlive this object. Null when this is no regular
    // file or the duplication fails.
    const int own = isRegular() ? duplicate (fd) : -1;
    return own >= 0 ? std::make_unique<DescriptorSource> (own) : nullptr;
}
} // namespace kestrune
