#include "StandalonePipeWirePlaying.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
/** The last core this test may run on: the Standalone shares it with the load below. */
int lastAllowedCore()
{
    cpu_set_t allowed;
    CPU_ZERO (&allowed);

    if (::sched_getaffinity (0, sizeof (allowed), &allowed) != 0)
        return 0;

    for (int core = CPU_SETSIZE - 1; core >= 0; --core)
        if (CPU_ISSET (core, &allowed))
            return core;

    return 0;
}

/**
    Load on one core, as a user's compile and browser make it: busy loops, and a process streaming
    through a large buffer, which keeps the machine's memory and its caches under pressure. Each
    is a child process of the test's, pinned to the core, killed as it goes.
*/
class LoadOnCore
{
public:
    LoadOnCore (int core, int busyLoops, std::size_t streamedBytes)
    {
        for (int i = 0; i < busyLoops; ++i)
            start (core,
                   []
                   {
                       for (volatile unsigned long spin = 0;; spin = spin + 1)
                       {
                       }
                   });

        start (core,
               [streamedBytes]
               {
                   auto* bytes = static_cast<unsigned char*> (
                       ::mmap (nullptr, streamedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));

                   if (bytes == MAP_FAILED)
                       return;

                   for (unsigned char value = 1;; ++value)
                       for (std::size_t at = 0; at < streamedBytes; at += 64)
                           bytes[at] = value;
               });
    }

    ~LoadOnCore()
    {
        for (const auto child : children)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
        }
    }

    LoadOnCore (const LoadOnCore&) = delete;
    LoadOnCore& operator= (const LoadOnCore&) = delete;

private:
    template <typename Work>
    void start (int core, Work work)
    {
        const auto child = ::fork();

        if (child == 0)
        {
            // Only what is safe after a fork: no allocation, no lock.
            cpu_set_t set;
            CPU_ZERO (&set);
            CPU_SET (core, &set);
            ::sched_setaffinity (0, sizeof (set), &set);
            work();
            ::_exit (0);
        }

        if (child > 0)
            children.push_back (child);
    }

    std::vector<pid_t> children;
};

/** A buffer of a third of the memory the machine has available, at most 2 GB. */
std::size_t streamedBytes()
{
    const auto meminfo = juce::StringArray::fromLines (juce::File ("/proc/meminfo").loadFileAsString());

    for (const auto& line : meminfo)
        if (line.startsWith ("MemAvailable:"))
            return (std::size_t) juce::jmin<juce::int64> (
                line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024 / 3,
                (juce::int64) 2 << 30);

    return (std::size_t) 512 << 20;
}

/**
    The real Standalone playing the PipeWire test source's tone into its sink (input unmuted) on a
    machine that leaves it little: before, a device that played was dropped on a loaded machine
    (judged by the wall clock), and a change of the server's quantum left the old device held
    beside the new one (threads, files and streams of two devices).
*/
class StandalonePipeWireLoadTest : public test::StandalonePipeWirePlaying
{
};

// Its core shared with two busy loops and a process streaming through a large buffer, for two
// minutes: the tone is heard at every look, the device is never closed, and it quits within a
// few seconds with the load still on (before: a device that played was dropped on a loaded
// machine, at about 150 s with its core shared so, silent from then on, the title blaming the
// server).
TEST_F (StandalonePipeWireLoadTest, PlaysThroughoutOnACoreSharedWithBusyLoopsAndMemoryPressure)
{
    ASSERT_NO_FATAL_FAILURE (startSession (48000.0, 256));

    if (IsSkipped())
        return;

    const auto core = lastAllowedCore();
    // util-linux's taskset, which runs it in its own process (its windows carry that id).
    ASSERT_TRUE (startHearing ({ "/usr/bin/taskset", "-c", juce::String (core) }));
    const LoadOnCore load (core, 2, streamedBytes());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    int looks = 0;

    while (std::chrono::steady_clock::now() < until)
    {
        ++looks;
        const auto loudest = test::loudestHeard (tempHome.home());
        ASSERT_GT (loudest, 3000) << "look " << looks << ": not heard (" << loudest << ")\n" << app->printed();
        ASSERT_FALSE (app->hasEnded()) << app->howItEnded() << "\n" << app->printed();
        std::this_thread::sleep_for (std::chrono::seconds (4));
    }

    EXPECT_FALSE (app->printed().contains ("closed the audio device")) << app->printed();
    EXPECT_EQ (test::alsaDeviceThreads (app->processId()), 1);
    expectQuitsWithin (std::chrono::seconds (10));
}

// At 44.1 kHz and a buffer of 64, the server's quantum is forced to 64, then 2048, then back to
// its own, ten times: the tone is heard after each, and what the process holds (threads, open
// files, streams at the server) comes back to what one device holds (before: the old device was
// never let go, threads 9 to 14, files 48 to 88, four streams).
TEST_F (StandalonePipeWireLoadTest, QuantumChangesLeaveOneDevice)
{
    ASSERT_NO_FATAL_FAILURE (startSession (44100.0, 64));

    if (IsSkipped())
        return;

    ASSERT_TRUE (startHearing());
    const auto pid = app->processId();
    const auto threadsOfOne = test::threadCount (pid);
    const auto filesOfOne = test::openFiles (pid);
    ASSERT_EQ (test::standaloneStreams(), 2);

    const auto forceQuantum = [] (int quantum)
    {
        return test::outputOf ({ "pw-metadata", "-n", "settings", "0", "clock.force-quantum", juce::String (quantum) },
                               5000)
            .has_value();
    };

    for (int change = 1; change <= 10; ++change)
    {
        SCOPED_TRACE ("change " + std::to_string (change));

        for (const int quantum : { 64, 2048, 0 })
        {
            ASSERT_TRUE (forceQuantum (quantum));
            std::this_thread::sleep_for (std::chrono::seconds (1));
        }

        ASSERT_TRUE (awaitHeard ("after quantum change " + juce::String (change)));
        // Once a device given up has gone: within its bound, whatever the server does.
        EXPECT_TRUE (app->awaitWhileRunning (
            [&]
            {
                return test::alsaDeviceThreads (pid) == 1 && test::standaloneStreams() == 2 &&
                       test::threadCount (pid) <= threadsOfOne + 1 && test::openFiles (pid) <= filesOfOne + 2;
            }))
            << test::alsaDeviceThreads (pid) << " ALSA device threads, " << test::standaloneStreams() << " streams, "
            << test::threadCount (pid) << " threads (" << threadsOfOne << " with one device), " << test::openFiles (pid)
            << " files (" << filesOfOne << ")\n"
            << app->printed() << "\n"
            << app->threadStacks();
    }

    expectQuitsWithin (std::chrono::seconds (10));
}
} // namespace
} // namespace kestrune
