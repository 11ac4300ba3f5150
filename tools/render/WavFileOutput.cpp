#include "tools/render/WavFileOutput.h"

#include "framework/text/AsciiCase.h"
#include "tools/render/InterruptCleanup.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
juce::Result cannotWrite (const juce::File& file, const juce::String& why)
{
    return juce::Result::fail ("cannot write '" + file.getFullPathName() + "': " + why);
}

juce::String errnoText (int error)
{
    return juce::String (std::strerror (error));
}

juce::uint32 readLittleEndian32 (const juce::MemoryBlock& block, size_t at)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + at);
}

void writeLittleEndian32 (juce::MemoryBlock& block, size_t at, juce::uint32 value)
{
    for (size_t i = 0; i < 4; ++i)
        block[at + i] = (char) ((value >> (8 * i)) & 0xff);
}

std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::OutputStream* stream, double sampleRate, int numChannels,
                                                     int bitsPerSample)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatWriter> (
        wav.createWriterFor (stream, sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
}
} // namespace

/**
    Writes to a device or FIFO front to back. The WAV writer writes its header first with no
    length, and again at the end after seeking back; a stream cannot seek back, so the first
    header is held until the length is patched in, and whatever is later written over bytes
    already sent is dropped.
*/
class WavFileOutput::DeviceStream : public juce::OutputStream
{
public:
    explicit DeviceStream (int fd) : fd (fd) {}
    ~DeviceStream() override { ::close (fd); }

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition < 0 || newPosition > end)
            return false;

        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t numBytes) override
    {
        auto* bytes = static_cast<const char*> (data);
        const auto overlap = (size_t) std::min ((juce::int64) numBytes, end - position);
        position += (juce::int64) overlap;
        bytes += overlap;
        numBytes -= overlap;

        if (numBytes == 0)
            return true;

        if (holding)
            held.append (bytes, numBytes);
        else if (!sendAll (bytes, numBytes))
            return false;

        position += (juce::int64) numBytes;
        end = position;
        return true;
    }

    /** Sends the held header with the RIFF and data sizes for dataBytes of samples. */
    juce::Result sendHeader (juce::uint64 dataBytes)
    {
        holding = false;
        const auto headerSize = held.getSize();
        const auto padded = dataBytes + (dataBytes & 1);

        if (headerSize < 12 || padded + headerSize - 8 > 0xffffffffu)
            return juce::Result::fail ("too long to stream as WAV (over 4 GiB); write a file instead");

        writeLittleEndian32 (held, 4, (juce::uint32) (headerSize - 8 + padded));

        // The chunks after "RIFF" size "WAVE": the data chunk's size is the one that is still 0.
        for (size_t at = 12; at + 8 <= headerSize;)
        {
            const auto size = readLittleEndian32 (held, at + 4);

            if (std::memcmp (static_cast<const char*> (held.getData()) + at, "data", 4) == 0)
            {
                writeLittleEndian32 (held, at + 4, (juce::uint32) dataBytes);
                return sendAll (held.getData(), headerSize) ? juce::Result::ok() : juce::Result::fail (lastError);
            }

            at += 8 + (size_t) size + (size & 1);
        }

        return juce::Result::fail ("the WAV header has no data chunk");
    }

    juce::String lastError;

private:
    bool sendAll (const void* data, size_t numBytes)
    {
        auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto n = ::write (fd, bytes, numBytes);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                lastError = errnoText (n < 0 ? errno : EIO);
                return false;
            }

            bytes += n;
            numBytes -= (size_t) n;
        }

        return true;
    }

    const int fd;
    juce::MemoryBlock held;
    juce::int64 position = 0, end = 0;
    bool holding = true;
};

WavFileOutput::WavFileOutput() = default;

WavFileOutput::~WavFileOutput()
{
    writer.reset();

    if (temporary != nullptr)
    {
        temporary->deleteTemporaryFile();
        InterruptCleanup::forget();
    }
}

juce::Result WavFileOutput::checkName (const juce::File& target)
{
    // Formats other programs write, which a reader would try to decode as such. WAV's own
    // (.wav, .wave, .bwf) and anything that is not audio pass.
    static const juce::StringArray otherFormats{ "aac", "ac3", "aif", "aifc", "aiff", "alac", "amr", "ape",
                                                 "au",  "caf", "dff", "dsf",  "flac", "m4a",  "mka", "mp2",
                                                 "mp3", "mpc", "oga", "ogg",  "opus", "pcm",  "raw", "rf64",
                                                 "sd2", "snd", "voc", "w64",  "wma",  "wv" };
    const auto extension = target.getFileExtension().substring (1);

    if (extension.isEmpty() || !otherFormats.contains (ascii::toLowerCase (extension)))
        return juce::Result::ok();

    struct stat info = {};

    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0 &&
        (S_ISCHR (info.st_mode) || S_ISFIFO (info.st_mode)))
        return juce::Result::ok();

    return juce::Result::fail ("the output '" + target.getFullPathName() + "' ends in ." + extension +
                               ", but this tool writes WAV only: name it .wav");
}

juce::File WavFileOutput::resolveLinks (const juce::File& path)
{
    auto file = path;

    // The kernel's own limit on links in a path; a loop ends here and fails on open.
    for (int i = 0; i < 40 && file.isSymbolicLink(); ++i)
        file = file.getLinkedTarget();

    return file;
}

bool WavFileOutput::isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa = {}, sb = {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::Result WavFileOutput::open (const juce::File& file, double sampleRate, int numChannels, int bitsPerSample,
                                  juce::int64 numFrames)
{
    named = file;
    expectedFrames = numFrames;
    struct stat info = {};

    // A stream is known by what the path leads to, not by a link's text: /dev/stdout leads
    // through /proc/self/fd/1 to "pipe:[N]", which names no file but opens as the pipe.
    if (::stat (named.getFullPathName().toRawUTF8(), &info) == 0 && (S_ISCHR (info.st_mode) || S_ISFIFO (info.st_mode)))
    {
        target = named;
        return openStream (sampleRate, numChannels, bitsPerSample, numFrames);
    }

    target = resolveLinks (file);

    if (::stat (target.getFullPathName().toRawUTF8(), &info) != 0)
    {
        if (errno != ENOENT)
            return cannotWrite (named, errnoText (errno));

        if (!target.getParentDirectory().isDirectory())
            return cannotWrite (named, "no such folder");

        return openTemporary (sampleRate, numChannels, bitsPerSample);
    }

    if (S_ISDIR (info.st_mode))
        return cannotWrite (named, "it is a folder");

    if (S_ISREG (info.st_mode))
    {
        // The rename would replace even a file we may not write; respect its permissions.
        if (::access (target.getFullPathName().toRawUTF8(), W_OK) != 0)
            return cannotWrite (named, errnoText (errno));

        return openTemporary (sampleRate, numChannels, bitsPerSample);
    }

    return cannotWrite (named, "it is neither a regular file nor a character device or FIFO");
}

juce::Result WavFileOutput::openTemporary (double sampleRate, int numChannels, int bitsPerSample)
{
    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    InterruptCleanup::watch (temporary->getFile());
    auto fileStream = std::make_unique<juce::FileOutputStream> (temporary->getFile());

    if (fileStream->failedToOpen())
        return cannotWrite (named, "cannot create a file in the folder '" +
                                       target.getParentDirectory().getFullPathName() +
                                       "': " + fileStream->getStatus().getErrorMessage());

    // A file replaced keeps its permissions (from the start: a private file's new contents are
    // never readable by others); a new one gets the usual ones.
    struct stat old = {};

    if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
        ::chmod (temporary->getFile().getFullPathName().toRawUTF8(), old.st_mode & 07777);

    writer = makeWriter (fileStream.get(), sampleRate, numChannels, bitsPerSample);

    if (writer == nullptr)
        return cannotWrite (named, "WAV cannot hold this sample format");

    fileStream.release(); // the writer owns it now
    return juce::Result::ok();
}

juce::Result WavFileOutput::openStream (double sampleRate, int numChannels, int bitsPerSample, juce::int64 numFrames)
{
    streaming = true;
    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return cannotWrite (named, errnoText (errno));

    auto deviceStream = std::make_unique<DeviceStream> (fd);
    writer = makeWriter (deviceStream.get(), sampleRate, numChannels, bitsPerSample);

    if (writer == nullptr)
        return cannotWrite (named, "WAV cannot hold this sample format");

    device = deviceStream.release(); // the writer owns it now
    const auto bytesPerFrame = (juce::uint64) numChannels * (juce::uint64) bitsPerSample / 8;

    if (const auto r = device->sendHeader ((juce::uint64) numFrames * bytesPerFrame); r.failed())
        return cannotWrite (named, r.getErrorMessage());

    return juce::Result::ok();
}

juce::Result WavFileOutput::write (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (numSamples <= 0 || writer->writeFromAudioSampleBuffer (buffer, start, numSamples))
    {
        framesWritten += std::max (0, numSamples);
        return juce::Result::ok();
    }

    if (device != nullptr && device->lastError.isNotEmpty())
        return cannotWrite (named, "writing failed: " + device->lastError);

    return cannotWrite (named, "writing failed (disk full?)");
}

juce::Result WavFileOutput::commit()
{
    if (writer == nullptr)
        return cannotWrite (named, "it was not opened");

    if (streaming)
    {
        // Closing sends the pad byte an odd length needs; the header went out first.
        writer.reset();
        device = nullptr;
        return framesWritten == expectedFrames ? juce::Result::ok()
                                               : cannotWrite (named, "fewer samples written than its header says");
    }

    if (!writer->flush())
        return cannotWrite (named, "writing failed (disk full?)");

    writer.reset();

    const InterruptCleanup::Deferral deferral;

    if (!temporary->overwriteTargetFileWithTemporary())
        return cannotWrite (named, "cannot replace it");

    InterruptCleanup::forget();
    temporary.reset();
    return juce::Result::ok();
}
} // namespace kestrune
