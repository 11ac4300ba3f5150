// brellix-render: our headless stand-in for a host. See RenderOptions::usage.

#include "tools/render/DemoSignal.h"
#include "tools/render/InterruptCleanup.h"
#include "tools/render/OfflineRender.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/WavFileOutput.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
int fail (int status, const juce::String& message)
{
    std::cerr << "brellix-render: error: " << message << std::endl;
    return status;
}

/** Where the lines that say what was done go: standard error when the WAV itself goes to
    standard output (OUTPUT - or /dev/stdout), so that stream carries the WAV alone. */
std::ostream& reportStream (const RenderOptions& options)
{
    struct stat out = {}, path = {};
    const bool same = ::fstat (STDOUT_FILENO, &out) == 0 &&
                      ::stat (options.output.getFullPathName().toRawUTF8(), &path) == 0 && out.st_dev == path.st_dev &&
                      out.st_ino == path.st_ino;
    return options.toStandardOutput || same ? std::cerr : std::cout;
}

int writeDemo (const RenderOptions& options)
{
    const auto signal = DemoSignal::make (options.demoRate, options.demoSeconds);
    WavFileOutput output;
    auto r = output.open (options.output, options.demoRate, signal.getNumChannels(), 24, signal.getNumSamples());

    if (r.wasOk())
        r = output.write (signal, 0, signal.getNumSamples());

    if (r.wasOk())
        r = output.commit();

    if (r.failed())
        return fail (RenderError::fileError, r.getErrorMessage());

    reportStream (options) << "demo:     " << options.output.getFullPathName() << " (WAV, 24-bit, "
                           << juce::String (options.demoRate, 0) << " Hz, stereo, " << signal.getNumSamples()
                           << " samples)" << std::endl;
    return 0;
}

/** On a terminal one line that counts up; otherwise a line every 25 %, so logs stay short. */
void showProgress (double fraction)
{
    static const bool terminal = isatty (STDERR_FILENO) != 0;
    const int percent = (int) (100.0 * fraction + 0.5);

    if (terminal)
        std::cerr << "\rrendering " << percent << " %" << (percent >= 100 ? "\n" : "") << std::flush;
    else if (percent % 25 == 0)
        std::cerr << "rendering " << percent << " %" << std::endl;
}
} // namespace
} // namespace kestrune

int main (int argc, char* argv[])
{
    kestrune::InterruptCleanup::install();
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    kestrune::RenderOptions options;

    if (const auto r = kestrune::RenderOptions::parse (args, options); r.failed())
        return kestrune::fail (kestrune::RenderError::badArguments, r.getErrorMessage());

    if (options.command == kestrune::RenderOptions::Command::help)
    {
        std::cout << kestrune::RenderOptions::usage();
        return 0;
    }

    // A WAV on a terminal is noise on the screen, and likely not what was meant.
    if (options.toStandardOutput && isatty (STDOUT_FILENO) != 0)
        return kestrune::fail (kestrune::RenderError::badArguments,
                               "OUTPUT '-' is standard output, which is a terminal: send it to a file or "
                               "another program (> out.wav, | program), or name a file");

    if (options.command == kestrune::RenderOptions::Command::demo)
        return kestrune::writeDemo (options);

    // The processor's framework expects JUCE's message thread and timers to exist, as in a host.
    const juce::ScopedJuceInitialiser_GUI juceGui;

    if (options.command == kestrune::RenderOptions::Command::list)
    {
        std::cout << kestrune::OfflineRender::listPresetsAndParameters();
        return 0;
    }

    kestrune::OfflineRender render (options);
    auto& report = kestrune::reportStream (options);
    const auto error =
        render.run ([&report] (const juce::String& line) { report << line << std::endl; }, kestrune::showProgress,
                    [] (const juce::String& line) { std::cerr << "brellix-render: warning: " << line << std::endl; },
                    [] (const juce::String& line) { std::cerr << "brellix-render: note: " << line << std::endl; });
    return error ? kestrune::fail (error->status, error->message) : 0;
}
