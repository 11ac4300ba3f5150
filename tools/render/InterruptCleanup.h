#pragma once

#include <juce_core/juce_core.h>

#include <csignal>

namespace kestrune
{
/**
    Removes the render's hidden temporary file when the tool is interrupted (SIGINT, SIGTERM,
    SIGHUP, SIGPIPE), then lets the signal end the process as it would have. The handler only calls
    unlink, signal and raise on a path stored beforehand, so it is async-signal-safe. One file
    at a time: the tool writes one output.
*/
class InterruptCleanup
{
public:
    /** Installs the handlers; call once, before any file is created. */
    static void install();
    /** The file to remove if a signal arrives; set before the file is created. */
    static void watch (const juce::File& file);
    /** Stops watching (the file was renamed into place or removed). */
    static void forget();

    /** Holds the signals back for its lifetime, so a rename and the forget after it happen together. */
    class Deferral
    {
    public:
        Deferral();
        ~Deferral();

    private:
        sigset_t previous;
    };
};
} // namespace kestrune
