#include "tools/render/InterruptCleanup.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace kestrune
{
namespace
{
// SIGPIPE too: a report piped into a reader that quits (`| head`) ends the tool mid-render.
constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE };

// Written only while no file is being watched, read by the handler only when watching is set.
char watchedPath[4096];
volatile sig_atomic_t watching = 0;

extern "C" void removeWatchedFileAndReRaise (int sig)
{
    if (watching != 0)
        ::unlink (watchedPath);

    ::signal (sig, SIG_DFL);
    ::raise (sig);
}

sigset_t handledSet()
{
    sigset_t set;
    sigemptyset (&set);

    for (int sig : handledSignals)
        sigaddset (&set, sig);

    return set;
}
} // namespace

void InterruptCleanup::install()
{
    struct sigaction action = {};
    action.sa_handler = removeWatchedFileAndReRaise;
    action.sa_mask = handledSet();

    for (int sig : handledSignals)
    {
        // A shell that started us with a signal ignored (nohup, background jobs) keeps it ignored.
        struct sigaction old = {};

        if (::sigaction (sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;

        ::sigaction (sig, &action, nullptr);
    }
}

void InterruptCleanup::watch (const juce::File& file)
{
    const Deferral deferral;
    const auto path = file.getFullPathName();
    watching = 0;

    if ((size_t) path.getNumBytesAsUTF8() >= sizeof (watchedPath))
        return;

    std::strcpy (watchedPath, path.toRawUTF8());
    watching = 1;
}

void InterruptCleanup::forget()
{
    watching = 0;
}

InterruptCleanup::Deferral::Deferral()
{
    const auto set = handledSet();
    ::sigprocmask (SIG_BLOCK, &set, &previous);
}

InterruptCleanup::Deferral::~Deferral()
{
    ::sigprocmask (SIG_SETMASK, &previous, nullptr);
}
} // namespace kestrune
