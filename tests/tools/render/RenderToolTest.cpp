#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using namespace kestrune::test;

namespace
{
struct ToolRun
{
    int exitCode = -1;
    /** What the tool wrote to the one stream asked for. */
    juce::String output;
    double seconds = 0.0;
};

/** Runs the render tool with args, capturing its standard output or its standard error. */
ToolRun runTool (const juce::StringArray& args, bool captureStdErr)
{
    juce::StringArray command (KESTRUNE_RENDER_TOOL);
    command.addArray (args);

    juce::ChildProcess process;
    ToolRun run;
    const double start = juce::Time::getMillisecondCounterHiRes();

    if (!process.start (command, captureStdErr ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    run.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return run;
}

using Channels = std::vector<std::vector<float>>;

void writeAudio (const juce::File& file, juce::AudioFormat& format, const Channels& channels, double rate,
                 int bits = 24)
{
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();

    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());

    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());

    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

void writeWav (const juce::File& file, const Channels& channels, double rate = 48000.0)
{
    juce::WavAudioFormat wav;
    writeAudio (file, wav, channels, rate, 32);
}

struct ReadBack
{
    Channels channels;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    juce::String format;
};

ReadBack readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ReadBack r;

    if (reader == nullptr)
        return r;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        r.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    r.rate = reader->sampleRate;
    r.bits = (int) reader->bitsPerSample;
    r.isFloat = reader->usesFloatingPointData;
    r.format = reader->getFormatName();
    return r;
}

int indexOfPeak (const std::vector<float>& x)
{
    int best = 0;

    for (int i = 1; i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;

    return best;
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (double) (x.size() - from));
}

std::vector<float> sine (double hz, double rate, int length, double amplitude = 0.5)
{
    std::vector<float> x ((size_t) length);

    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));

    return x;
}

class RenderToolTest : public TempHomeTest
{
protected:
    juce::File file (const juce::String& name) const { return tempHome.home().getChildFile (name); }

    /** A stereo impulse at sample 0, then silence: 0.1 s at 48 kHz. */
    juce::File impulse()
    {
        auto f = file ("impulse.wav");
        std::vector<float> x (4800, 0.0f);
        x[0] = 1.0f;
        writeWav (f, { x, x });
        return f;
    }
};
} // namespace

TEST_F (RenderToolTest, BadArgumentsGiveOneLineOnStdErrAndNoOutput)
{
    const auto in = impulse().getFullPathName();
    const auto out = file ("out.wav").getFullPathName();
    file ("notes.txt").replaceWithText ("not audio\n");
    file ("folder").createDirectory();
    writeWav (file ("three.wav"), Channels (3, std::vector<float> (100, 0.0f)));

    const struct
    {
        juce::StringArray args;
        int exitCode;
        const char* says;
    } cases[] = {
        { { "--preset", "No Such Preset", in, out }, 2, "no preset named 'No Such Preset'" },
        { { "--preset", "30", in, out }, 2, "no preset number 30" },
        { { "--set", "hpFreq=80", in, out }, 2, "no parameter with the id 'hpFreq'" },
        { { "--set", "hpFreqParam=5000", in, out }, 2, "'5000' is outside the range" },
        { { "--set", "outGainParam=-18.5", in, out }, 2, "'-18.5' is outside the range" },
        { { "--set", "eqModelParam=4", in, out }, 2, "'4' is outside the range" },
        { { "--set", "hpFreqParam=abc", in, out }, 2, "cannot read 'abc'" },
        { { "--set", "outGainParam=", in, out }, 2, "cannot read ''" },
        { { "--set", "eqModelParam=Martian", in, out }, 2, "cannot read 'Martian'" },
        { { "--quality", "Ultra", in, out }, 2, "qualityParam: cannot read 'Ultra'" },
        { { "--mode", "Wide", in, out }, 2, "modeParam: cannot read 'Wide'" },
        { { "--set", "hpFreqParam", in, out }, 2, "is not of the form ID=VALUE" },
        { { "--block", "0", in, out }, 2, "--block '0'" },
        { { "--block", "1k", in, out }, 2, "--block '1k'" },
        { { "--format", "mp3", in, out }, 2, "--format 'mp3'" },
        { { "--frobnicate", in, out }, 2, "unknown option '--frobnicate'" },
        { { in }, 2, "an input and an output file are needed" },
        { { in, out, "extra" }, 2, "unexpected argument 'extra'" },
        { { "--preset" }, 2, "--preset needs a value" },
        { { file ("missing.wav").getFullPathName(), out }, 1, "no such file" },
        { { file ("notes.txt").getFullPathName(), out }, 1, "not a WAV or AIFF file" },
        { { file ("three.wav").getFullPathName(), out }, 1, "3 channels" },
        { { in, file ("no/such/folder/out.wav").getFullPathName() }, 1, "no such folder" },
        { { in, file ("folder").getFullPathName() }, 1, "it is a folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runTool (c.args, true);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.output.startsWith ("brellix-render: error: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1) << run.output;
        EXPECT_FALSE (file ("out.wav").exists());
    }

    // No temporary file left beside the outputs either.
    EXPECT_EQ (file ("folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (RenderToolTest, AnImpulseComesOutAlignedWithTheInputInEveryQuality)
{
    // Latencies at 48 kHz: 183 samples in Full, 16 in Eco, none in Live.
    const auto in = impulse();
    const struct
    {
        const char* quality;
        int latency;
    } qualities[] = { { "Full", 183 }, { "Eco", 16 }, { "Live", 0 } };

    for (const auto& q : qualities)
    {
        for (const char* block : { "512", "33" })
        {
            SCOPED_TRACE (juce::String (q.quality) + ", block " + block);
            const auto out = file (juce::String (q.quality) + block + ".wav");
            const auto run = runTool (
                { "--quality", q.quality, "--block", block, in.getFullPathName(), out.getFullPathName() }, false);
            ASSERT_EQ (run.exitCode, 0) << run.output;
            EXPECT_TRUE (run.output.contains ("latency:  " + juce::String (q.latency) + " samples")) << run.output;
            EXPECT_TRUE (run.output.contains ("trimmed")) << run.output;

            const auto result = readAudio (out);
            ASSERT_EQ (result.channels.size(), 2u);
            EXPECT_EQ (result.rate, 48000.0);
            EXPECT_EQ (result.bits, 24);

            for (const auto& channel : result.channels)
            {
                // The Default preset is flat: the response peaks at sample 0 with unit height.
                EXPECT_EQ (channel.size(), 4800u);
                EXPECT_EQ (indexOfPeak (channel), 0);
                EXPECT_NEAR (channel[0], 1.0, 0.1);
                EXPECT_LT (rms (channel, 400), 1e-4);
            }

            const auto kept = file ("kept.wav");
            ASSERT_EQ (runTool ({ "--keep-latency", "--quality", q.quality, "--block", block, in.getFullPathName(),
                                  kept.getFullPathName() },
                                false)
                           .exitCode,
                       0);
            const auto delayed = readAudio (kept);
            ASSERT_EQ (delayed.channels.size(), 2u);
            EXPECT_EQ (delayed.channels[0].size(), 4800u);
            EXPECT_EQ (indexOfPeak (delayed.channels[0]), q.latency);
        }
    }
}

TEST_F (RenderToolTest, PresetAndSettingsReachTheSoundAndTheReport)
{
    // A 40 Hz sine through the high pass at 350 Hz loses most of its level; with it Off, none.
    const double rate = 44100.0;
    const auto in = file ("low.aiff");
    juce::AiffAudioFormat aiff;
    writeAudio (in, aiff, { sine (40.0, rate, 22050) }, rate, 16);

    const auto filtered = file ("filtered.wav");
    const auto run = runTool ({ "--preset", "hf tilt", "--set", "hpFreqParam=350", "--format", "float", "--mode",
                                "Left", in.getFullPathName(), filtered.getFullPathName() },
                              false);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("AIFF")) << run.output;
    EXPECT_TRUE (run.output.contains ("preset:   HF Tilt")) << run.output;
    EXPECT_TRUE (run.output.contains ("hpFreqParam=350 Hz, modeParam=Left")) << run.output;
    EXPECT_TRUE (run.output.contains ("44100 Hz, 1 channel, 22050 samples")) << run.output;

    const auto result = readAudio (filtered);
    ASSERT_EQ (result.channels.size(), 1u);
    EXPECT_EQ (result.channels[0].size(), 22050u);
    EXPECT_EQ (result.rate, rate);
    EXPECT_TRUE (result.isFloat);
    EXPECT_EQ (result.bits, 32);

    const auto input = readAudio (in);
    EXPECT_LT (rms (result.channels[0], 4410), 0.1 * rms (input.channels[0], 4410));

    const auto open = file ("open.wav");
    ASSERT_EQ (runTool ({ "--set", "hpFreqParam=Off", in.getFullPathName(), open.getFullPathName() }, false).exitCode,
               0);
    EXPECT_NEAR (rms (readAudio (open).channels[0], 4410) / rms (input.channels[0], 4410), 1.0, 0.05);
}

TEST_F (RenderToolTest, SixtySecondsOfStereoRenderInWellUnderRealTimeWithProgress)
{
    const auto demo = file ("demo.wav");
    const auto made = runTool ({ "--demo", demo.getFullPathName(), "--seconds", "60" }, false);
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const auto out = file ("rendered.wav");
    const auto run = runTool ({ "--preset", "E Channel", demo.getFullPathName(), out.getFullPathName() }, true);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_LT (run.seconds, 15.0);
    EXPECT_TRUE (run.output.contains ("rendering 50 %")) << run.output;
    EXPECT_TRUE (run.output.contains ("rendering 100 %")) << run.output;

    const auto result = readAudio (out);
    ASSERT_EQ (result.channels.size(), 2u);
    EXPECT_EQ (result.channels[0].size(), 60u * 48000u);
}

TEST_F (RenderToolTest, HelpListAndDemoSayWhatTheyDo)
{
    const auto help = runTool ({ "--help" }, false);
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("trimmed")) << help.output;
    EXPECT_TRUE (help.output.contains ("--keep-latency")) << help.output;

    const auto list = runTool ({ "--list" }, false);
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_TRUE (list.output.contains ("19  LF Tilt")) << list.output;
    EXPECT_TRUE (list.output.contains ("hpFreqParam")) << list.output;

    const auto demo = file ("short.wav");
    ASSERT_EQ (runTool ({ "--demo", demo.getFullPathName(), "--seconds", "2", "--rate", "44100" }, false).exitCode, 0);
    const auto result = readAudio (demo);
    ASSERT_EQ (result.channels.size(), 2u);
    EXPECT_EQ (result.channels[0].size(), 88200u);
    EXPECT_EQ (result.rate, 44100.0);

    float peak = 0.0f;

    for (const auto& channel : result.channels)
        for (float x : channel)
            peak = std::max (peak, std::abs (x));

    EXPECT_GT (peak, 0.25f);
    EXPECT_LT (peak, 0.71f); // below -3 dBFS
}
