#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace kestrune::test
{
/** A one-way gate between test threads: one thread opens it, others wait until it is open.
    Tests order their threads with these instead of sleeps, so a busy machine only slows them.
    The wait's limit is a safety net, far beyond any real wait: a test that reaches it has
    hung, and it aborts the test program so ctest reports the hang at once. */
class Latch
{
public:
    static constexpr std::chrono::seconds safetyLimit{ 30 };

    void open()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            opened = true;
        }

        condition.notify_all();
    }

    /** Returns once the latch is open; aborts after the limit (`what` names the step). */
    void waitOrAbort (const char* what, std::chrono::seconds limit = safetyLimit) const
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (!condition.wait_for (lock, limit, [this] { return opened; }))
        {
            ADD_FAILURE() << "still waiting after " << limit.count() << " s for: " << what;
            std::abort();
        }
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable condition;
    bool opened = false;
};
} // namespace kestrune::test
