#include "framework/platform/LauncherWatch.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
class LauncherWatchTest : public ::testing::Test
{
protected:
    /** An executable shell script of the test's own running body. */
    juce::File program (const juce::String& name, const juce::String& body)
    {
        const auto file = home.home().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        EXPECT_TRUE (file.setExecutePermission (true));
        return file;
    }

    /** A FIFO a program blocks on ("read x < fifo") until release: no clock involved. */
    juce::File fifo()
    {
        const auto file = home.home().getChildFile ("hold");
        EXPECT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        return file;
    }

    static void release (const juce::File& fifo)
    {
        // Waits for the program to open its end, then closes: its read ends.
        const auto fd = open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
        EXPECT_GE (fd, 0);
        close (fd);
    }

    /** Runs every message posted so far: a failure the watch found is posted before it stops
        awaiting its verdict. */
    static bool settle (LauncherWatch& watch)
    {
        bool reached = false;
        const bool idle = test::pumpMessagesUntil ([&watch] { return !watch.isAwaiting(); });
        juce::MessageManager::callAsync ([&reached] { reached = true; });
        return test::pumpMessagesUntil ([&reached] { return reached; }) && idle;
    }

    test::ScopedTempHome home;
};

/** Descriptors and what each leads to ("/dev/null", "pipe:[4711]"). */
using Descriptors = std::map<int, juce::String>;

/** What another process of ours holds now, read from /proc. */
Descriptors descriptorsOf (pid_t pid)
{
    Descriptors held;
    const auto folder = "/proc/" + juce::String (pid) + "/fd";
    if (auto* listing = opendir (folder.toRawUTF8()))
    {
        while (const auto* entry = readdir (listing))
        {
            char target[4096];
            const auto length = readlink ((folder + "/" + entry->d_name).toRawUTF8(), target, sizeof (target) - 1);
            if (entry->d_name[0] != '.' && length > 0)
                held[atoi (entry->d_name)] = juce::String::fromUTF8 (target, (int) length);
        }
        closedir (listing);
    }
    return held;
}

/** The descriptors in what "ls -l /proc/self/fd" printed. */
Descriptors descriptorsListed (const juce::File& listing)
{
    Descriptors held;
    for (const auto& line : juce::StringArray::fromLines (listing.loadFileAsString()))
        if (line.contains (" -> "))
            held[line.upToFirstOccurrenceOf (" -> ", false, false)
                     .fromLastOccurrenceOf (" ", false, false)
                     .getIntValue()] = line.fromFirstOccurrenceOf (" -> ", false, false);
    return held;
}

juce::String describe (const Descriptors& held)
{
    juce::String text;
    for (const auto& [fd, target] : held)
        text << fd << " -> " << target << "; ";
    return text;
}
} // namespace

TEST_F (LauncherWatchTest, AFailureWithinThePatienceIsToldOnTheMessageThreadOnce)
{
    struct Case
    {
        const char* body;
        bool failure;
    };
    // xdg-open's own codes: 3 no program for the address, 4 the program failed.
    const Case cases[] = { { "exit 0", false }, { "exit 3", true }, { "exit 4", true }, { "kill -9 $$", true } };

    // Patience far beyond a slow start on a busy machine: every case ends within it.
    LauncherWatch watch (30000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        int failures = 0;
        bool onMessageThread = true;
        ASSERT_TRUE (watch.start ({ program ("launcher", c.body).getFullPathName(), "https://example.invalid" },
                                  [&]
                                  {
                                      ++failures;
                                      onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                                  }));
        ASSERT_TRUE (settle (watch));
        EXPECT_EQ (failures, c.failure ? 1 : 0);
        EXPECT_TRUE (onMessageThread);
    }
}

TEST_F (LauncherWatchTest, ALauncherThatCannotStartIsToldAtOnceAndOnlyThere)
{
    LauncherWatch watch;
    int failures = 0;
    EXPECT_FALSE (
        watch.start ({ home.home().getChildFile ("no-such-launcher").getFullPathName() }, [&] { ++failures; }));
    EXPECT_FALSE (watch.start ({}, [&] { ++failures; }));
    ASSERT_TRUE (settle (watch));
    EXPECT_EQ (failures, 0);
}

TEST_F (LauncherWatchTest, ALauncherStillRunningAfterThePatienceCountsAsStarted)
{
    const auto hold = fifo();
    LauncherWatch watch (100);
    int failures = 0;
    ASSERT_TRUE (
        watch.start ({ program ("launcher", "read x < '" + hold.getFullPathName() + "'\nexit 3").getFullPathName() },
                     [&] { ++failures; }));
    ASSERT_TRUE (settle (watch));
    release (hold);
    EXPECT_EQ (failures, 0);
}

TEST_F (LauncherWatchTest, TheNamedThreadStopsWithinItsTimeOutAndDropsWhatItAwaited)
{
    const auto hold = fifo();
    LauncherWatch watch (30000);
    EXPECT_FALSE (watch.isThreadRunning());

    int failures = 0;
    ASSERT_TRUE (
        watch.start ({ program ("launcher", "read x < '" + hold.getFullPathName() + "'\nexit 3").getFullPathName() },
                     [&] { ++failures; }));
    EXPECT_TRUE (watch.isThreadRunning());
    EXPECT_EQ (watch.getThreadName(), "Launcher watch");
    EXPECT_TRUE (watch.isAwaiting());

    EXPECT_TRUE (watch.stop (2000));
    EXPECT_FALSE (watch.isThreadRunning());
    EXPECT_FALSE (watch.isAwaiting());

    // The launcher fails after the stop: nobody is told.
    release (hold);
    ASSERT_TRUE (settle (watch));
    EXPECT_EQ (failures, 0);
}

TEST_F (LauncherWatchTest, NeitherTheProgramNorItsGoBetweenHoldsADescriptorOfTheHost)
{
    // Held by the host without close-on-exec, as JUCE's message socket and ALSA's devices are.
    const auto device = home.home().getChildFile ("device");
    ASSERT_TRUE (device.replaceWithText ("host"));
    const int hostDescriptor = open (device.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (hostDescriptor, 0);
    // The host's standard input is no business of the program's either.
    const int savedInput = dup (STDIN_FILENO);
    ASSERT_EQ (dup2 (hostDescriptor, STDIN_FILENO), STDIN_FILENO);

    // The program waits until the go-between has been looked at, then becomes ls listing its own.
    const auto hold = fifo();
    const auto listing = home.home().getChildFile ("listing");
    const auto launcher = program ("launcher", "read x < '" + hold.getFullPathName() +
                                                   "'\nexec ls -l /proc/self/fd > '" + listing.getFullPathName() + "'");
    bool started = false;
    const auto goBetween = LauncherWatch::startWithGoBetween ({ launcher.getFullPathName() }, 30000, started);
    ASSERT_GT (goBetween, 0);
    EXPECT_TRUE (started);
    auto goBetweenHolds = descriptorsOf (goBetween);
    release (hold);
    waitpid (goBetween, nullptr, 0);
    dup2 (savedInput, STDIN_FILENO);
    close (savedInput);
    close (hostDescriptor);

    // Standard input, output and error alone, input from /dev/null; the status pipe is gone too.
    EXPECT_EQ (goBetweenHolds.size(), 3u) << describe (goBetweenHolds);
    EXPECT_EQ (goBetweenHolds[0], juce::String ("/dev/null")) << describe (goBetweenHolds);

    // ls's own handle on the folder it lists aside.
    auto programHolds = descriptorsListed (listing);
    for (auto held = programHolds.begin(); held != programHolds.end();)
        held = held->second.matchesWildcard ("/proc/*/fd", false) ? programHolds.erase (held) : std::next (held);
    EXPECT_EQ (programHolds.size(), 3u) << describe (programHolds);
    EXPECT_EQ (programHolds[0], juce::String ("/dev/null")) << describe (programHolds);
}
} // namespace kestrune
