#include "product/plugin/standalone/StandaloneQuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
// Written by the signal handler, read on the message thread: a pipe is all a handler may use.
int quitPipe[2] = { -1, -1 };

void wakeMessageThread (int)
{
    const auto savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
    errno = savedErrno;
}

void quitAsTheCloseButtonDoes (int fd)
{
    char bytes[16];
    while (::read (fd, bytes, sizeof (bytes)) > 0)
    {
    }

    // JUCE's Standalone saves the state here, as its close button does, then quits.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace

void installStandaloneQuitSignals()
{
    if (!juce::JUCEApplicationBase::isStandaloneApp() || quitPipe[0] >= 0)
        return;

    // JUCE's message manager makes the run loop the pipe needs and, as it is made, sets its own
    // SIGINT handler, which quits without saving: made first, it cannot replace ours later.
    juce::MessageManager::getInstance();

    if (::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        quitPipe[0] = quitPipe[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], quitAsTheCloseButtonDoes);

    struct sigaction action
    {
    };
    action.sa_handler = wakeMessageThread;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGHUP, SIGINT })
        sigaction (signal, &action, nullptr);
}
} // namespace kestrune
