#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <malloc.h>

namespace kestrune::test
{
/** The CPU time this thread spends in work, in seconds: the least of runs runs, so that another
    process taking the core meanwhile does not count. A cost to compare with another measured the
    same way in the same run, never a limit of its own. */
inline double threadSecondsOf (const std::function<void()>& work, int runs = 5)
{
    // The allocator keeps what it was given instead of handing it back to the system at once, so
    // that the runs after the first measure the work, not the system's faults in fresh pages.
    mallopt (M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt (M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    double least = 1.0e30;

    for (int i = 0; i < runs; ++i)
    {
        timespec before{}, after{};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &before);
        work();
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &after);
        least = std::min (least, (double) (after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) * 1.0e-9);
    }

    return least;
}

/** Expects the cost of large over that of small to stay near sizeRatio, their inputs' size
    ratio, as a cost in proportion to the input's size does: below sizeRatio to the power 1.5,
    halfway (in logarithms) to the sizeRatio squared of a cost growing with the square of the
    size. At a size ratio of 16 that is 64: four times either. */
inline void expectCostInProportion (const std::function<void()>& small, const std::function<void()>& large,
                                    double sizeRatio, int runs = 5)
{
    const double smallSeconds = threadSecondsOf (small, runs);
    const double largeSeconds = threadSecondsOf (large, runs);
    // Costs below a microsecond read as one.
    const double ratio = std::max (largeSeconds, 1.0e-6) / std::max (smallSeconds, 1.0e-6);

    EXPECT_LT (ratio, std::pow (sizeRatio, 1.5)) << "small " << smallSeconds << " s, large " << largeSeconds << " s";
}
} // namespace kestrune::test
