#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kestrune
{
/**
    A WAV file written whole. A regular file (or a new one) is written to a temporary file beside
    it, which takes its place, with the old file's mode, only on commit; destroyed without a
    commit, it leaves nothing behind. A path that is or leads to a character device, FIFO or
    pipe (/dev/stdout) is written in place, as a stream, its header declaring the length given to
    open. A symbolic link to a file is followed: its target is written and the link stays.
*/
class WavFileOutput
{
public:
    WavFileOutput();
    ~WavFileOutput();

    /** Opens the output; the error says why it cannot be written. bitsPerSample 32 writes IEEE
        float samples. numFrames is the length that will be written (a stream's header cannot be
        rewritten afterwards). */
    juce::Result open (const juce::File& target, double sampleRate, int numChannels, int bitsPerSample,
                       juce::int64 numFrames);

    /** Appends numSamples of buffer from start; the error names the file. */
    juce::Result write (const juce::AudioBuffer<float>& buffer, int start, int numSamples);
    /** Closes the file and, for a regular file, moves it over the target. */
    juce::Result commit();

    /** Refuses a name that ends in another audio format's extension ("out.flac"): what is
        written is WAV whatever the name says. A device or FIFO is a stream, named as its
        owner chose, and a name without an extension is the user's choice; both pass. */
    static juce::Result checkName (const juce::File& target);
    /** The file a path writes to: symbolic links followed, as far as they lead. */
    static juce::File resolveLinks (const juce::File& path);
    /** True when both paths name one existing file (same device and inode, through links). */
    static bool isSameFile (const juce::File& a, const juce::File& b);

private:
    class DeviceStream;

    juce::Result openTemporary (double sampleRate, int numChannels, int bitsPerSample);
    juce::Result openStream (double sampleRate, int numChannels, int bitsPerSample, juce::int64 numFrames);

    juce::File named, target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    DeviceStream* device = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 expectedFrames = 0, framesWritten = 0;
    bool streaming = false;
};
} // namespace kestrune
