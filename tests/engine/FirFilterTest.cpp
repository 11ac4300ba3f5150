#include "engine/FirFilter.h"
#include "engine/EcoKernels.h"
#include "engine/S_Sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

TEST (FirFilterTest, LoadingSetsLengthsPositionAndDropsAZeroLastTapOfAnOddTable)
{
    FirFilter<double> filter;
    filter.setCoefficients (getEcoKernel2xTable().data(), ecoKernel2xLength);
    EXPECT_EQ (filter.ringLength, 65);
    EXPECT_EQ (filter.position, 65);
    EXPECT_EQ (filter.numTaps, 64);
    EXPECT_EQ (filter.kernel.size() % 8, 0u);
    EXPECT_EQ (filter.history, filter.ring.get() + 32);
    // The doubled window with a chunk of room in front.
    EXPECT_GE (filter.ring.size(), 2u * 65u + 32u);

    const double even[] = { 0.5, 0.25, 0.0, 0.0 };
    filter.setCoefficients (even, 4);
    EXPECT_EQ (filter.numTaps, 4);

    const double negativeZero[] = { 0.5, 0.25, -0.0 };
    filter.setCoefficients (negativeZero, 3);
    EXPECT_EQ (filter.numTaps, 2);
    EXPECT_EQ (filter.ringLength, 3);

    const double oddNonZero[] = { 0.5, 0.25, 0.125 };
    filter.setCoefficients (oddNonZero, 3);
    EXPECT_EQ (filter.numTaps, 3);
    EXPECT_EQ (filter.kernel[3], 0.0); // padding
}

TEST (FirFilterTest, StorageIsAlignedForVectorReads)
{
    FirFilter<S_Sample> filter;
    const double taps[] = { 1.0, 2.0, 3.0 };
    filter.setCoefficients (taps, 3);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (filter.ring.get()) % 16, 0u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (filter.history) % 16, 0u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (filter.kernel.get()) % 16, 0u);
}

TEST (FirFilterTest, AssignmentTakesTheTapsAndKeepsTheRunningStateOfAnEqualRing)
{
    const double tapsA[] = { 1.0, 2.0, 3.0, 4.0 };
    const double tapsB[] = { 5.0, 6.0, 7.0, 8.0 };

    FirFilter<double> source;
    source.setCoefficients (tapsB, 4);

    FirFilter<double> target;
    target.setCoefficients (tapsA, 4);
    target.history[2] = 0.75;
    target.position = 2;

    target = source;
    EXPECT_EQ (target.numTaps, 4);
    EXPECT_EQ (target.kernel[3], 8.0);
    EXPECT_EQ (target.history[2], 0.75);
    EXPECT_EQ (target.position, 2);

    // Another ring length: a fresh, silent ring at the top of its window.
    const double longer[] = { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };
    source.setCoefficients (longer, 6);
    target = source;
    EXPECT_EQ (target.ringLength, 6);
    EXPECT_EQ (target.position, 6);
    EXPECT_EQ (target.history[2], 0.0);

    // A default filter has no taps but room for a chunk in front of its empty window.
    FirFilter<double> empty;
    EXPECT_EQ (empty.numTaps, 0);
    EXPECT_EQ (empty.ringLength, 0);
    EXPECT_GE (empty.ring.size(), 32u);
    target = empty;
    EXPECT_EQ (target.numTaps, 0);
    EXPECT_EQ (target.position, 0);
}

TEST (FirFilterTest, DecimatingFilterMatchesTheDirectSumAcrossChunks)
{
    // output[j] = sum of k[t] x in[F j - t]: each output's newest input is the
    // first of its F samples.
    const double taps[] = { 0.5, -0.25, 0.125, 1.0, 2.0, -1.0, 0.75, 0.3, 0.1, -0.6 };
    for (int factor : { 2, 4 })
    {
        std::vector<double> in (600);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin (0.37 * (double) i) + 0.1 * (double) (i % 7);

        FirFilter<double> mono;
        FirFilter<S_Sample> stereo;
        mono.setCoefficients (taps, 10);
        stereo.setCoefficients (taps, 10);

        const int outputs = (int) in.size() / factor;
        std::vector<double> out ((size_t) outputs);
        std::vector<S_Sample> stereoIn (in.size()), stereoOut ((size_t) outputs);
        for (size_t i = 0; i < in.size(); ++i)
            stereoIn[i] = S_Sample (in[i], -in[i]);

        for (int done = 0, chunk = 1; done < outputs; chunk = chunk % maxChunkSize + 1)
        {
            const int count = std::min (chunk, outputs - done);
            mono.processDecimating (in.data() + done * factor, out.data() + done, count, factor);
            stereo.processDecimating (stereoIn.data() + done * factor, stereoOut.data() + done, count, factor);
            done += count;
        }

        for (int j = 0; j < outputs; ++j)
        {
            double expected = 0.0;
            for (int t = 0; t < 10; ++t)
                if (factor * j - t >= 0)
                    expected += taps[t] * in[(size_t) (factor * j - t)];
            ASSERT_NEAR (out[(size_t) j], expected, 1e-13) << factor << ", " << j;
            ASSERT_NEAR (stereoOut[(size_t) j].left(), expected, 1e-13) << factor << ", " << j;
            ASSERT_NEAR (stereoOut[(size_t) j].right(), -expected, 1e-13) << factor << ", " << j;
        }
    }
}
