/*
 * Runs the render tool as a child process and moves audio between sample vectors and files, so
 * that a test can compare what went in with what came out. A test writes its input through
 * writeAudio, hands the path to runTool and loads the tool's output with readAudio. A tool that
 * does not start and a file that cannot be decoded give default values instead of a test failure,
 * so callers have to check the exit code or the channel count.
 */
#include "RenderToolSupport.h"

#include <cmath>

namespace kestrune::test
{
ToolRun runTool (const juce::StringArray& args, bool captureStdErr, const juce::StringArray& prefix)
{
    juce::StringArray command (prefix);
    command.add (KESTRUNE_RENDER_TOOL);
    command.addArray (args);

    juce::ChildProcess process;
    ToolRun run;

    if (!process.start (command, captureStdErr ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut))
        return run;

    // The pipe is drained before the wait: a tool that filled it would block on its next write and
    // not exit.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

void writeAudio (const juce::File& file, juce::AudioFormat& format, const Channels& channels, double rate, int bits)
{
    // JUCE opens an existing file at its end, so file must be a new one. A failed ASSERT here
    // returns from this helper alone; the calling test goes on.
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer now owns the stream. Had its creation failed, the unique_ptr would still have to
    // delete it.
    stream.release();

    // The first channel sets the length, so there must be at least one channel and all must be
    // equally long.
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());

    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());

    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

void writeWav (const juce::File& file, const Channels& channels, double rate)
{
    juce::WavAudioFormat wav;
    writeAudio (file, wav, channels, rate, 32);
}

ReadBack readAudio (juce::AudioFormatReader* reader)
{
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

ReadBack readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    return readAudio (reader.get());
}

// The strict comparison keeps the earliest of equal peaks; an empty or silent vector gives 0.
int indexOfPeak (const std::vector<float>& x)
{
    int best = 0;

    for (int i = 1; i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;

    return best;
}

juce::File RenderToolTest::impulse()
{
    auto f = file ("impulse.wav");
    std::vector<float> x (4800, 0.0f);
    x[0] = 1.0f;
    writeWav (f, { x, x });
    return f;
}

juce::File RenderToolTest::demo (const juce::String& name, const juce::String& seconds)
{
    const auto f = file (name);
    const auto made = runTool ({ "--demo", f.getFullPathName(), "--seconds", seconds }, false);
    EXPECT_EQ (made.exitCode, 0) << made.output;
    return f;
}
} // namespace kestrune::test
