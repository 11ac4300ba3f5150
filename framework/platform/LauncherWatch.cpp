#include "framework/platform/LauncherWatch.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
constexpr int launchedWell = 0, launchFailed = 1;

/** In the go-between: the program's verdict, waiting at most patienceMs. Only calls a forked
    child of a threaded process may make (waitpid, nanosleep). */
int awaitVerdict (pid_t program, int patienceMs)
{
    constexpr int stepMs = 20;
    const timespec step{ 0, stepMs * 1000000L };

    for (int waited = 0;; waited += stepMs)
    {
        int status = 0;
        const auto ended = waitpid (program, &status, WNOHANG);

        if (ended == program)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? launchedWell : launchFailed;
        if ((ended < 0 && errno != EINTR) || waited >= patienceMs)
            return launchedWell;

        nanosleep (&step, nullptr);
    }
}

/** Closes descriptors first to last (at most up to limit, where the kernel cannot close a range). */
void closeDescriptors (unsigned int first, unsigned int last, unsigned int limit)
{
    if (first > last || close_range (first, last, 0) == 0)
        return;
    for (auto fd = first; fd <= last && fd < limit; ++fd)
        close ((int) fd);
}

/** In the go-between, right after the fork: what the host holds without close-on-exec (JUCE's
    message socket, ALSA's devices) would outlive the host in the program. Keeps standard output
    and error, reads standard input from /dev/null, and moves the status pipe's end above them.
    Returns that end, or -1. Async-signal-safe calls only. */
int leaveTheHostsDescriptors (const int pipeFds[2], unsigned int limit)
{
    const auto status = fcntl (pipeFds[1], F_DUPFD_CLOEXEC, 3);
    if (status < 0)
        return -1;
    close (pipeFds[0]);
    close (pipeFds[1]);

    const auto null = open ("/dev/null", O_RDWR);
    if (null > STDIN_FILENO)
        dup2 (null, STDIN_FILENO);

    closeDescriptors (3, (unsigned int) status - 1, limit);
    closeDescriptors ((unsigned int) status + 1, ~0u, limit);
    return status;
}

bool endedWell (int status)
{
    return WIFEXITED (status) && WEXITSTATUS (status) == launchedWell;
}
} // namespace

LauncherWatch::LauncherWatch (int patienceMsIn) : juce::Thread ("Launcher watch"), patienceMs (patienceMsIn) {}

LauncherWatch::~LauncherWatch()
{
    stop();
}

bool LauncherWatch::start (const juce::StringArray& argumentList, std::function<void()> onFailure)
{
    bool started = false;
    const auto goBetween = startWithGoBetween (argumentList, patienceMs, started);

    if (goBetween < 0)
        return false;

    {
        const juce::ScopedLock guard (awaitedLock);
        // A program that never started is reported by the return value: its go-between is only reaped.
        awaited.push_back ({ goBetween, started ? std::move (onFailure) : std::function<void()>() });
    }

    if (!isThreadRunning())
        startThread (juce::Thread::Priority::low);
    notify();
    return started;
}

bool LauncherWatch::stop (int timeOutMs)
{
    const bool ended = stopThread (timeOutMs);

    const juce::ScopedLock guard (awaitedLock);
    for (const auto& a : awaited)
    {
        kill (a.goBetween, SIGKILL);
        waitpid (a.goBetween, nullptr, 0);
    }
    awaited.clear();
    return ended;
}

bool LauncherWatch::isAwaiting()
{
    const juce::ScopedLock guard (awaitedLock);
    return !awaited.empty();
}

void LauncherWatch::run()
{
    while (!threadShouldExit())
    {
        bool idle = false;
        {
            const juce::ScopedLock guard (awaitedLock);
            for (auto a = awaited.begin(); a != awaited.end();)
            {
                int status = 0;
                const auto ended = waitpid (a->goBetween, &status, WNOHANG);

                if (ended == 0 || (ended < 0 && errno == EINTR))
                {
                    ++a;
                    continue;
                }
                // Posted before it leaves the list, so nobody sees it neither awaited nor told.
                // Gone without a verdict (someone else reaped it) says nothing.
                if (ended == a->goBetween && !endedWell (status) && a->onFailure)
                    juce::MessageManager::callAsync (std::move (a->onFailure));
                a = awaited.erase (a);
            }
            idle = awaited.empty();
        }

        wait (idle ? -1 : 20);
    }
}

pid_t LauncherWatch::startWithGoBetween (const juce::StringArray& argumentList, int patienceMs, bool& started)
{
    started = false;

    if (argumentList.isEmpty() || argumentList[0].isEmpty())
        return -1;

    // Everything the children need is built before fork: after it only async-signal-safe calls run.
    std::vector<std::string> storage;
    for (auto& argument : argumentList)
        storage.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    const auto openMax = sysconf (_SC_OPEN_MAX);
    const auto limit = (unsigned int) (openMax > 0 ? openMax : 1 << 20);

    int pipeFds[2];
    if (pipe2 (pipeFds, O_CLOEXEC) != 0)
        return -1;

    const auto goBetween = fork();
    if (goBetween < 0)
    {
        close (pipeFds[0]);
        close (pipeFds[1]);
        return -1;
    }

    if (goBetween == 0)
    {
        const char failed = 1;
        const auto status = leaveTheHostsDescriptors (pipeFds, limit);
        if (status < 0)
        {
            [[maybe_unused]] auto written = write (pipeFds[1], &failed, 1);
            _exit (launchFailed);
        }
        const auto program = fork();
        if (program == 0)
        {
            execvp (argv[0], argv.data());
            [[maybe_unused]] auto written = write (status, &failed, 1);
            _exit (127);
        }
        if (program < 0)
        {
            [[maybe_unused]] auto written = write (status, &failed, 1);
            _exit (launchFailed);
        }
        // From here only the program holds the pipe: it closes on exec, or carries a byte.
        close (status);
        _exit (awaitVerdict (program, patienceMs));
    }

    close (pipeFds[1]);
    char failed = 0;
    ssize_t got = 0;
    do
        got = read (pipeFds[0], &failed, 1);
    while (got < 0 && errno == EINTR);
    close (pipeFds[0]);

    started = got == 0;
    return goBetween;
}
} // namespace kestrune
