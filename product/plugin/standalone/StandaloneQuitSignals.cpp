#include "product/plugin/standalone/StandaloneQuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
// Written by the signal handler, read on the message thread: a pipe is all a handler may use.
int quitPipe[2] = { -1, -1 };
// Posted by a quit's start (a signal handler may post too); null outside the Standalone.
sem_t* quitStarted = nullptr;

void wakeMessageThread (int)
{
    const auto savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);

    if (quitStarted != nullptr)
        ::sem_post (quitStarted);

    errno = savedErrno;
}

// Waits for a quit to start, then ends the process once it has taken the bound: the message
// thread may sit in the kernel (a page brought back in, a sync) for as long as the machine's
// i/o makes it, and what the user set was written as it changed.
void boundQuits()
{
    pthread_setname_np (pthread_self(), "Quit bound");

    while (::sem_wait (quitStarted) != 0)
    {
    }

    timespec until{};
    ::clock_gettime (CLOCK_MONOTONIC, &until);
    until.tv_sec += quitBoundSeconds;

    while (::clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0)
    {
    }

    static const char message[] = "KSN PLX Brellix: the quit took longer than its bound and ended there\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
    ::_exit (0);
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

void boundStandaloneQuit()
{
    if (quitStarted != nullptr)
        ::sem_post (quitStarted);
}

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

    // Made before the handlers, which post it; never destroyed, as the thread never ends.
    static sem_t started;

    if (::sem_init (&started, 0, 0) == 0)
    {
        quitStarted = &started;
        std::thread (boundQuits).detach();
    }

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
