/*
 * Locks carry a rank, and a thread that blocks on one must hold nothing of the same or a higher
 * rank, unless it already holds that very lock. A try may go in any order, yet a successful one
 * counts as held from then on. The passing orders run in the test process itself. The forbidden
 * ones run as death tests, because a violation ends the process with a message that names both
 * locks and their ranks.
 */
#include "framework/threading/RankedLock.h"

#include "support/Latch.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace kestrune
{
// The whole test build takes its locks with the check on.
static_assert (KESTRUNE_CHECK_LOCK_ORDER, "test builds check the lock order");

namespace
{
using kestrune::RankedCriticalSection;
using kestrune::RankedLockRef;
using kestrune::RankedScopedLock;
using kestrune::RankedScopedTryLock;
using kestrune::RankedSpinLock;

struct RankedLocks
{
    // Listed in rising rank. The fixture builds a new set for each test, so no test starts with a
    // lock held.
    RankedCriticalSection one{ 1, "one" };
    juce::CriticalSection jucesOwn;
    // Refers to jucesOwn, which therefore has to be declared, and so constructed, before it.
    RankedLockRef two{ 2, "two", jucesOwn };
    RankedCriticalSection three{ 3, "three" };
    RankedCriticalSection fiveA{ 5, "fiveA" };
    // Shares rank 5 with fiveA, so that two different locks of equal rank can be tested against
    // each other.
    RankedCriticalSection fiveB{ 5, "fiveB" };
    RankedSpinLock twelve{ 12, "twelve" };
};

class RankedLockTest : public ::testing::Test
{
protected:
    // In this style the child of a death test starts the binary again instead of carrying on from
    // a bare fork, which suits a program that also runs threads.
    void SetUp() override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }

    RankedLocks locks;
};

TEST_F (RankedLockTest, RisingOrderRecursionAndTryLocksPass)
{
    {
        const RankedScopedLock a (locks.one);
        const RankedLockRef::ScopedLockType b (locks.two);
        const RankedScopedLock c (locks.three);
        const RankedScopedLock again (locks.one); // recursion, though a higher rank is held
        const RankedScopedLock d (locks.fiveA);
        const RankedSpinLock::ScopedLockType e (locks.twelve);
    }

    {
        // A try cannot block, so any order is fine for it.
        const RankedSpinLock::ScopedLockType high (locks.twelve);
        const RankedScopedTryLock low (locks.three);
        EXPECT_TRUE (low.isLocked());
    }

    // Released locks are forgotten, in whatever order they were released.
    locks.three.enter();
    locks.fiveA.enter();
    // The lower rank goes first, so the record of held locks cannot be a plain stack that drops
    // its last entry.
    locks.three.exit();
    locks.fiveA.exit();
    const RankedScopedLock afterwards (locks.one);
}

TEST_F (RankedLockTest, AFailedTryRecordsNothing)
{
    kestrune::test::Latch held, release;
    // The lock is recursive, so a try on the owning thread would succeed. Only another thread can
    // make it fail.
    std::thread holder (
        [&]
        {
            const RankedScopedLock sl (locks.fiveA);
            held.open();
            release.waitOrAbort ("the try");
        });

    held.waitOrAbort ("the holder");
    {
        const RankedScopedTryLock tried (locks.fiveA);
        EXPECT_FALSE (tried.isLocked());
        // Rank 3 passes only if the failed try left no rank 5 on record.
        const RankedScopedLock lower (locks.three);
    }
    release.open();
    holder.join();
}

TEST_F (RankedLockTest, AWrongOrderAbortsNamingBothLocks)
{
    struct Case
    {
        const char* what;
        std::function<void (RankedLocks&)> take;
        const char* message;
    };

    // The messages are regular expressions, hence the escaped brackets.
    const Case cases[] = {
        { "a lower rank",
          [] (RankedLocks& l)
          {
              const RankedScopedLock a (l.three);
              const RankedScopedLock b (l.one);
          },
          "taking one \\(rank 1\\) while holding three \\(rank 3\\)" },
        { "the same rank",
          [] (RankedLocks& l)
          {
              const RankedScopedLock a (l.fiveA);
              const RankedScopedLock b (l.fiveB);
          },
          "taking fiveB \\(rank 5\\) while holding fiveA \\(rank 5\\)" },
        { "a lower rank after a successful try",
          [] (RankedLocks& l)
          {
              const RankedScopedTryLock a (l.fiveA);
              const RankedScopedLock b (l.three);
          },
          "taking three \\(rank 3\\) while holding fiveA \\(rank 5\\)" },
        { "a lock owned elsewhere",
          [] (RankedLocks& l)
          {
              const RankedScopedLock a (l.three);
              const RankedLockRef::ScopedLockType b (l.two);
          },
          "taking two \\(rank 2\\) while holding three \\(rank 3\\)" },
        { "a lock someone else took for this thread",
          [] (RankedLocks& l)
          {
              const RankedSpinLock::ScopedLockType a (l.twelve);
              const juce::ScopedLock byJuce (l.jucesOwn);
              // The plain JUCE lock above knows no rank, so the check happens only here, where the
              // mark reports rank 2 under rank 12.
              const kestrune::HeldLockMark mark (l.two);
          },
          "taking two \\(rank 2\\) while holding twelve \\(rank 12\\)" },
        { "anything under a spin lock",
          [] (RankedLocks& l)
          {
              const RankedSpinLock::ScopedLockType a (l.twelve);
              const RankedScopedLock b (l.fiveA);
          },
          "taking fiveA \\(rank 5\\) while holding twelve \\(rank 12\\)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The lambda runs in the child process, so the parent's locks stay free for the next case.
        EXPECT_DEATH (c.take (locks), c.message);
    }
}
} // namespace
} // namespace kestrune
