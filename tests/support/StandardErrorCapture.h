#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kestrune::test
{
/** Holds what the process writes to standard error while it lives, in a file, and writes it out
    again when it stops. For what no logger of ours sees: a plug-in's JUCE is its own and prints
    its assertions there. */
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush (stderr);
        const int file = ::open (caught.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0)
            return;
        saved = ::dup (STDERR_FILENO);
        if (saved >= 0)
            ::dup2 (file, STDERR_FILENO);
        ::close (file);
    }

    ~StandardErrorCapture() { stop(); }

    /** Standard error as before; returns what was caught, after writing it there. */
    juce::String stop()
    {
        if (saved < 0)
            return {};

        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
        saved = -1;
        const auto text = caught.getFile().loadFileAsString();
        std::fputs (text.toRawUTF8(), stderr);
        return text;
    }

private:
    const juce::TemporaryFile caught;
    int saved = -1;

    JUCE_DECLARE_NON_COPYABLE (StandardErrorCapture)
};
} // namespace kestrune::test
