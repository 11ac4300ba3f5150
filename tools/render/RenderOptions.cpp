/*
 * Turns the program's argument list into one RenderOptions, or into an error message for main to
 * print. A single pass from left to right splits options from their values, has a small reader
 * check a value's form and store it, then looks for a repeat; bare paths are set aside. Which
 * options fit together is judged after that pass, since the command may come last on the line, and
 * only then are the bare paths counted and stored. The first failure ends the parse with the
 * struct partly filled, so its contents count only on success.
 */
#include "tools/render/RenderOptions.h"

#include "framework/text/AsciiCase.h"
#include "tools/render/WavFileOutput.h"

namespace kestrune
{
namespace
{
// Resolves a relative path against the current directory, while getChildFile takes an absolute one
// as it stands. The detour is needed because juce::File's own constructor expects an absolute
// path.
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** OUTPUT as given: "-" is standard output, as for most command-line tools. */
juce::Result readOutput (const juce::String& path, RenderOptions& out)
{
    // The flag and the path are set together: code that opens the output needs only the path,
    // while the flag remembers that the user typed "-". The name check below runs on either kind
    // of path.
    out.toStandardOutput = path == "-";
    out.output = out.toStandardOutput ? juce::File ("/dev/stdout") : fileFromArgument (path);
    return WavFileOutput::checkName (out.output);
}

/** A whole decimal number within min..max, nothing else. */
bool readInt (const juce::String& text, int min, int max, int& out)
{
    const auto t = text.trim();

    // Nine digits at most, so the largest text let through, 999999999, still fits a 32-bit int and
    // the range test below sees the true number. Signs, points and exponents are refused with the
    // other non-digits: "-5" and "1e3" both fail.
    if (t.isEmpty() || t.length() > 9 || !t.containsOnly ("0123456789"))
        return false;

    // Written before the range test, so out may hold an out-of-range number when this returns
    // false.
    out = t.getIntValue();
    return out >= min && out <= max;
}

bool readNumber (const juce::String& text, double min, double max, double& out)
{
    const auto t = text.trim();

    // Digits and at most one point: "2.5" passes, while "1.2.3", "-1", "1e3" and "2,5" fail.
    // Letters being refused also keeps "nan" and "inf" away from the comparisons below.
    if (t.isEmpty() || !t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
        return false;

    out = t.getDoubleValue();
    return out >= min && out <= max;
}

bool readFormat (const juce::String& text, RenderOptions::SampleFormat& out)
{
    // Folded to lower case first, so "Float" and "PCM24" match too. An unknown word leaves out as
    // it was.
    const auto t = ascii::toLowerCase (text.trim());

    if (t == "24" || t == "pcm24" || t == "int24")
        out = RenderOptions::SampleFormat::pcm24;
    else if (t == "float" || t == "float32" || t == "32f")
        out = RenderOptions::SampleFormat::float32;
    else
        return false;

    return true;
}

juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}

/** An option given twice would leave one of the two without effect: --set alone may repeat (for
    different parameters; the render checks that). */
juce::Result checkNotRepeated (const juce::String& option, const juce::String& value, juce::StringArray& seen,
                               juce::StringArray& values)
{
    if (option == "--set")
        return juce::Result::ok();

    // The two arrays run in parallel: values[n] is what seen[n] was first given with. They must
    // grow together, and a flag without a value adds an empty string to keep them in step.
    const int earlier = seen.indexOf (option);

    if (earlier < 0)
    {
        seen.add (option);
        values.add (value);
        return juce::Result::ok();
    }

    // Both values are quoted so the user can see which to drop: "--block 256 --block 512" gives
    // "--block is given twice ('256', then '512'); give it once". A flag such as --list has no
    // values to show, so the brackets are left out.
    const auto both = value.isEmpty() && values[earlier].isEmpty()
                          ? juce::String()
                          : " (" + quoted (values[earlier]) + ", then " + quoted (value) + ")";
    return juce::Result::fail (option + " is given twice" + both + "; give it once");
}

/** An option that would change nothing in the command given is a mistake worth saying, not ignoring. */
juce::Result checkOptionsApply (RenderOptions::Command command, const juce::StringArray& given)
{
    static const juce::StringArray demoOptions{ "--seconds", "--rate" };
    static const juce::StringArray commands{ "--demo", "--list" };

    // Has to come before the loop, which skips both command options. The command field keeps only
    // the later of the two, so without this test "--demo x.wav --list" would run as a plain list.
    if (given.contains ("--demo") && given.contains ("--list"))
        return juce::Result::fail ("--demo and --list cannot be combined");

    for (const auto& option : given)
    {
        if (commands.contains (option))
            continue;

        if (command == RenderOptions::Command::render && demoOptions.contains (option))
            return juce::Result::fail (option + " applies only to --demo");

        // The demo is steered by its length and rate alone, so "--demo x.wav --format float" is
        // refused rather than written as 24-bit without a word.
        if (command == RenderOptions::Command::demo && !demoOptions.contains (option))
            return juce::Result::fail (option + " has no effect with --demo");

        if (command == RenderOptions::Command::list)
            return juce::Result::fail (option + " has no effect with --list");
    }

    return juce::Result::ok();
}
} // namespace

juce::Result RenderOptions::parse (const juce::StringArray& args, RenderOptions& out)
{
    // Starts from the defaults whatever the caller passed in, so options that are not given keep
    // the values declared in the struct.
    out = RenderOptions();
    juce::StringArray positional, given, once, onceValues;

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String value;
        bool hasInlineValue = false;

        // Cuts at the first '=' only, so "--set=hpFreqParam=80" becomes --set with the value
        // "hpFreqParam=80". A path such as "a=b.wav" has no leading dashes and stays whole.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // The option's value: after '=' or the next argument.
        auto takeValue = [&] (juce::String& v) -> bool
        {
            // Taking the next argument also moves the loop on, or it would be read again as a
            // path. That argument is taken whatever it looks like, which is how "--demo -" reaches
            // standard output. An inline value may be empty ("--block="): this still returns true,
            // and the option's own check has to deal with it.
            if (hasInlineValue)
                v = value;
            else if (i + 1 < args.size())
                v = args[++i];
            else
                return false;

            return true;
        };

        const auto missing = [&arg] { return juce::Result::fail (arg + " needs a value (see --help)"); };
        juce::String v;

        // Help wins over what follows it, which is not looked at, but not over an earlier mistake:
        // "--block x --help" reports the block size, "--help --block x" prints the help.
        if (arg == "-h" || arg == "--help")
        {
            out.command = Command::help;
            return juce::Result::ok();
        }

        if (hasInlineValue && (arg == "--list" || arg == "--keep-latency"))
            return juce::Result::fail (arg + " takes no value");

        // Collects the option names for checkOptionsApply, --set included, which the repeat check
        // leaves out of its own list.
        if (arg.startsWith ("--"))
            given.addIfNotAlreadyThere (arg);

        if (arg == "--list")
        {
            out.command = Command::list;
        }
        else if (arg == "--keep-latency")
        {
            out.keepLatency = true;
        }
        else if (arg == "--preset")
        {
            // An empty name is refused here because an empty preset field means that none was
            // asked for; the option would otherwise be dropped silently.
            if (!takeValue (v) || v.trim().isEmpty())
                return missing();

            out.preset = v.trim();
        }
        else if (arg == "--set")
        {
            if (!takeValue (v))
                return missing();

            const auto id = v.upToFirstOccurrenceOf ("=", false, false).trim();

            // Only the '=' and a non-empty id are demanded. The value may be empty or contain a
            // further '=', and is left for the processor's parameter to judge.
            if (!v.containsChar ('=') || id.isEmpty())
                return juce::Result::fail ("--set " + quoted (v) + " is not of the form ID=VALUE, e.g. hpFreqParam=80");

            out.settings.push_back ({ id, v.fromFirstOccurrenceOf ("=", false, false).trim(), "--set " + v.trim() });
        }
        else if (arg == "--quality" || arg == "--mode")
        {
            if (!takeValue (v))
                return missing();

            // The short forms join the same list as --set, so they are applied in their place on
            // the command line. The third field keeps the user's own words, so a message can say
            // "--quality Eco" instead of naming a --set that was not typed.
            out.settings.push_back (
                { arg == "--quality" ? "qualityParam" : "modeParam", v.trim(), arg + " " + v.trim() });
        }
        else if (arg == "--block")
        {
            if (!takeValue (v))
                return missing();

            if (!readInt (v, 1, maxBlockSize, out.blockSize))
                return juce::Result::fail ("--block " + quoted (v) + " is not a whole number from 1 to " +
                                           juce::String (maxBlockSize));
        }
        else if (arg == "--format")
        {
            if (!takeValue (v))
                return missing();

            if (!readFormat (v, out.format))
                return juce::Result::fail ("--format " + quoted (v) + " is not one of 24, float");
        }
        else if (arg == "--demo")
        {
            if (!takeValue (v) || v.trim().isEmpty())
                return missing();

            out.command = Command::demo;

            if (const auto r = readOutput (v.trim(), out); r.failed())
                return r;
        }
        else if (arg == "--seconds")
        {
            if (!takeValue (v))
                return missing();

            // Accepted here even before any --demo has been seen, so "--seconds 3 --demo x.wav"
            // works; without --demo it is refused after the loop.
            if (!readNumber (v, 0.1, maxDemoSeconds, out.demoSeconds))
                return juce::Result::fail ("--seconds " + quoted (v) + " is not a number from 0.1 to " +
                                           juce::String (maxDemoSeconds));
        }
        else if (arg == "--rate")
        {
            if (!takeValue (v))
                return missing();

            // Read through an int because demoRate is a double and only whole rates are taken:
            // 44100 passes, 44100.5 does not.
            int rate = 0;

            if (!readInt (v, (int) minRate, (int) maxRate, rate))
                return juce::Result::fail ("--rate " + quoted (v) + " is not a whole number of Hz from " +
                                           juce::String (minRate) + " to " + juce::String (maxRate));

            out.demoRate = rate;
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            // A lone "-" is let past as a path, since it can stand for the output. A file whose
            // name begins with a dash has to be given as "./-name.wav".
            return juce::Result::fail ("unknown option " + quoted (arg) + " (see --help)");
        }
        else
        {
            // The jump skips the repeat check below, which is for options: two equal paths would
            // otherwise be reported as an option given twice.
            positional.add (args[i]);
            continue;
        }

        // Runs after the value was read and stored, so a malformed second value is reported as
        // malformed, not as a repeat. The later value has already replaced the first by then,
        // which does no harm as the parse ends here.
        if (const auto r = checkNotRepeated (arg, v.trim(), once, onceValues); r.failed())
            return r;
    }

    if (const auto r = checkOptionsApply (out.command, given); r.failed())
        return r;

    if (out.command != Command::render)
    {
        // The demo's path came as the value of --demo and a list needs none, so a bare path
        // belongs to neither command.
        if (!positional.isEmpty())
            return juce::Result::fail ("unexpected argument " + quoted (positional[0]) + " (see --help)");

        return juce::Result::ok();
    }

    // With too many paths the third is named, the first one beyond the two expected. An unquoted
    // space shows up this way: "my song.wav out.wav" arrives as three, and the message names
    // 'out.wav'.
    if (positional.size() != 2)
        return juce::Result::fail (positional.size() < 2
                                       ? "an input and an output file are needed (see --help)"
                                       : "unexpected argument " + quoted (positional[2]) + " (see --help)");

    // Readers seek in the file, which standard input cannot do.
    if (positional[0] == "-")
        return juce::Result::fail ("INPUT '-' (standard input) cannot be read: the input must be a file");

    out.input = fileFromArgument (positional[0]);
    return readOutput (positional[1], out);
}

juce::String RenderOptions::usage()
{
    // The defaults and limits quoted in this text (512, 65536, 6, 48000) are typed in, not taken
    // from the constants in RenderOptions, so a change there has to be repeated here. The raw
    // string ends at the first closing bracket followed directly by a double quote, a pair the
    // text must therefore avoid.
    return R"(Usage:
  brellix-render [options] INPUT OUTPUT
  brellix-render --demo OUTPUT [--seconds S] [--rate HZ]
  brellix-render --list

Renders an audio file through KSN PLX Brellix, offline, as a host would: the processor
is loaded directly, set up, prepared for the file's sample rate and fed the file in blocks
of a fixed size. INPUT is a mono or stereo WAV or AIFF file (8- to 32-bit integer or 32-bit
float samples); one cut short renders what it holds, with a warning; one that holds no
samples (empty, or cut right after its header) is refused.
OUTPUT is written as WAV, with the input's rate and channels, whatever its name: a name that
ends in another audio format's extension (.flac, .aiff, .aif, .ogg, .opus, .mp3, .caf, .au,
.w64, .rf64, ...) is refused. A file is written through a temporary file beside it, so a
failed or interrupted render leaves none (a replaced file keeps its permissions; a symbolic
link's target is written); a device, FIFO or pipe in place, as a stream. OUTPUT - is standard
output (not a terminal: send it to a file or a program), the report then going to standard
error, as it does with OUTPUT /dev/stdout. OUTPUT may not be INPUT.

Latency: the processor delays its output by the latency it reports (183 samples in Full
at 44.1/48 kHz, 16 in Eco, none in Live). By default the output is trimmed by that many
samples, with the tail rendered, so it lines up with the input sample for sample and has
the input's length. --keep-latency writes the output as the processor gives it instead:
same length, delayed by the latency.

Options (each at most once, but --set, once per parameter):
  --preset NAME|INDEX   start from a preset, by name (any case) or index (--list shows them;
                        an empty user slot is refused)
  --set ID=VALUE        set a parameter by id, the value as the parameter reads it (a number,
                        its unit if any, or one of its texts):
                        --set hpFreqParam=80  --set highBandFreqParam=1.2k
                        --set eqModelParam=German  --set hpFreqParam=Off
                        repeatable for different parameters; applied in order, after the
                        preset. A word at the end of a range stands for the number there:
                        hpFreqParam's range is 10 Hz (Off) to 350 Hz
  --quality Full|Eco|Live     the same as --set qualityParam=...
  --mode Mono|Stereo|Sum|Diff|Left|Right   the same as --set modeParam=...
  --block N             host block size in samples, 1 to 65536 (default 512)
  --format 24|float     output samples: 24-bit integer (default) or 32-bit float
  --keep-latency        do not trim the latency (see above)
  --demo OUTPUT         write a demo signal of our own instead of rendering: a chord, a noise
                        burst and a sine sweep, stereo, 24-bit WAV (OUTPUT as above)
  --seconds S           length of the demo signal (default 6); only with --demo
  --rate HZ             sample rate of the demo signal, a whole number (default 48000);
                        only with --demo
  --list                list the presets and the parameters with their ranges and texts
  -h, --help            this text

Eco runs the bands and the high pass only: no output stage (outSatModelParam,
outSatDriveParam) and no EQ saturation (eqSatParam). In Eco, a --set that turns one on, or
drives one the preset turned on, is an error; a preset's own is left out with a note on
standard error.

The quality setting "Always use highest quality for offline rendering" (shared setting
rendering/always_highest_quality = yes) applies here too: it renders in Full.

Prints what it did (preset, settings, rate, blocks, latency, peak) on standard output and
progress, warnings and notes on standard error (progress for inputs longer than a few seconds).
Exit status: 0 done; 1 a file could not be read or written (or the input holds no samples);
2 bad arguments (unknown or repeated option, a parameter set twice, preset or parameter id
unknown, an empty user preset slot, a value outside the range or unreadable, an option that
has no effect in the command, a saturation set that Eco does not run, OUTPUT named for
another format or the same file as INPUT).
)";
}
} // namespace kestrune
