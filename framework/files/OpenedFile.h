#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <sys/stat.h>

namespace kestrune
{
/**
    A file opened without ever blocking: a named pipe, a device or a socket in a file's place is
    never waited on, and what is checked (fstat on the descriptor) is what is read. Every file of
    ours that may not be what it says goes through here: settings files, local data packages, the
    lock file, the user's help file.

    What is not a regular file is refused, and told as what it is (a folder, a named pipe, ...);
    where a look at the path says so first, it is not even opened, so a device never sees an open.

    @code
    const auto opened = OpenedFile::forReading (file);
    juce::MemoryBlock bytes;
    if (opened.isRegular() && opened.readAll (bytes, limit) == OpenedFile::Read::done)
        use (bytes);
    else
        say (OpenedFile::describe (opened.getKind()));
    @endcode
*/
class OpenedFile
{
public:
    enum class Kind
    {
        missing,
        regular,
        folder,
        namedPipe,
        device,
        socket,
        symbolicLink, // only where links are not followed (forLocking)
        other,
        unknown // nothing could be examined (errno in getError)
    };

    /** To read, links followed. */
    static OpenedFile forReading (const juce::File& file);
    /** To hold a lock on: created (mode 0600) when missing, a link never followed. */
    static OpenedFile forLocking (const juce::File& file);

    OpenedFile (OpenedFile&& other) noexcept;
    OpenedFile& operator= (OpenedFile&& other) noexcept;
    ~OpenedFile();

    /** Opened, and a regular file. */
    bool isRegular() const noexcept { return fd >= 0 && kind == Kind::regular; }
    Kind getKind() const noexcept { return kind; }
    /** errno's value where the open (or the look at the path) failed, else 0. */
    int getError() const noexcept { return error; }
    /** The descriptor's status, or the path's where it was not opened; zero when neither was had. */
    const struct stat& getInfo() const noexcept { return info; }
    int getDescriptor() const noexcept { return fd; }
    /** Hands the descriptor to the caller, who closes it. */
    int release() noexcept;

    /** What a file of that mode is. */
    static Kind kindOf (mode_t mode) noexcept;

    /** What stands there, as the user is told it: "a folder", "a named pipe", ... */
    static juce::String describe (Kind kind);

    enum class Read
    {
        done,
        tooLarge, // longer than maxBytes (also when it grew beyond that while read)
        failed    // not a regular file, or a read failed (errno in the caller's errno)
    };

    /** The whole of a regular file into bytes, at most maxBytes. */
    Read readAll (juce::MemoryBlock& bytes, juce::int64 maxBytes) const;

    /** Streams on the open file, each with its own position (the zip reader opens one per
        entry); the source keeps a descriptor of its own, so it may outlive this object. Null
        unless isRegular. */
    std::unique_ptr<juce::InputSource> makeSource() const;

private:
    OpenedFile() = default;
    static OpenedFile open (const juce::File& file, int flags, bool followLinks);
    void examine();

    int fd = -1, error = 0;
    Kind kind = Kind::unknown;
    struct stat info
    {
    };

    JUCE_DECLARE_NON_COPYABLE (OpenedFile)
};
} // namespace kestrune
