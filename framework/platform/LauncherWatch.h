#pragma once

#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <functional>
#include <vector>

namespace kestrune
{
/**
    Starts the desktop's launcher (xdg-open) and tells when it fails. xdg-open starts fine and
    then exits with a failure when the desktop has no program for the address (3) or the program
    failed (4): so the launcher runs in a process init adopts (nobody has to wait for it to end),
    and a small go-between process waits up to the patience for it and exits with its verdict,
    which the thread "Launcher watch" awaits off the message thread. A launcher still running
    after the patience counts as started (xdg-open may run a mail program in the foreground).

    The program runs from an argument list, never through a shell, and takes none of the host's
    descriptors: it and its go-between keep standard output and error alone, with standard input
    from /dev/null (the mail program outlives the host, and would keep its audio device open).
    The thread starts with the first start; the owner stops it (stop, or the destructor). Start
    from the message thread.
*/
class LauncherWatch : private juce::Thread
{
public:
    explicit LauncherWatch (int patienceMs = 5000);
    ~LauncherWatch() override;

    /** Starts the program with its arguments. False at once when it could not be started. When
        it ends with a failure within the patience, onFailure (may be empty) runs later on the
        message thread, unless the watch was stopped first. */
    bool start (const juce::StringArray& argumentList, std::function<void()> onFailure);

    /** Stops the thread, waiting at most timeOutMs: the verdicts still awaited are dropped and
        their go-betweens ended (the programs they wait for run on). True when it ended in time. */
    bool stop (int timeOutMs = 2000);

    /** Whether a verdict is still awaited; once none is, every failure found is posted. */
    bool isAwaiting();

    using juce::Thread::getThreadName;
    using juce::Thread::isThreadRunning;

    /** Starts the program through a go-between that waits up to patienceMs for it and exits 0
        when it ended well or still runs, non-zero when it failed. Returns the go-between's
        process id (the caller reaps it), or -1 when nothing could be started; started tells
        whether the program itself started. */
    static pid_t startWithGoBetween (const juce::StringArray& argumentList, int patienceMs, bool& started);

private:
    void run() override;

    struct Awaited
    {
        pid_t goBetween;
        std::function<void()> onFailure;
    };

    const int patienceMs;
    kestrune::LeafCriticalSection awaitedLock; // guards awaited; a leaf: takes nothing of ours
    std::vector<Awaited> awaited;

    JUCE_DECLARE_NON_COPYABLE (LauncherWatch)
};
} // namespace kestrune
