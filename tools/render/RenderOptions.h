#pragma once

#include <juce_core/juce_core.h>

#include <utility>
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

    Command command = Command::render;
    juce::File input, output;
    /** A preset's name or index; empty keeps the processor's start state ("Default"). */
    juce::String preset;
    /** Parameter id and value text, in command-line order; --quality and --mode add theirs. */
    std::vector<std::pair<juce::String, juce::String>> settings;
    int blockSize = defaultBlockSize;
    SampleFormat format = SampleFormat::pcm24;
    /** Leaves the processor's latency in the output instead of trimming it. */
    bool keepLatency = false;
    double demoSeconds = 6.0, demoRate = 48000.0;

    /** Reads the arguments that follow the program name; the error names the first bad one. */
    static juce::Result parse (const juce::StringArray& args, RenderOptions& out);
    static juce::String usage();
};
} // namespace kestrune
