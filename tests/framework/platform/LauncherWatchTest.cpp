#include "framework/platform/LauncherWatch.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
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
} // namespace kestrune
