#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <sys/types.h>

namespace kestrune
{
/**
    A file written whole: the bytes go to a new temporary file beside the destination, which
    takes the destination's place by a rename only on commit(), with the replaced file's mode.
    A write is done only when every byte is written (a short write on a nearly full disk is a
    failure, not a success as with juce::FileOutputStream); finish() writes what is buffered,
    syncs and closes, so the file can be read back before it replaces anything. Destroyed
    without a commit, it leaves nothing behind.

    The destination is the target, or, when the target is a symbolic link to an existing file,
    that file: the link stays a link. An existing destination is replaced only when the user may
    write it.

        WholeFileOutput out (target);
        out << text;
        if (out.finish() && readsBackWell (out.getTemporaryFile()) && out.commit()) ...
*/
class WholeFileOutput : public juce::OutputStream
{
public:
    /** What writes to the descriptor, as ::write does; tests play a full disk with it. */
    using WriteFunction = std::function<ssize_t (int fd, const void* data, size_t size)>;

    explicit WholeFileOutput (const juce::File& target, WriteFunction writeFunction = {});
    ~WholeFileOutput() override;

    /** The file a write to target replaces: target, or the existing file its link leads to. */
    static juce::File destinationOf (const juce::File& target);

    bool openedOk() const noexcept { return fd >= 0; }
    /** errno's value of the first failure (ENOSPC for a write that wrote nothing; EISDIR for a
        destination that is a folder, EINVAL for one that is no regular file), else 0. */
    int getError() const noexcept { return error; }
    const juce::File& getDestination() const noexcept { return destination; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    /** Writes what is buffered, syncs the file to the disk and closes it; false when any byte
        did not get there. */
    bool finish();
    /** After finish(): the temporary file takes the destination's place, and the folder is
        synced so that the rename lasts; false when either failed (getError says why). */
    bool commit();
    /** After finish(), in place of commit(): the temporary file, which the caller puts in place
        itself (FileReplacement) and which is no longer removed here; none when finish() failed. */
    juce::File handOver();

    bool write (const void* data, size_t numBytes) override;
    void flush() override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

private:
    bool writeBuffered();
    void fail (int errorNumber) noexcept;

    juce::File destination, temporary;
    WriteFunction writeBytes;
    juce::HeapBlock<char> buffer;
    size_t buffered = 0;
    juce::int64 position = 0;
    int fd = -1, error = 0;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (WholeFileOutput)
};
} // namespace kestrune
