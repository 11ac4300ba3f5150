#include "tools/render/AudioFileInput.h"

#include <cstring>
#include <sndfile.h>

namespace kestrune
{
namespace
{
bool isTag (const char* at, const char* tag)
{
    return std::memcmp (at, tag, 4) == 0;
}

juce::int64 bytesPerSample (int subformat)
{
    switch (subformat)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        default:
            return 0;
    }
}

/** The name libsndfile gives a sample encoding ("A-Law", "IMA ADPCM"). */
juce::String encodingName (int subformat)
{
    if (subformat == SF_FORMAT_DOUBLE)
        return "64-bit float";

    SF_FORMAT_INFO info = {};
    info.format = subformat;

    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name != nullptr)
        return info.name;

    return "of an encoding it does not know";
}

/** The frames the header declares, which libsndfile does not say once it has clipped a data
    chunk to the file: a walk over the top-level chunks, each step at least 8 bytes forward and
    never past the file's end. WAV: the data chunk's size (RF64: the ds64 chunk's); AIFF: the
    COMM chunk's frame count, at most what the SSND chunk's size leaves room for. -1 for none. */
juce::int64 declaredFramesOf (const juce::File& path, juce::int64 bytesPerFrame)
{
    juce::FileInputStream in (path);
    char head[12] = {};

    if (bytesPerFrame <= 0 || !in.openedOk() || in.read (head, 12) != 12)
        return -1;

    const bool rf64 = isTag (head, "RF64"), aiff = isTag (head, "FORM");

    if (!rf64 && !aiff && !isTag (head, "RIFF"))
        return -1;

    const auto size = in.getTotalLength();
    juce::int64 ds64DataBytes = -1, commFrames = -1, ssndFrames = -1;

    for (juce::int64 at = 12; at + 8 <= size;)
    {
        // The chunk's id, size and as much of its body as the fields read here need.
        char chunk[24] = {};

        if (!in.setPosition (at) || in.read (chunk, sizeof (chunk)) < 8)
            break;

        const auto available = std::min ((juce::int64) sizeof (chunk), size - at);
        const juce::uint32 length =
            aiff ? juce::ByteOrder::bigEndianInt (chunk + 4) : juce::ByteOrder::littleEndianInt (chunk + 4);
        const char* body = chunk + 8;

        if (!aiff && isTag (chunk, "data"))
            return (rf64 && ds64DataBytes >= 0 ? ds64DataBytes : (juce::int64) length) / bytesPerFrame;

        if (rf64 && isTag (chunk, "ds64") && available >= 24)
            ds64DataBytes = (juce::int64) juce::ByteOrder::littleEndianInt64 (body + 8) & 0x7fffffffffffffffLL;

        if (aiff && isTag (chunk, "COMM") && available >= 14)
            commFrames = juce::ByteOrder::bigEndianInt (body + 2);

        if (aiff && isTag (chunk, "SSND") && available >= 12)
        {
            const auto offset = (juce::int64) juce::ByteOrder::bigEndianInt (body);
            ssndFrames = std::max ((juce::int64) 0, (juce::int64) length - 8 - offset) / bytesPerFrame;
        }

        if (commFrames >= 0 && ssndFrames >= 0)
            return std::min (commFrames, ssndFrames);

        at += 8 + (juce::int64) length + (length & 1);
    }

    return -1;
}
} // namespace

const char* const AudioFileInput::formatsRead =
    "this tool reads WAV and AIFF files with 8-, 16-, 24- or 32-bit integer or 32-bit float samples";

AudioFileInput::AudioFileInput() = default;

AudioFileInput::~AudioFileInput()
{
    if (file != nullptr)
        sf_close (file);
}

juce::Result AudioFileInput::open (const juce::File& path)
{
    const juce::String notDecodable = "not a WAV or AIFF file this tool can decode";
    SF_INFO info = {};
    file = sf_open (path.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (file == nullptr)
    {
        if (sf_error (nullptr) == SF_ERR_UNRECOGNISED_FORMAT)
            return juce::Result::fail (notDecodable + " (" + formatsRead + ")");

        // A header it knows but cannot use (damaged, or out of range): its own words say which.
        const auto why = juce::String (sf_strerror (nullptr)).trim().trimCharactersAtEnd (".");
        return juce::Result::fail (notDecodable + " (libsndfile: " + why + "; " + formatsRead + ")");
    }

    const int type = info.format & SF_FORMAT_TYPEMASK, subformat = info.format & SF_FORMAT_SUBMASK;
    const juce::int64 sampleBytes = bytesPerSample (subformat);

    if (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64)
        formatName = "WAV file";
    else if (type == SF_FORMAT_AIFF)
        formatName = "AIFF file";

    juce::String refusal;

    if (formatName.isEmpty())
        refusal = notDecodable + " (" + formatsRead + ")";
    else if (sampleBytes == 0)
        refusal = "its samples are " + encodingName (subformat) + "; " + formatsRead;

    if (refusal.isNotEmpty())
    {
        sf_close (file);
        file = nullptr;
        return juce::Result::fail (refusal);
    }

    numChannels = info.channels;
    sampleRate = info.samplerate;
    isFloat = subformat == SF_FORMAT_FLOAT;
    framesPresent = info.frames;
    const auto declared = declaredFramesOf (path, sampleBytes * numChannels);
    declaredFrames = declared >= 0 ? declared : framesPresent;
    return juce::Result::ok();
}

bool AudioFileInput::readNext (juce::AudioBuffer<float>& buffer, int numFrames)
{
    jassert (file != nullptr && buffer.getNumChannels() >= numChannels && numFrames <= buffer.getNumSamples());
    const auto samples = (size_t) numFrames * (size_t) numChannels;
    sf_count_t got = 0;

    if (isFloat)
    {
        interleavedFloats.resize (samples);
        got = sf_readf_float (file, interleavedFloats.data(), numFrames);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* dest = buffer.getWritePointer (c);

            for (sf_count_t i = 0; i < got; ++i)
                dest[i] = interleavedFloats[(size_t) (i * numChannels + c)];
        }

        return got == numFrames;
    }

    // libsndfile hands integers left-aligned in 32 bits, as JUCE's readers do before they scale.
    interleavedInts.resize (samples);
    channelInts.resize ((size_t) numFrames);
    got = sf_readf_int (file, interleavedInts.data(), numFrames);

    for (int c = 0; c < numChannels; ++c)
    {
        for (sf_count_t i = 0; i < got; ++i)
            channelInts[(size_t) i] = interleavedInts[(size_t) (i * numChannels + c)];

        // JUCE's own conversion and factor, so the floats are the ones its readers gave.
        juce::FloatVectorOperations::convertFixedToFloat (buffer.getWritePointer (c), channelInts.data(),
                                                          1.0f / static_cast<float> (0x7fffffff), (int) got);
    }

    return got == numFrames;
}
} // namespace kestrune
