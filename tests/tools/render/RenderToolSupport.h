#pragma once

#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace kestrune::test
{
struct ToolRun
{
    int exitCode = -1;
    /** What the tool wrote to the one stream asked for. */
    juce::String output;
};

/** Runs the render tool with args, capturing its standard output or its standard error;
    prefix goes before the tool (a command that runs it as another user). */
ToolRun runTool (const juce::StringArray& args, bool captureStdErr, const juce::StringArray& prefix = {});

using Channels = std::vector<std::vector<float>>;

void writeAudio (const juce::File& file, juce::AudioFormat& format, const Channels& channels, double rate,
                 int bits = 24);
/** 32-bit float WAV. */
void writeWav (const juce::File& file, const Channels& channels, double rate = 48000.0);

struct ReadBack
{
    Channels channels;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    juce::String format;
};

ReadBack readAudio (juce::AudioFormatReader* reader);
ReadBack readAudio (const juce::File& file);

int indexOfPeak (const std::vector<float>& x);

/** Every test of the tool runs in a private HOME, its files inside it. */
class RenderToolTest : public TempHomeTest
{
protected:
    juce::File file (const juce::String& name) const { return tempHome.home().getChildFile (name); }

    /** A stereo impulse at sample 0, then silence: 0.1 s at 48 kHz. */
    juce::File impulse();
    /** The tool's demo signal, stereo at 48 kHz. */
    juce::File demo (const juce::String& name, const juce::String& seconds);
};
} // namespace kestrune::test
