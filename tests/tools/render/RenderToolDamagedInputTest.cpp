// Damaged input files: each run ends soon, in little memory, with one line that says why (or
// renders what a sensible reader finds). The tool runs under a 1 GB address-space limit, so a
// reader that grows without bound fails here instead of slowing the machine down.

#include "RenderToolSupport.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
constexpr juce::uint32 huge = 0x7fffffff, all = 0xffffffff;
constexpr int dataFrames = 64;

struct Format
{
    int channels = 2;
    juce::uint32 rate = 48000;
    int bits = 16;
};

/** A chunk whose header says size, whatever its body really holds. */
juce::MemoryBlock chunk (const char* id, juce::uint32 size, const juce::MemoryBlock& body = {})
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) size);
    out << body;
    return out.getMemoryBlock();
}

juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body)
{
    return chunk (id, (juce::uint32) body.getSize(), body);
}

juce::MemoryBlock fmt (Format f = {})
{
    juce::MemoryOutputStream out;
    const int blockAlign = f.channels * f.bits / 8;
    out.writeShort (1); // integer PCM
    out.writeShort ((short) f.channels);
    out.writeInt ((int) f.rate);
    out.writeInt ((int) (f.rate * (juce::uint32) blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) f.bits);
    return chunk ("fmt ", out.getMemoryBlock());
}

/** 64 frames of stereo 16-bit at a quarter of full scale; size as given (true by default). */
juce::MemoryBlock data (juce::uint32 size = dataFrames * 4)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < dataFrames * 2; ++i)
        out.writeShort (0x2000);

    return chunk ("data", size, out.getMemoryBlock());
}

juce::MemoryBlock eightZeros()
{
    return juce::MemoryBlock (8, true);
}

juce::MemoryBlock wav (std::initializer_list<juce::MemoryBlock> chunks)
{
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);

    for (const auto& c : chunks)
        body << c;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) body.getDataSize());
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

/** A cue chunk of the size it says, whose count says far more points than it holds. */
juce::MemoryBlock cueCountingTooMany()
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) all);
    out << juce::MemoryBlock (24, true);
    return chunk ("cue ", out.getMemoryBlock());
}

/** A LIST/adtl chunk that runs past the end of a 48-byte file with no data chunk. */
juce::MemoryBlock adtlAtTheEnd()
{
    return wav ({ fmt(), chunk ("LIST", 16, juce::MemoryBlock ("adtl", 4)) });
}
} // namespace

TEST_F (RenderToolTest, DamagedInputsEndSoonWithOneLineOrRenderWhatTheyHold)
{
    const juce::String refused = "not a WAV or AIFF file this tool can decode";
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        int exitCode;
        /** For a refusal, what the line says after the file's name; for a render, empty. */
        juce::String says;
        /** For a render: the warning that the file holds less than its header says. */
        bool truncated = false;
    } cases[] = {
        { "cue-huge-before-data", wav ({ fmt(), chunk ("cue ", huge, eightZeros()), data() }), 1, refused },
        { "cue-all-before-data", wav ({ fmt(), chunk ("cue ", all, eightZeros()), data() }), 1, refused },
        { "smpl-huge-before-data", wav ({ fmt(), chunk ("smpl", huge, eightZeros()), data() }), 1, refused },
        { "bext-huge-before-data", wav ({ fmt(), chunk ("bext", huge, eightZeros()), data() }), 1, refused },
        { "list-all-before-data", wav ({ fmt(), chunk ("LIST", all, eightZeros()), data() }), 1, refused },
        { "cue-huge-after-data", wav ({ fmt(), data(), chunk ("cue ", huge, eightZeros()) }), 0, {} },
        { "smpl-all-after-data", wav ({ fmt(), data(), chunk ("smpl", all, eightZeros()) }), 0, {} },
        { "bext-huge-after-data", wav ({ fmt(), data(), chunk ("bext", huge, eightZeros()) }), 0, {} },
        { "data-huge", wav ({ fmt(), data (huge) }), 0, {}, true },
        { "data-all", wav ({ fmt(), data (all) }), 0, {}, true },
        { "chunk-past-the-end", wav ({ fmt(), chunk ("junk", 1000, eightZeros()), data() }), 1, refused },
        { "cue-count-past-its-chunk", wav ({ fmt(), cueCountingTooMany(), data() }), 0, {} },
        { "adtl-at-the-end", adtlAtTheEnd(), 1, refused },
        { "bits-0", wav ({ fmt ({ 2, 48000, 0 }), data() }), 1, refused },
        { "bits-65", wav ({ fmt ({ 2, 48000, 65 }), data() }), 1, refused },
        { "channels-0", wav ({ fmt ({ 0, 48000, 16 }), data() }), 1, refused },
        { "channels-65535", wav ({ fmt ({ 65535, 48000, 16 }), data() }), 1, refused },
        { "rate-0", wav ({ fmt ({ 2, 0, 16 }), data() }), 1, refused },
        { "rate-1", wav ({ fmt ({ 2, 1, 16 }), data() }), 1, "sample rate 1 Hz is outside" },
        { "rate-10M", wav ({ fmt ({ 2, 10000000, 16 }), data() }), 1, "sample rate 1e+07 Hz is outside" },
    };

    // prlimit sets the limit on itself and then runs the tool in its place.
    const juce::StringArray limited{ "/usr/bin/prlimit", "--as=1073741824", "--" };
    ASSERT_TRUE (juce::File (limited[0]).existsAsFile());
    ASSERT_EQ (adtlAtTheEnd().getSize(), 48u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = file (juce::String (c.name) + ".wav");
        const auto out = file ("out.wav");
        ASSERT_TRUE (in.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto run =
            runTool ({ "--quality", "Live", "--set", "hpFreqParam=Off", in.getFullPathName(), out.getFullPathName() },
                     true, limited);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;

        if (c.exitCode != 0)
        {
            EXPECT_TRUE (
                run.output.startsWith ("brellix-render: error: cannot read '" + in.getFullPathName() + "': " + c.says))
                << run.output;
            EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1) << run.output;
            EXPECT_FALSE (out.exists());
            continue;
        }

        EXPECT_EQ (run.output.contains ("is truncated"), c.truncated) << run.output;
        // Every case runs even when one fails: a case after it may be the one that hangs.
        const auto result = readAudio (out);
        EXPECT_EQ (result.channels.size(), 2u);

        if (result.channels.size() == 2 && result.channels[1].size() == (size_t) dataFrames)
            EXPECT_NEAR (result.channels[1][dataFrames / 2], 0.25f, 0.02f);
        else
            ADD_FAILURE() << "no render of " << dataFrames << " frames";

        out.deleteFile();
    }
}
} // namespace kestrune
