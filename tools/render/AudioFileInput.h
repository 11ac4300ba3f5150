#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

struct sf_private_tag;

namespace kestrune
{
/**
    The render tool's input file, read through libsndfile: its readers bound every chunk they
    walk by the file's size, so a damaged file is refused or read in a moment and in little
    memory. Only what the tool renders is opened: WAV (RIFF, RF64) and AIFF with 8-, 16-, 24- or
    32-bit integer or 32-bit float samples. Integer samples are scaled to float exactly as JUCE's
    readers scale them (the integer left-aligned in 32 bits, times 1 / 0x7fffffff in float), so a
    render is the same bit for bit whichever reader fed it.

    @code
    AudioFileInput input;
    if (const auto r = input.open (file); r.failed())
        return r; // says why, without the file's name
    input.readNext (buffer, buffer.getNumSamples());
    @endcode
*/
class AudioFileInput
{
public:
    /** What open() accepts, as the refusals say it. */
    static const char* const formatsRead;

    AudioFileInput();
    ~AudioFileInput();

    /** Opens a regular file; the error says why it cannot be rendered. */
    juce::Result open (const juce::File& file);

    int getNumChannels() const { return numChannels; }
    double getSampleRate() const { return sampleRate; }
    /** "WAV file" or "AIFF file". */
    juce::String getFormatName() const { return formatName; }
    /** The frames the header declares. */
    juce::int64 getDeclaredFrames() const { return declaredFrames; }
    /** The frames the file holds: fewer than declared when it was cut short. */
    juce::int64 getFramesPresent() const { return framesPresent; }

    /** Reads the next numFrames (no more than the buffer holds) into the buffer's channels from
        sample 0; false when the file gave fewer (the rest is left as it was). */
    bool readNext (juce::AudioBuffer<float>& buffer, int numFrames);

private:
    sf_private_tag* file = nullptr;
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::String formatName;
    juce::int64 declaredFrames = 0, framesPresent = 0;
    bool isFloat = false;
    std::vector<int> interleavedInts, channelInts;
    std::vector<float> interleavedFloats;

    JUCE_DECLARE_NON_COPYABLE (AudioFileInput)
};
} // namespace kestrune
