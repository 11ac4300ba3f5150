#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace kestrune::test
{
/** Runs each job on its own thread; a job that does not finish in time means a deadlock. */
class Threads
{
public:
    void start (std::function<void()> job)
    {
        threads.emplace_back (
            [this, job = std::move (job)]
            {
                job();
                ++finished;
            });
    }

    /** Aborts the test program when the jobs hang: joining them would hang the suite. */
    void joinOrAbort (std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;

        while (finished.load() < (int) threads.size())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ADD_FAILURE() << "threads still running after " << limit.count() << " s: deadlock";
                std::abort();
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        for (auto& t : threads)
            t.join();
    }

private:
    std::vector<std::thread> threads;
    std::atomic<int> finished{ 0 };
};
} // namespace kestrune::test
