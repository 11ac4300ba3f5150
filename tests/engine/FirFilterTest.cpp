/*
 * Checks a finite impulse response filter whose history runs downwards through a doubled window,
 * with room for one chunk kept in front. The first tests load tables and assign filters, then read
 * the lengths, position and storage directly. The later ones feed signals through in calls of
 * changing length and compare each output with a convolution summed in the test itself, or with a
 * second filter holding the same taps. Position and history carry over from call to call, so a
 * mistake in one call also shows in the outputs after it.
 */
#include "engine/FirFilter.h"
#include "engine/EcoKernels.h"
#include "engine/S_Sample.h"
#include "engine/SimdKernels.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrune
{
TEST (FirFilterTest, LoadingSetsLengthsPositionAndDropsAZeroLastTapOfAnOddTable)
{
    FirFilter<double> filter;
    filter.setCoefficients (getEcoKernel2xTable().data(), ecoKernel2xLength);
    EXPECT_EQ (filter.ringLength, 65);
    EXPECT_EQ (filter.position, 65);
    // The ring keeps the full table length of 65, while the dropped zero leaves 64 taps to
    // multiply.
    EXPECT_EQ (filter.numTaps, 64);
    EXPECT_EQ (filter.kernel.size() % 8, 0u);
    EXPECT_EQ (filter.history, filter.ring.get() + 32);
    // The doubled window with a chunk of room in front.
    EXPECT_GE (filter.ring.size(), 2u * 65u + 32u);

    // An even table keeps its zero at the end: four entries stay four taps.
    const double even[] = { 0.5, 0.25, 0.0, 0.0 };
    filter.setCoefficients (even, 4);
    EXPECT_EQ (filter.numTaps, 4);

    // Negative zero compares equal to zero, so it is dropped as well; the ring length still counts
    // all three entries.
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
    // The window starts 32 samples into the ring, a whole multiple of 16 bytes, so it inherits the
    // alignment of the allocation.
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
    // Loading leaves the position at 4 and the history silent, so 0.75 and 2 are marks that can
    // survive only if the assignment leaves the running state alone.
    target.history[2] = 0.75;
    target.position = 2;

    target = source;
    EXPECT_EQ (target.numTaps, 4);
    EXPECT_EQ (target.kernel[3], 8.0);
    EXPECT_EQ (target.history[2], 0.75);
    EXPECT_EQ (target.position, 2);

    // Another ring length: a fresh, silent ring at the top of its window.
    const double longer[] = { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };
    // Six against four: the old history does not fit the new ring, so the 0.75 mark must be gone.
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

        // Calls make 1, 2, 3 and so on outputs. Factor 2 needs 300 outputs, exactly the calls of 1
        // to 24; factor 4 needs 150, the calls of 1 to 16 and a last one of 14. A call of 16
        // outputs at factor 4 takes in 64 samples, far more than the ring of 10.
        for (int done = 0, chunk = 1; done < outputs; chunk = chunk % maxChunkSize + 1)
        {
            const int count = std::min (chunk, outputs - done);
            mono.processDecimating (in.data() + done * factor, out.data() + done, count, factor);
            stereo.processDecimating (stereoIn.data() + done * factor, stereoOut.data() + done, count, factor);
            done += count;
        }

        for (int j = 0; j < outputs; ++j)
        {
            // Samples before the start count as silence, so output 0 is taps[0] * in[0] alone, and
            // output 1 at factor 4 sums taps 0 to 4 over in[4] down to in[0].
            double expected = 0.0;
            for (int t = 0; t < 10; ++t)
                if (factor * j - t >= 0)
                    expected += taps[t] * in[(size_t) (factor * j - t)];
            ASSERT_NEAR (out[(size_t) j], expected, 1e-13) << factor << ", " << j;
            ASSERT_NEAR (stereoOut[(size_t) j].left(), expected, 1e-13) << factor << ", " << j;
            // The right channel carries the negated input, so any leak between the channels would
            // shift both results.
            ASSERT_NEAR (stereoOut[(size_t) j].right(), -expected, 1e-13) << factor << ", " << j;
        }
    }
}

TEST (FirFilterTest, FilterWithReservedRoomExchangesKernelsOfAnyLengthWithoutAllocating)
{
    // Ring of 64 samples, room for 64 taps, running a kernel of 64, then of 3,
    // then of 1: each output must be the direct sum of the kernel in use, so
    // the taps of a longer kernel must not linger in the padding.
    std::vector<double> longKernel (64);
    // The taps fall from 1 to 1/64 and none is zero, so one left behind after an exchange would
    // change the sums.
    for (size_t t = 0; t < longKernel.size(); ++t)
        longKernel[t] = 1.0 / (1.0 + (double) t);
    const std::vector<double> shortKernel = { 0.5, -0.25, 0.125 };
    const std::vector<double> unit = { 1.0 };

    FirFilter<S_Sample> filter, other;
    filter.setRingLength (64);
    filter.reserveKernel (64);
    other.setRingLength (64);
    other.reserveKernel (64);

    std::vector<double> in (900);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.21 * (double) i) + 0.05 * (double) (i % 5);

    const std::vector<double>* kernels[] = { &longKernel, &shortKernel, &unit };
    int done = 0;
    // Counting starts once the filters, the input and the kernel vectors own their memory; from
    // here to the last check nothing may allocate.
    kestrune::test::ScopedAllocationCount allocations;
    for (const auto* kernel : kernels)
    {
        // Through a second filter, as the Live engine hands kernels over.
        other.setKernel (kernel->data(), (int) kernel->size());
        // Both rings are 64 long, so the assignment swaps the taps but keeps the history. Output
        // 300, the first with the short kernel, must therefore still use inputs 299 and 298 from
        // before the exchange.
        filter = other;
        ASSERT_EQ (filter.numTaps, (int) kernel->size());

        for (int end = done + 300, chunk = 1; done < end; chunk = chunk % maxChunkSize + 1)
        {
            SampleBlock<S_Sample> block;
            block.numSamples = std::min (chunk, end - done);
            for (int i = 0; i < block.numSamples; ++i)
                block.samples[i] = S_Sample (in[(size_t) (done + i)], 2.0 * in[(size_t) (done + i)]);
            filter.process (block.samples, block.numSamples);

            // done moves on here, once per checked sample, and the outer loop relies on it for its
            // next offset.
            for (int i = 0; i < block.numSamples; ++i, ++done)
            {
                double expected = 0.0;
                for (size_t t = 0; t < kernel->size() && (size_t) done >= t; ++t)
                    expected += (*kernel)[t] * in[(size_t) done - t];
                ASSERT_NEAR (block.samples[i].left(), expected, 1e-12) << done;
                ASSERT_NEAR (block.samples[i].right(), 2.0 * expected, 1e-12) << done;
            }
        }
    }
    EXPECT_EQ (allocations.count(), 0);
}

TEST (FirFilterTest, CopiedRunningStateContinuesTheSameOutput)
{
    const double taps[] = { 0.3, -0.2, 0.6, 0.1, -0.05 };
    FirFilter<double> a, b;
    for (auto* filter : { &a, &b })
    {
        filter->setRingLength (16);
        filter->reserveKernel (16);
        filter->setKernel (taps, 5);
    }

    std::vector<double> x (40);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::cos (0.9 * (double) i);
    // Filters in place: the first 23 values of x become output, the other 17 are still input.
    a.process (x.data(), 23); // leaves the window part-way down the ring

    // Five taps make output 23 depend on inputs 19 to 22, which b has never seen; without the copy
    // its first four outputs would differ.
    b.copyRunningState (a);
    std::vector<double> y = x;
    a.process (x.data() + 23, 17);
    b.process (y.data() + 23, 17);
    // Equal taps and equal state go through the same arithmetic, so the outputs must match
    // exactly, without a tolerance.
    for (size_t i = 23; i < x.size(); ++i)
        EXPECT_EQ (x[i], y[i]) << i;
}

// Each build of the stereo dot products (several outputs at a time, in one
// or two registers) gives exactly the sums of the four-accumulator dot
// product, output by output, for the in-place and the decimating filter.
TEST (FirFilterTest, StereoOutputsOnEverySimdPathEqualTheDotProductBitForBit)
{
    // 61 is not a multiple of 8, so the kernel ends in padding.
    std::vector<double> taps (61);
    for (size_t k = 0; k < taps.size(); ++k)
        taps[k] = std::sin (0.37 * (double) k + 0.1) / (1.0 + (double) k);

    std::vector<S_Sample> x (300);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = S_Sample (std::cos (0.91 * (double) i), std::sin (1.37 * (double) i) * 0.5);

    for (const SimdPath path : { SimdPath::sse2, SimdPath::avx2 })
        for (const int factor : { 1, 2, 4 })
        {
            SCOPED_TRACE (testing::Message() << simdKernelsFor (path).name << ", factor " << factor);
            FirFilter<S_Sample> filter, reference;
            filter.setCoefficients (taps.data(), (unsigned) taps.size());
            reference.setCoefficients (taps.data(), (unsigned) taps.size());
            filter.simd = &simdKernelsFor (path);

            int differing = 0;
            // Nine blocks of 32 use 288 of the 300 samples; the rest is left out.
            for (size_t start = 0; start + 32 <= x.size(); start += 32)
            {
                std::vector<S_Sample> out (32), expected (32);
                const int count = 32 / factor;
                if (factor == 1)
                {
                    // process overwrites its input, so it works on a copy and x stays whole for
                    // the reference.
                    std::copy_n (x.begin() + (long) start, 32, out.begin());
                    filter.process (out.data(), 32);
                }
                else
                {
                    filter.processDecimating (x.data() + start, out.data(), count, factor);
                }

                // One output at a time, as the filter always did.
                for (int j = 0; j < count; ++j)
                {
                    storeBelow (reference.history, reference.position, x.data() + start + (size_t) (j * factor),
                                factor);
                    // Reads from the first sample of the group just stored, the newest one this
                    // output may use; the others of the group lie below it and first count in the
                    // next output. This has to happen before the window advances, since the
                    // address comes from the old position.
                    expected[(size_t) j] = reference.dotProduct (reference.history + reference.position - 1);
                    reference.position =
                        advanceWindow (reference.history, reference.position, reference.ringLength, factor);
                }

                // Each channel that differs adds one, so a single check covers the whole run.
                for (int j = 0; j < count; ++j)
                    differing += (out[(size_t) j].left() != expected[(size_t) j].left()) +
                                 (out[(size_t) j].right() != expected[(size_t) j].right());
            }
            EXPECT_EQ (differing, 0);
        }
}
} // namespace kestrune
