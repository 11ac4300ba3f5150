#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kestrune
{
/** What the render tool was asked to do, read from its command line. Only the form of the
    arguments is checked here; presets, parameter ids and values are checked against the
    processor, files when they are opened. */
struct RenderOptions
{
    enum class Command
    {
        render,
        demo,
        list,
        help
    };

    enum class SampleFormat
    {
        pcm24,
        float32
    };

    static constexpr int defaultBlockSize = 512;
    static constexpr int maxBlockSize = 65536;
    static constexpr double minRate = 8000.0, maxRate = 384000.0;
    static constexpr double maxDemoSeconds = 600.0;

    /** One parameter setting as given: --set ID=VALUE, or --quality and --mode with theirs. */
    struct Setting
    {
        juce::String id, value;
        /** The words on the command line that gave it ("--quality Eco"), for messages. */
        juce::String given;
    };

    Command command = Command::render;
    juce::File input, output;
    /** OUTPUT (or --demo's) was "-": the WAV goes to standard output, the report to standard error. */
    bool toStandardOutput = false;
    /** A preset's name or index; empty keeps the processor's start state ("Default"). */
    juce::String preset;
    /** In command-line order. */
    std::vector<Setting> settings;
    int blockSize = defaultBlockSize;
    SampleFormat format = SampleFormat::pcm24;
    /** Leaves the processor's latency in the output instead of trimming it. */
    bool keepLatency = false;
    double demoSeconds = 6.0, demoRate = 48000.0;

    /** Reads the arguments that follow the program name; the error names the first bad one.
        Every option but --set may be given once. */
    static juce::Result parse (const juce::StringArray& args, RenderOptions& out);
    static juce::String usage();
};
} // namespace kestrune
