#include "support/AudioThreadWatch.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
class AudioThreadWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ScopedAudioThreadWatch::isAvailable())
            GTEST_SKIP() << "the hooks are off under a sanitizer";
    }
};

/** Keeps the compiler from dropping an allocation it can see is unused. */
void* volatile sink = nullptr;
} // namespace

TEST_F (AudioThreadWatchTest, CountsEveryAllocationOfTheWatchedThreadOnly)
{
    const ScopedAudioThreadWatch watch;

    sink = std::malloc (8);
    std::free (sink);
    auto owned = std::make_unique<double[]> (2); // operator new goes through malloc
    juce::String text ("a string long enough to need the heap");
    text << " and more";
    EXPECT_GE (watch.allocations(), 3);
    EXPECT_EQ (watch.allocationsOfSize (8), 1);
    EXPECT_EQ (watch.allocationsOfSize (16), 1);

    const long before = watch.allocations();
    {
        // Starting a thread allocates on this one: paused as well.
        const ScopedAudioThreadWatchPause pause;
        std::thread other (
            []
            {
                sink = std::malloc (100);
                std::free (sink);
            });
        other.join();
        sink = std::malloc (100);
        std::free (sink);
    }
    EXPECT_EQ (watch.allocations(), before) << "another thread's and a paused allocation are not counted";
}

TEST_F (AudioThreadWatchTest, CountsALockThatWaitsButNotOneThatIsFreeOrAlreadyHeld)
{
    juce::CriticalSection lock;
    std::mutex plain;
    juce::WaitableEvent held, release;

    {
        const ScopedAudioThreadWatch watch;
        {
            const juce::ScopedLock outer (lock);
            const juce::ScopedLock inner (lock); // recursive re-entry
            const std::lock_guard<std::mutex> free (plain);
        }
        EXPECT_EQ (watch.contendedLocks(), 0);
    }

    // Another thread holds the lock until the watched thread is known to be waiting for it.
    std::thread holder (
        [&]
        {
            const juce::ScopedLock sl (lock);
            held.signal();
            release.wait();
        });
    held.wait();

    const long waitsBefore = ScopedAudioThreadWatch::contendedLocksInProcess();
    std::thread releaser (
        [&]
        {
            // The watched thread counts its wait before it blocks: then the holder lets go.
            while (ScopedAudioThreadWatch::contendedLocksInProcess() == waitsBefore)
                std::this_thread::yield();

            release.signal();
        });
    const ScopedAudioThreadWatch watch;
    {
        const juce::ScopedLock sl (lock);
    }
    EXPECT_EQ (watch.contendedLocks(), 1);
    EXPECT_NE (watch.describe().find ("contended lock"), std::string::npos);

    {
        const ScopedAudioThreadWatchPause pause;
        holder.join();
        releaser.join();
    }
}
} // namespace kestrune
