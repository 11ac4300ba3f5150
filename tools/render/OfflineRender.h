#pragma once

#include "tools/render/RenderOptions.h"

#include <functional>
#include <optional>

namespace kestrune
{
/** Why a render stopped: the message (one line) and the exit status it calls for. */
struct RenderError
{
    enum Status
    {
        fileError = 1,
        badArguments = 2
    };

    Status status;
    juce::String message;
};

/**
    Renders one file through the product processor, offline, as a host would: the processor
    is built, set to non-realtime, given the file's layout, the preset and the settings,
    prepared for the file's rate and the block size and fed the file block by block under its
    callback lock. Its latency is trimmed by rendering that many samples of tail and dropping
    as many from the start, unless the options keep it.

    Everything is checked before the output is opened (settings, the input, what the quality in
    force runs), and a file output is written through a
    temporary file, so a failed render leaves no output behind (see WavFileOutput).
*/
class OfflineRender
{
public:
    /** Seconds of input beyond which progress is shown. */
    static constexpr double progressAfterSeconds = 5.0;

    explicit OfflineRender (const RenderOptions& options) : options (options) {}

    /** Renders; report receives the lines that say what was done, progress the fraction done
        (only for inputs longer than progressAfterSeconds), warn what went wrong without stopping
        the render (a truncated input), note what the render leaves out as asked (a preset's
        saturation in Eco). */
    std::optional<RenderError> run (const std::function<void (const juce::String&)>& report,
                                    const std::function<void (double)>& progress,
                                    const std::function<void (const juce::String&)>& warn,
                                    const std::function<void (const juce::String&)>& note);

    /** The presets and parameters, from a processor built for the purpose. */
    static juce::String listPresetsAndParameters();

private:
    const RenderOptions& options;
};
} // namespace kestrune
