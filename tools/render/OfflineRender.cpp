/*
 * Renders an audio file through the plug-in's processor, block by block, into a new WAV file.
 * run() sets up the processor, checks and opens the input, prepares the processor for its rate and
 * channels, and opens the output only after all of those checks have passed. The loop then feeds
 * blocks, drops the processor's latency from the front unless it is to be kept, and commits the
 * output once the last sample is written. Each failure ends the run at once as a RenderError,
 * which separates bad arguments from file errors.
 */
#include "tools/render/OfflineRender.h"

#include "engine/EqEnums.h"
#include "product/processor/ProductParameters.h"
#include "tools/render/AudioFileInput.h"
#include "tools/render/ProcessorSetup.h"
#include "tools/render/WavFileOutput.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace kestrune
{
namespace
{
RenderError badArguments (const juce::String& message)
{
    return { RenderError::badArguments, message };
}

RenderError fileError (const juce::String& message)
{
    return { RenderError::fileError, message };
}

juce::String decibels (double gain)
{
    // The logarithm of 0 is not finite, so silence has its own text; a gain of 0.5 gives "-6.0
    // dBFS".
    return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), 1) + " dBFS" : juce::String ("-inf dBFS");
}

const char* qualityName (int mode)
{
    static const char* const names[] = { "Full", "Eco", "Live" };
    // The mode number is the index, so the order of the names must follow the numbering of the
    // modes.
    return mode >= 0 && mode < 3 ? names[mode] : "?";
}

/** Input and output layout of the main buses: mono/mono or stereo/stereo. */
bool setLayout (juce::AudioProcessor& processor, int numChannels)
{
    // Any count but 1 becomes stereo; run() has refused all but 1 and 2 channels before it calls
    // this.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor.setBusesLayout (layout);
}

/** Why the input cannot be opened at all: not there, a folder, not readable. */
juce::Result checkInput (const juce::File& input)
{
    if (input.isDirectory())
        return juce::Result::fail ("it is a folder");

    struct stat info = {};

    // stat follows symbolic links, so a link to a regular file is accepted. errno is read at once,
    // before another call can change it.
    if (::stat (input.getFullPathName().toRawUTF8(), &info) != 0)
        return juce::Result::fail (errno == ENOENT ? juce::String ("no such file")
                                                   : juce::String (std::strerror (errno)));

    // Readers seek in the file: a device or FIFO cannot be read.
    if (!S_ISREG (info.st_mode))
        return juce::Result::fail ("not a regular file");

    // stat succeeds without read permission on the file itself, so only opening it shows whether
    // it can be read.
    juce::FileInputStream stream (input);
    return stream.openedOk() ? juce::Result::ok() : stream.getStatus();
}

/** Two settings of one parameter would leave the first without effect. */
juce::Result checkEachSetOnce (const KestruneTemplateAudioProcessor& processor,
                               const std::vector<RenderOptions::Setting>& settings)
{
    for (size_t i = 0; i < settings.size(); ++i)
    {
        // Compares indices rather than the text given, so two spellings that resolve to one
        // parameter count as a repeat. An id with no index is passed over here; run() hands it to
        // setParameter next.
        const int index = processor.findParameterIndex (settings[i].id);

        for (size_t j = 0; j < i && index >= 0; ++j)
            if (processor.findParameterIndex (settings[j].id) == index)
                return juce::Result::fail (settings[i].id + " is set twice ('" + settings[j].given + "', then '" +
                                           settings[i].given + "'); set each parameter once");
    }

    return juce::Result::ok();
}

/** Eco runs the bands and the high pass only: neither the output stage nor the EQ saturation.
    One asked for on the command line would not be heard, which is an error; one that comes
    with the preset is how the preset sounds in Full and Live, which a note says. */
juce::Result checkStagesRun (KestruneTemplateAudioProcessor& processor,
                             const std::vector<RenderOptions::Setting>& settings,
                             const std::function<void (const juce::String&)>& note)
{
    if (processor.dsp.getQualityMode() != QualityMode::eco)
        return juce::Result::ok();

    const auto& manager = processor.stateController.getManager();
    // Read after the preset and the settings have been applied: a setting that turns a stage off
    // clears its flag, and is then not counted as asked for below.
    const bool outputStageOn = manager.getParameter (ParamIndex::outSatModel).getIntValue() != OutputStageModel::linear;
    const bool eqSatOn = manager.getParameter (ParamIndex::eqSat).getBoolValue();
    const juce::String ecoRunsNone = "Eco runs no output stage or EQ saturation";
    juce::StringArray asked;

    for (const auto& setting : settings)
    {
        const int index = processor.findParameterIndex (setting.id);

        // The drive counts only while the output stage is on. With the linear model, a drive
        // setting is not an error here.
        if ((outputStageOn && (index == ParamIndex::outSatModel || index == ParamIndex::outSatDrive)) ||
            (eqSatOn && index == ParamIndex::eqSat))
            asked.add ("'" + setting.given + "'");
    }

    if (!asked.isEmpty())
        return juce::Result::fail (asked.joinIntoString (" and ") + " would not be heard: " + ecoRunsNone +
                                   " (--quality Full or Live runs them)");

    // No setting named a stage that is on, so whatever is still on was not asked for on the
    // command line and earns a note, not an error.
    juce::StringArray fromPreset;

    if (outputStageOn)
        fromPreset.add ("output stage");

    if (eqSatOn)
        fromPreset.add ("EQ saturation");

    if (!fromPreset.isEmpty() && note)
        note (ecoRunsNone + ": the preset's " + fromPreset.joinIntoString (" and ") +
              (fromPreset.size() > 1 ? " are" : " is") + " not heard (--quality Full or Live runs them)");

    return juce::Result::ok();
}
} // namespace

juce::String OfflineRender::listPresetsAndParameters()
{
    KestruneTemplateAudioProcessor processor;
    return ProcessorSetup (processor).describeAll();
}

// Returns nullopt on success. report and warn are called without a check, so both must hold a
// function; progress and note may be empty.
std::optional<RenderError> OfflineRender::run (const std::function<void (const juce::String&)>& report,
                                               const std::function<void (double)>& progress,
                                               const std::function<void (const juce::String&)>& warn,
                                               const std::function<void (const juce::String&)>& note)
{
    // The processor first: a bad preset or value is reported before any file is touched.
    KestruneTemplateAudioProcessor processor;
    ProcessorSetup setup (processor);
    // Set before prepareToPlay, so the processor already knows it is rendering offline when it
    // prepares.
    processor.setNonRealtime (true);

    // The preset goes in before the settings, so a setting has the last word on a parameter that
    // both touch.
    if (options.preset.isNotEmpty())
        if (const auto r = setup.selectPreset (options.preset); r.failed())
            return badArguments (r.getErrorMessage());

    if (const auto r = checkEachSetOnce (processor, options.settings); r.failed())
        return badArguments (r.getErrorMessage());

    for (const auto& setting : options.settings)
        if (const auto r = setup.setParameter (setting.id, setting.value); r.failed())
            return badArguments (r.getErrorMessage());

    const auto inputPath = options.input.getFullPathName();

    // Must come before input.open(), which expects a regular file: opening a FIFO could wait
    // forever for a writer.
    if (const auto r = checkInput (options.input); r.failed())
        return fileError ("cannot read '" + inputPath + "': " + r.getErrorMessage());

    if (WavFileOutput::isSameFile (options.input, options.output))
        return badArguments ("the output '" + options.output.getFullPathName() + "' is the input file");

    AudioFileInput input;

    if (const auto r = input.open (options.input); r.failed())
        return fileError ("cannot read '" + inputPath + "': " + r.getErrorMessage());

    const int numChannels = input.getNumChannels();
    const double rate = input.getSampleRate();
    const auto declared = input.getDeclaredFrames();

    if (numChannels < 1 || numChannels > 2)
        return fileError ("cannot read '" + inputPath + "': " + juce::String (numChannels) +
                          " channels; only mono and stereo files are rendered");

    // The range is inclusive, and is tested in negated form so that a NaN would be refused too.
    if (!(rate >= RenderOptions::minRate && rate <= RenderOptions::maxRate))
        return fileError ("cannot read '" + inputPath + "': sample rate " + juce::String (rate) + " Hz is outside " +
                          juce::String (RenderOptions::minRate) + " to " + juce::String (RenderOptions::maxRate));

    // A file cut short renders what it holds rather than the silence its header promises; one
    // that holds nothing is refused alike whether its header says so or not.
    const auto length = std::min (declared, input.getFramesPresent());

    if (length <= 0)
        return fileError ("cannot read '" + inputPath + "': it holds no samples");

    // At most 24 hours by the header's count, even if the file holds less. At 48000 Hz that is
    // 4147200000 samples, more than 32 bits signed can hold, hence the 64-bit counts.
    if (declared > (juce::int64) (rate * 24 * 3600))
        return fileError ("cannot read '" + inputPath + "': " + juce::String (declared) + " samples");

    if (length < declared)
        warn ("'" + inputPath + "' is truncated: its header says " + juce::String (declared) +
              " samples, the file holds " + juce::String (length));

    // The layout has to be settled before prepareToPlay, which sizes the processing for it.
    if (!setLayout (processor, numChannels))
        return fileError ("the processor refused a " + juce::String (numChannels) + "-channel layout");

    const int block = options.blockSize;
    // prepareToPlay does not itself update the rate and block size that the JUCE base class
    // reports, so they are stored first.
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    // Read only after preparing, since the latency can depend on the rate and the quality in
    // force.
    const int latency = processor.getLatencySamples();
    const int trim = options.keepLatency ? 0 : latency;

    // The quality in force is known once prepared (a shared setting may render Eco in Full).
    if (const auto r = checkStagesRun (processor, options.settings, note); r.failed())
        return badArguments (r.getErrorMessage());

    WavFileOutput output;
    const bool asFloat = options.format == RenderOptions::SampleFormat::float32;

    if (const auto r = output.open (options.output, rate, numChannels, asFloat ? 32 : 24, length); r.failed())
        return fileError (r.getErrorMessage());

    report ("input:    " + inputPath + " (" + input.getFormatName() + ", " + juce::String (rate, 0) + " Hz, " +
            juce::String (numChannels) + (numChannels == 1 ? " channel, " : " channels, ") + juce::String (length) +
            " samples, " + juce::String ((double) length / rate, 2) + " s)");
    report ("preset:   " + processor.getProgramName (processor.getCurrentProgram()));

    juce::StringArray settings;

    for (const auto& setting : options.settings)
        settings.addIfNotAlreadyThere (setup.describeParameter (setting.id));

    report ("settings: " + (settings.isEmpty() ? juce::String ("(none)") : settings.joinIntoString (", ")));

    // The quality in use and the one the parameter asks for can differ; the report then gives the
    // reason.
    const int quality = processor.dsp.getQualityMode();
    const int requested = processor.stateController.getManager().getParameter (ParamIndex::quality).getIntValue();
    report ("quality:  " + juce::String (qualityName (quality)) +
            (quality != requested ? " (offline renders use the highest quality: shared setting "
                                    "rendering/always_highest_quality)"
                                  : juce::String()) +
            ", mode " + setup.describeParameter ("modeParam").fromFirstOccurrenceOf ("=", false, false));
    report (
        "latency:  " + juce::String (latency) + " samples (" + juce::String (1000.0 * latency / rate, 2) + " ms), " +
        (options.keepLatency ? "kept: the output is delayed by it" : "trimmed: the output lines up with the input"));

    const double startMs = juce::Time::getMillisecondCounterHiRes();
    // The processor delays its output, so `trim` extra samples are run to push the end of the
    // input out. With length 1000, trim 64 and blocks of 512, total is 1064 and the three blocks
    // keep 448, 512 and 40 samples: 1000 again.
    const juce::int64 total = length + trim;
    // Depends on the length of the audio, not on how long the render takes.
    const bool showProgress = (double) length / rate > progressAfterSeconds;
    juce::AudioBuffer<float> buffer (numChannels, block);
    juce::MidiBuffer midi;
    juce::int64 done = 0, blocks = 0;
    float peak = 0.0f;
    // -1 matches no percentage, so the first block reports even when it is at 0.
    int lastPercent = -1;

    while (done < total)
    {
        // Past the frames the file holds, silence: the tail that the trim needs.
        buffer.clear();

        // Zero or negative once the input is used up. The result of readNext can be ignored, as
        // frames it does not deliver stay silent from the clear above.
        if (const auto toRead = std::min ((juce::int64) block, length - done); toRead > 0)
            input.readNext (buffer, (int) toRead);

        {
            // JUCE hosts hold this lock around processBlock too; code that takes it to change the
            // processor's state waits until the block is done.
            const juce::ScopedLock cl (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }

        // The first `trim` samples of the whole render are dropped; no more than the input's length is kept.
        const juce::int64 keepFrom = std::max (done, (juce::int64) trim);
        // The last block is processed whole but kept only up to total. With a trim of 1000 and
        // blocks of 512, the first block has keepTo 512 below keepFrom 1000, so nothing of it is
        // written.
        const juce::int64 keepTo = std::min (done + block, total);

        if (keepTo > keepFrom)
        {
            const int start = (int) (keepFrom - done), n = (int) (keepTo - keepFrom);

            // Measured on the kept samples only and before conversion to the file's format, so it
            // can exceed 1.0 and reveal clipping.
            for (int c = 0; c < numChannels; ++c)
                peak = std::max (peak, buffer.getMagnitude (c, start, n));

            if (const auto written = output.write (buffer, start, n); written.failed())
                return fileError (written.getErrorMessage());
        }

        // Advances by whole blocks and so may pass total, which is why the percentage below takes
        // the smaller of the two and ends at exactly 100.
        done += block;
        ++blocks;

        if (showProgress && progress)
        {
            const int percent = (int) (100 * std::min (done, total) / total);

            // Called only when the whole percentage changes, with a fraction from 0 to 1, however
            // many blocks there are.
            if (percent != lastPercent)
                progress (percent / 100.0);

            lastPercent = percent;
        }
    }

    // Reached only when every block has been written; a failed write returns above without
    // committing.
    if (const auto r = output.commit(); r.failed())
        return fileError (r.getErrorMessage());

    // Covers the loop and the commit, but not the setup before them.
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    report ("blocks:   " + juce::String (blocks) + " blocks of " + juce::String (block) + " samples");
    report ("output:   " + options.output.getFullPathName() + " (WAV, " + (asFloat ? "32-bit float" : "24-bit") + ", " +
            juce::String (length) + " samples), peak " + decibels (peak) +
            (peak > 1.0f && !asFloat ? " (clipped in 24 bits; --format float keeps it)" : ""));
    // The floor of 1 ms keeps a very short render from dividing by zero; 10 s of audio in 0.5 s
    // gives 20x.
    report ("time:     " + juce::String (seconds, 2) + " s, " +
            juce::String (juce::roundToInt ((double) length / rate / std::max (seconds, 1e-3))) + "x real time");

    processor.releaseResources();
    return std::nullopt;
}
} // namespace kestrune
