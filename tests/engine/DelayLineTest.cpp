/*
 * Feeds short known sequences through a delay line and compares what comes out, by block, by
 * single sample and after a change of length. The checks read the line by pushing zeros, which
 * also leaves it filled with zeros for the next step.
 */
#include "engine/DelayLine.h"
#include "engine/S_Sample.h"

#include <gtest/gtest.h>

namespace kestrune
{
namespace
{
// Reads the next count samples out of a line by pushing zeros.
std::vector<double> drain (DelayLine<double>& line, int count)
{
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back (line.processSample (0.0));
    return out;
}
} // namespace

TEST (DelayLineTest, DelaysByItsLengthAndPassesThroughAtZero)
{
    DelayLine<double> line;
    double block[3] = { 1.0, 2.0, 3.0 };
    // No length has been set yet, so the block must come back unchanged.
    line.process (block, 3);
    EXPECT_EQ (block[2], 3.0);

    line.setLength (2);
    double impulse[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    line.process (impulse, 5);
    EXPECT_EQ (impulse[0], 0.0);
    EXPECT_EQ (impulse[2], 1.0);
    EXPECT_EQ (impulse[3], 0.0);

    // Stored samples come out later without being read now.
    const double stored[2] = { 7.0, 8.0 };
    line.store (stored, 2);
    EXPECT_EQ (drain (line, 2), (std::vector<double>{ 7.0, 8.0 }));
}

TEST (DelayLineTest, ResizingKeepsTheNewestSamplesInOrder)
{
    DelayLine<double> line;
    line.setLength (4);
    const double abcd[4] = { 1.0, 2.0, 3.0, 4.0 }; // a, b, c, d, oldest first
    line.store (abcd, 4);

    line.setLength (2);
    EXPECT_EQ (drain (line, 2), (std::vector<double>{ 3.0, 4.0 }));

    const double cd[2] = { 3.0, 4.0 };
    line.store (cd, 2);
    // Growing from 2 to 4 puts zeros in the older places, so 3 and 4 come out last, after two
    // zeros.
    line.setLength (4);
    EXPECT_EQ (drain (line, 4), (std::vector<double>{ 0.0, 0.0, 3.0, 4.0 }));

    // Same length: nothing changes.
    line.store (abcd, 4);
    // Pushing 9 drops the oldest sample, 1, and may leave the write position in mid-buffer, where
    // setting the same length must not reorder anything.
    line.processSample (9.0);
    line.setLength (4);
    EXPECT_EQ (drain (line, 4), (std::vector<double>{ 2.0, 3.0, 4.0, 9.0 }));
}

TEST (DelayLineTest, StereoLinesDelayBothLanes)
{
    DelayLine<S_Sample> line;
    line.setLength (1);
    line.processSample (S_Sample (1.0, -1.0));
    const S_Sample out = line.processSample (S_Sample());
    EXPECT_EQ (out.left(), 1.0);
    EXPECT_EQ (out.right(), -1.0);

    line.clear();
    EXPECT_EQ (line.processSample (S_Sample()).left(), 0.0);
}
} // namespace kestrune
