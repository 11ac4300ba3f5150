/*
 * Checks the render tool from outside: a test prepares files in its private home, starts the tool
 * through runTool and judges the exit code, the text and the WAV written. Reports and lists are
 * read from standard output, errors, notes and progress from standard error, so runTool's second
 * argument decides what a test can see. Where a test loops over a table, SCOPED_TRACE names the
 * failing case, and the cases share one home: files and settings left by one are there for the
 * next. The helpers at the top build the signals, odd WAV files and settings that the tests need.
 */
#include "RenderToolSupport.h"

#include "framework/files/SettingsXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// Root mean square of x from index from to the end, which lets a caller leave out a filter's
// settling time. The mean divides by the number of samples left, so from must be below the size of
// x.
double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (double) (x.size() - from));
}

// Starts at phase 0. Over whole cycles the default amplitude of 0.5 gives an RMS of about 0.354.
std::vector<float> sine (double hz, double rate, int length, double amplitude = 0.5)
{
    std::vector<float> x ((size_t) length);

    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));

    return x;
}
/** A WAV of 64-bit float samples (format 3), which the tool does not read. */
void writeDoubleWav (const juce::File& file, int numSamples)
{
    juce::MemoryOutputStream out;
    // One channel of 8-byte samples: 100 samples make 800 bytes of data.
    const auto dataBytes = (juce::uint32) numSamples * 8;
    out.write ("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes for WAVE, 8 + 16 for the fmt chunk, 8 for the
    // data chunk's header, then the data. With 100 samples that is 836, in a file of 844 bytes.
    out.writeInt ((int) (4 + 8 + 16 + 8 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort (1);
    out.writeInt (48000);
    // Bytes per second, then bytes per frame and bits per sample. They have to agree with each
    // other and with the 8-byte doubles below, so that the sample format is the one thing that
    // sets this file apart.
    out.writeInt (48000 * 8);
    out.writeShort (8);
    out.writeShort (64);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    for (int i = 0; i < numSamples; ++i)
        out.writeDouble (0.25);

    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

/** The two ways a WAV holds no samples: a whole file that says so, one cut right after its header. */
void writeEmptyWavs (const juce::File& whole, const juce::File& cut)
{
    {
        // A writer given no samples: its header says none.
        juce::WavAudioFormat wav;
        // The inner scope ends the writer, and the stream with it, so that the size of whole is
        // final when it is read below.
        auto stream = whole.createOutputStream();
        ASSERT_NE (stream, nullptr);
        const std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
    }

    std::vector<float> x (100, 0.5f);
    writeWav (cut, { x, x });
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cut.loadFileAsData (bytes));
    // 100 frames of 2 channels at 4 bytes are 800 bytes. A difference of just that much proves
    // that both headers are equally long, so cutting at the size of whole removes all the samples
    // and leaves a header that still announces them.
    ASSERT_EQ (bytes.getSize(), whole.getSize() + 800);
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), (size_t) whole.getSize()));
}

/** The names in folder, but for the settings the processor keeps there (HOME's .config). */
juce::StringArray namesIn (const juce::File& folder)
{
    // The search does not go into subfolders. A folder's order is not fixed, so the names are
    // sorted to let two listings be compared with ==.
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (f.getFileName() != ".config")
            names.add (f.getFileName());

    names.sort (false);
    return names;
}

// Replaces the whole settings file, so nothing from an earlier call remains. The tool reads it in
// its own process, which means that it has to be written before runTool.
void writeSharedSetting (const juce::String& xml)
{
    const juce::File settings (SettingsXml::getDataFilePath ("KSN PLX Brellix.conf"));
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText (xml));
}
} // namespace

TEST_F (RenderToolTest, BadArgumentsGiveOneLineOnStdErrAndNoOutput)
{
    // The inputs are made before any run: one good file, and one for each reason to refuse an
    // input that needs a file or folder to exist.
    const auto in = impulse().getFullPathName();
    const auto out = file ("out.wav").getFullPathName();
    file ("notes.txt").replaceWithText ("not audio\n");
    file ("folder").createDirectory();
    // Three channels, one more than the stereo files that other tests render.
    writeWav (file ("three.wav"), Channels (3, std::vector<float> (100, 0.0f)));
    writeDoubleWav (file ("double.wav"), 100);
    writeEmptyWavs (file ("empty.wav"), file ("header-only.wav"));
    const auto named = [this] (const char* name) { return file (name).getFullPathName(); };

    // Each case gives the arguments, the exit code and a part of the message. The code is 2 where
    // the command line itself is refused and 1 where a file or folder it names cannot be used. The
    // good input and output paths are added to many cases so that the argument under test is the
    // one thing wrong.
    const struct
    {
        juce::StringArray args;
        int exitCode;
        juce::String says;
    } cases[] = {
        { { "--preset", "No Such Preset", in, out }, 2, "no preset named 'No Such Preset'" },
        { { "--preset", "30", in, out }, 2, "no preset number 30" },
        { { "--set", "hpFreq=80", in, out }, 2, "no parameter with the id 'hpFreq'" },
        { { "--set", "hpFreqParam=5000", in, out }, 2, "'5000' is outside the range" },
        { { "--set", "outGainParam=-18.5", in, out }, 2, "'-18.5' is outside the range" },
        { { "--set", "eqModelParam=4", in, out }, 2, "'4' is outside the range" },
        { { "--set", "hpFreqParam=abc", in, out }, 2, "cannot read 'abc' (10 Hz (Off) to 350 Hz)" },
        // The lowest number taken, where a word stands for it.
        { { "--set", "hpFreqParam=0", in, out }, 2, "hpFreqParam: '0' is outside the range 10 Hz (Off) to 350 Hz" },
        { { "--set", "hpFreqParam=9.5", in, out }, 2, "'9.5' is outside the range 10 Hz (Off) to 350 Hz" },
        { { "--set", "outGainParam=", in, out }, 2, "cannot read ''" },
        { { "--set", "eqModelParam=Martian", in, out }, 2, "cannot read 'Martian'" },
        { { "--quality", "Ultra", in, out }, 2, "qualityParam: cannot read 'Ultra'" },
        { { "--mode", "Wide", in, out }, 2, "modeParam: cannot read 'Wide'" },
        { { "--set", "hpFreqParam", in, out }, 2, "is not of the form ID=VALUE" },
        // Trailing text the parameter does not read: not a number's first characters.
        { { "--set", "outGainParam=5abc", in, out }, 2, "outGainParam: cannot read '5abc'" },
        { { "--set", "outGainParam=0x10", in, out }, 2, "outGainParam: cannot read '0x10'" },
        { { "--set", "outGainParam=3 kHz", in, out }, 2, "outGainParam: cannot read '3 kHz'" },
        { { "--set", "highBandFreqParam=2k5", in, out }, 2, "highBandFreqParam: cannot read '2k5'" },
        { { "--set", "eqModelParam=1,5", in, out }, 2, "eqModelParam: cannot read '1,5'" },
        // Options that would change nothing.
        { { "--demo", out, "--preset", "E Channel" }, 2, "--preset has no effect with --demo" },
        { { "--demo", out, "--block", "64" }, 2, "--block has no effect with --demo" },
        { { "--seconds", "3", in, out }, 2, "--seconds applies only to --demo" },
        { { "--rate", "44100", in, out }, 2, "--rate applies only to --demo" },
        { { "--demo", out, "--rate", "44100.5" }, 2, "--rate '44100.5' is not a whole number" },
        { { "--list", "--quality", "Eco" }, 2, "--quality has no effect with --list" },
        { { "--list", "--demo", out }, 2, "--demo and --list cannot be combined" },
        { { "--block", "0", in, out }, 2, "--block '0'" },
        { { "--block", "1k", in, out }, 2, "--block '1k'" },
        { { "--format", "mp3", in, out }, 2, "--format 'mp3'" },
        // An option twice: one of the two would be without effect.
        { { "--quality", "Eco", "--quality", "Live", in, out }, 2, "--quality is given twice ('Eco', then 'Live')" },
        { { "--preset", "1", "--preset", "2", in, out }, 2, "--preset is given twice ('1', then '2')" },
        { { "--format", "float", "--format", "24", in, out }, 2, "--format is given twice ('float', then '24')" },
        { { "--block", "64", "--block=128", in, out }, 2, "--block is given twice ('64', then '128')" },
        { { "--mode", "Left", "--mode", "Left", in, out }, 2, "--mode is given twice ('Left', then 'Left')" },
        { { "--keep-latency", in, out, "--keep-latency" }, 2, "--keep-latency is given twice; give it once" },
        { { "--demo", out, "--seconds", "2", "--seconds", "3" }, 2, "--seconds is given twice ('2', then '3')" },
        { { "--demo", out, "--rate", "44100", "--rate", "48000" }, 2, "--rate is given twice" },
        { { "--demo", out, "--demo", named ("other.wav") }, 2, "--demo is given twice" },
        { { "--list", "--list" }, 2, "--list is given twice" },
        { { "--set", "hpFreqParam=80", "--set", "hpFreqParam=100", in, out },
          2,
          "hpFreqParam is set twice ('--set hpFreqParam=80', then '--set hpFreqParam=100'); set each parameter once" },
        { { "--quality", "Eco", "--set", "qualityParam=Live", in, out },
          2,
          "qualityParam is set twice ('--quality Eco', then '--set qualityParam=Live')" },
        { { "--set", "modeParam=Left", "--mode", "Left", in, out }, 2, "modeParam is set twice" },
        // A saturation asked for that Eco does not run.
        { { "--quality", "Eco", "--set", "outSatModelParam=Deep", "--set", "outSatDriveParam=18", in, out },
          2,
          "'--set outSatModelParam=Deep' and '--set outSatDriveParam=18' would not be heard: Eco runs no output "
          "stage or EQ saturation" },
        { { "--set", "eqSatParam=On", "--quality", "Eco", in, out },
          2,
          "'--set eqSatParam=On' would not be heard: Eco runs no output stage or EQ saturation" },
        { { "--preset", "E Channel", "--quality", "Eco", "--set", "outSatDriveParam=12", in, out },
          2,
          "'--set outSatDriveParam=12' would not be heard" },
        // An empty user slot, by its name or number.
        { { "--preset", "USER001", in, out }, 2, "the user preset slot USER001 (number 20) is empty" },
        { { "--preset", "user010", in, out }, 2, "the user preset slot USER010 (number 29) is empty" },
        { { "--preset", "21", in, out }, 2, "the user preset slot USER002 (number 21) is empty" },
        // OUTPUT named for another format: what is written is WAV.
        { { in, named ("out.flac") }, 2, "out.flac' ends in .flac, but this tool writes WAV only" },
        { { in, named ("out.FLAC") }, 2, "ends in .FLAC, but this tool writes WAV only" },
        { { in, named ("out.aiff") }, 2, "ends in .aiff, but this tool writes WAV only" },
        { { in, named ("out.aif") }, 2, "ends in .aif, but" },
        { { in, named ("out.ogg") }, 2, "ends in .ogg, but" },
        { { in, named ("out.opus") }, 2, "ends in .opus, but" },
        { { in, named ("out.mp3") }, 2, "ends in .mp3, but" },
        { { in, named ("out.caf") }, 2, "ends in .caf, but" },
        { { in, named ("out.au") }, 2, "ends in .au, but" },
        { { in, named ("out.w64") }, 2, "ends in .w64, but" },
        { { in, named ("out.rf64") }, 2, "ends in .rf64, but" },
        { { "--demo", named ("demo.aiff") }, 2, "demo.aiff' ends in .aiff, but this tool writes WAV only" },
        { { "-", out }, 2, "INPUT '-' (standard input) cannot be read" },
        { { "--frobnicate", in, out }, 2, "unknown option '--frobnicate'" },
        { { in }, 2, "an input and an output file are needed" },
        { { in, out, "extra" }, 2, "unexpected argument 'extra'" },
        { { "--preset" }, 2, "--preset needs a value" },
        { { file ("missing.wav").getFullPathName(), out }, 1, "no such file" },
        { { file ("notes.txt").getFullPathName(), out }, 1, "not a WAV or AIFF file" },
        { { file ("folder").getFullPathName(), out }, 1, "folder': it is a folder" },
        { { "/dev/null", out }, 1, "cannot read '/dev/null': not a regular file" },
        { { file ("double.wav").getFullPathName(), out }, 1, "samples are 64-bit float; this tool reads WAV and AIFF" },
        { { file ("three.wav").getFullPathName(), out }, 1, "3 channels" },
        // No samples, whichever way.
        { { named ("empty.wav"), out }, 1, "cannot read '" + named ("empty.wav") + "': it holds no samples" },
        { { named ("header-only.wav"), out },
          1,
          "cannot read '" + named ("header-only.wav") + "': it holds no samples" },
        { { in, file ("no/such/folder/out.wav").getFullPathName() }, 1, "no such folder" },
        { { in, file ("folder").getFullPathName() }, 1, "it is a folder" },
    };

    // Taken once, after the inputs are made, so that they count as present. It is not taken again
    // inside the loop: a file left by one case makes the later cases fail too, and the first
    // failure is the one to look at.
    const auto before = namesIn (tempHome.home());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        // Standard error is captured here, so an error printed to standard output would not be
        // found.
        const auto run = runTool (c.args, true);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.output.startsWith ("brellix-render: error: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        // The final line break is trimmed first, as it could otherwise count as a further, empty
        // line.
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1) << run.output;
        EXPECT_EQ (namesIn (tempHome.home()), before); // nothing written, not even a temporary file
    }

    // No temporary file left beside the outputs either.
    EXPECT_EQ (file ("folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (RenderToolTest, AnImpulseComesOutAlignedWithTheInputInEveryQuality)
{
    // Latencies at 48 kHz: 183 samples in Full, 16 in Eco, none in Live.
    const auto in = impulse();
    // The latency is checked twice: as the number in the report, and as the place of the peak when
    // the latency is kept.
    const struct
    {
        const char* quality;
        int latency;
    } qualities[] = { { "Full", 183 }, { "Eco", 16 }, { "Live", 0 } };

    for (const auto& q : qualities)
    {
        // Neither size divides the 4800 samples: 512 leaves a last block of 192 and 33 leaves one
        // of 15. Blocks of 33 are also shorter than the 183 samples of latency in Full, so the
        // trimming has to run across several blocks.
        for (const char* block : { "512", "33" })
        {
            SCOPED_TRACE (juce::String (q.quality) + ", block " + block);
            // The name holds quality and block size, as in Full512.wav, so each trimmed render has
            // a file of its own.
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
                // The output is as long as the input although the latency was taken off its front.
                // A trim that was one sample short would put the peak at 1.
                EXPECT_EQ (indexOfPeak (channel), 0);
                EXPECT_NEAR (channel[0], 1.0, 0.1);
                // The last 4400 samples must be close to silent, which would show an echo or noise
                // left by the processing. The first 400 are skipped to leave room for the filters'
                // ringing.
                EXPECT_LT (rms (channel, 400), 1e-4);
            }

            // This name is the same on every turn, so each run has to replace the file of the turn
            // before.
            const auto kept = file ("kept.wav");
            ASSERT_EQ (runTool ({ "--keep-latency", "--quality", q.quality, "--block", block, in.getFullPathName(),
                                  kept.getFullPathName() },
                                false)
                           .exitCode,
                       0);
            const auto delayed = readAudio (kept);
            ASSERT_EQ (delayed.channels.size(), 2u);
            EXPECT_EQ (delayed.channels[0].size(), 4800u);
            // Untrimmed, the peak sits at the latency itself: index 183 in Full, 16 in Eco and 0
            // in Live. The length stays 4800, so the delay is not added to the file.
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
    // Half a second of mono at 16 bits. The format, rate and channel count differ from the
    // impulse's, so the report and the output have to follow the input and not fixed values.
    writeAudio (in, aiff, { sine (40.0, rate, 22050) }, rate, 16);

    const auto filtered = file ("filtered.wav");
    // The preset is given in lower case and must be reported as HF Tilt, which shows that case
    // does not matter. The high pass setting comes on top of the preset.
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
    // The first 4410 samples, 0.1 s, are left out while the filter settles. The 17640 that remain
    // hold 16 whole cycles of 40 Hz, so no partial cycle skews the RMS. The input's is about
    // 0.354, which puts the limit near 0.035, or 20 dB down.
    EXPECT_LT (rms (result.channels[0], 4410), 0.1 * rms (input.channels[0], 4410));

    const auto open = file ("open.wav");
    ASSERT_EQ (runTool ({ "--set", "hpFreqParam=Off", in.getFullPathName(), open.getFullPathName() }, false).exitCode,
               0);
    // The control for the test above: with the filter off, the same sine keeps its level within 5
    // %, so the loss cannot come from the rest of the path.
    EXPECT_NEAR (rms (readAudio (open).channels[0], 4410) / rms (input.channels[0], 4410), 1.0, 0.05);
}

TEST_F (RenderToolTest, SetReadsTheParametersOwnUnitWordsAndTexts)
{
    const auto in = impulse().getFullPathName();
    const auto out = file ("out.wav").getFullPathName();
    // The left text is what a user types, the right one what the report says after parsing. The
    // right one is the parameter's own wording: 1.2 kHz comes back as 1200 Hz, but 16k as 16.0
    // kHz. A comma is taken as a decimal point for the gain, and 10, the bottom of the high pass
    // range, reads as Off.
    const struct
    {
        const char* setting;
        const char* readsAs;
    } cases[] = {
        { "outGainParam=-3 dB", "outGainParam=-3.0 dB" },
        { "outGainParam=+2.5dB", "outGainParam=2.5 dB" },
        { "outGainParam=1,5", "outGainParam=1.5 dB" },
        { "highBandFreqParam=1.2 kHz", "highBandFreqParam=1200 Hz" },
        { "highBandFreqParam=16k", "highBandFreqParam=16.0 kHz" },
        { "midBandFreqParam=800Hz", "midBandFreqParam=800 Hz" },
        { "hpFreqParam=off", "hpFreqParam=Off" },
        { "eqModelParam=german", "eqModelParam=German" },
        { "eqModelParam=3", "eqModelParam=Soviet" },
        { "hpFreqParam=10", "hpFreqParam=Off" },
        { "lowBandShapeParam=Bell", "lowBandShapeParam=Bell" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        const auto run = runTool ({ "--set", c.setting, in, out }, false);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The prefix ties the match to the start of the settings line, so the text cannot be found
        // elsewhere in the report.
        EXPECT_TRUE (run.output.contains (juce::String ("settings: ") + c.readsAs)) << run.output;
    }
}

TEST_F (RenderToolTest, EcoNotesAPresetsSaturationItLeavesOut)
{
    const auto in = impulse().getFullPathName();
    const auto out = file ("out.wav").getFullPathName();
    // The fixed start of the note. The check below adds the case's own words and the fixed end
    // with its line break, so the note is compared as one whole line.
    const juce::String note = "brellix-render: note: Eco runs no output stage or EQ saturation: the preset's ";
    const struct
    {
        juce::StringArray args;
        /** The note's end, or empty for none. */
        juce::String says;
        /** Offline renders in Full by the shared setting. */
        bool highestQuality = false;
    } cases[] = {
        // E Channel: EQ Sat On and OUT Stage Deep; N 1081: Silky alone; HF Tilt: EQ Sat alone.
        { { "--preset", "E Channel", "--quality", "Eco" }, "output stage and EQ saturation are not heard" },
        { { "--preset", "N 1081", "--quality", "Eco" }, "output stage is not heard" },
        { { "--preset", "HF Tilt", "--quality", "Eco" }, "EQ saturation is not heard" },
        { { "--preset", "E Channel", "--quality", "Eco", "--set", "outSatModelParam=Linear", "--set",
            "eqSatParam=Off" },
          {} },
        { { "--preset", "E Channel", "--quality", "Full" }, {} },
        { { "--preset", "E Channel", "--quality", "Live" }, {} },
        // The drive of a stage that is off changes nothing in any quality.
        { { "--quality", "Eco", "--set", "outSatDriveParam=12" }, {} },
        { { "--preset", "E Channel", "--quality", "Eco", "--set", "outSatModelParam=Deep" }, {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        // Written for every case, with yes or no, so that no case inherits the setting of the one
        // before. With yes the last case renders in Full despite --quality Eco: its Deep
        // saturation is heard, and there is neither a note nor the refusal that Eco gives
        // otherwise.
        writeSharedSetting (juce::String ("<Kestrune><rendering always_highest_quality=\"") +
                            (c.highestQuality ? "yes" : "no") + "\"/></Kestrune>");
        // A copy, since the table is const. Input and output go last, after the options.
        auto args = c.args;
        args.addArray (juce::StringArray{ in, out });
        const auto run = runTool (args, true);
        EXPECT_EQ (run.exitCode, 0) << run.output;

        // No expected text means that the word note: must not appear at all, whatever would follow
        // it.
        if (c.says.isEmpty())
            EXPECT_FALSE (run.output.contains ("note:")) << run.output;
        else
            EXPECT_TRUE (run.output.contains (note + c.says + " (--quality Full or Live runs them)\n")) << run.output;

        // The note does not stop the render. A file that could not be read would give 0 channels
        // here.
        EXPECT_EQ (readAudio (file ("out.wav")).channels.size(), 2u);
    }
}

// How fast it renders is measured, not tested (see the README): a busy machine may be slow.
TEST_F (RenderToolTest, SixtySecondsOfStereoRenderWholeWithProgress)
{
    // demo reports a failed run itself and still returns the path, so after such a failure the
    // render below fails as well.
    const auto input = demo ("demo.wav", "60");
    const auto out = file ("rendered.wav");
    // Progress goes to standard error, so that is the stream captured.
    const auto run = runTool ({ "--preset", "E Channel", input.getFullPathName(), out.getFullPathName() }, true);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("rendering 50 %")) << run.output;
    EXPECT_TRUE (run.output.contains ("rendering 100 %")) << run.output;

    const auto result = readAudio (out);
    ASSERT_EQ (result.channels.size(), 2u);
    // 2,880,000 samples: nothing is lost at the end of a long render, even with the latency
    // trimmed from its start.
    EXPECT_EQ (result.channels[0].size(), 60u * 48000u);
}

TEST_F (RenderToolTest, PresetNamesThatAreNotCharactersLeaveTheSettingsFileInPlace)
{
    // A lone surrogate as JUCE's writer stores it, and as CESU-8 bytes.
    const juce::File settings (SettingsXml::getDataFilePath ("KSN PLX Brellix.conf"));
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    // 55296 is 0xD800, and the bytes ED A0 80 carry the same value, so both forms of the lone
    // surrogate are covered. The literal is split before the d because \x takes in every hex digit
    // that follows and would read it as part of the last byte.
    const std::string text =
        "<Kestrune><presets><preset _No_=\"1000\" _Name_=\"a&#55296;b\"/><preset _No_=\"1001\" _Name_=\"Other\"/>"
        "<preset _No_=\"1002\" _Name_=\"c\xed\xa0\x80"
        "d\"/></presets></Kestrune>";
    // Written as raw bytes: going through a juce::String would mean treating the invalid sequence
    // as text first.
    ASSERT_TRUE (settings.replaceWithData (text.data(), text.size()));

    // U+FFFD, the replacement character, is expected where each surrogate stood, with the letters
    // around it kept.
    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);

    // The second run shows that the first left the settings in a state that still lists all three
    // names.
    for (int run = 0; run < 2; ++run)
    {
        const auto list = runTool ({ "--list" }, false);
        EXPECT_EQ (list.exitCode, 0);
        EXPECT_TRUE (list.output.contains ("a" + replacement + "b")) << list.output;
        EXPECT_TRUE (list.output.contains ("Other")) << list.output;
        EXPECT_TRUE (list.output.contains ("c" + replacement + "d")) << list.output;
    }

    EXPECT_TRUE (settings.existsAsFile());
    // A settings file set aside under an .unreadable name would mean that the presets were given
    // up as damaged, so no such file may lie beside it.
    EXPECT_TRUE (
        settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable*").isEmpty());
}

TEST_F (RenderToolTest, HelpListAndDemoSayWhatTheyDo)
{
    const auto help = runTool ({ "--help" }, false);
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("trimmed")) << help.output;
    EXPECT_TRUE (help.output.contains ("--keep-latency")) << help.output;

    // Number 19 is a preset with contents and 20 is the first user slot, so the two sides of that
    // border are checked: the empty mark belongs on 20 and must be absent from 19.
    const auto list = runTool ({ "--list" }, false);
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_TRUE (list.output.contains ("19  LF Tilt")) << list.output;
    EXPECT_TRUE (list.output.contains ("10 Hz (Off) to 350 Hz, default Off")) << list.output;
    EXPECT_TRUE (list.output.contains ("20  USER001 (empty)")) << list.output;
    EXPECT_FALSE (list.output.contains ("19  LF Tilt (empty)")) << list.output;

    const auto shortDemo = file ("short.wav");
    // Both values differ from those of the other demo, 60 seconds at 48 kHz, so --seconds and
    // --rate must really be used: 2 × 44100 gives the 88200 samples expected below.
    ASSERT_EQ (runTool ({ "--demo", shortDemo.getFullPathName(), "--seconds", "2", "--rate", "44100" }, false).exitCode,
               0);
    const auto result = readAudio (shortDemo);
    ASSERT_EQ (result.channels.size(), 2u);
    EXPECT_EQ (result.channels[0].size(), 88200u);
    EXPECT_EQ (result.rate, 44100.0);

    // The largest absolute sample over both channels. The lower bound rules out a silent or very
    // faint demo, the upper one a demo without headroom.
    float peak = 0.0f;

    for (const auto& channel : result.channels)
        for (float x : channel)
            peak = std::max (peak, std::abs (x));

    EXPECT_GT (peak, 0.25f);
    EXPECT_LT (peak, 0.71f); // below -3 dBFS
}
} // namespace kestrune
