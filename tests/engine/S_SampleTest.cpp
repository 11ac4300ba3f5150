/*
 * Checks a sample type that holds a left and a right double, together with the block helpers that
 * work on it. Operators and lane functions treat the two lanes separately, and the overloads for a
 * plain double follow the same rules, so code templated on the sample type can serve mono and
 * stereo. For the vector functions, an array of pairs is viewed as a flat run of doubles whose
 * length comes from doublesIn.
 */
#include "engine/S_Sample.h"
#include "engine/SampleBlock.h"
#include "engine/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrune
{
TEST (S_SampleTest, ArithmeticActsOnEachLaneAlone)
{
    // These values and their results are exact in binary, so the checks can ask for equality
    // without a tolerance.
    const S_Sample a (1.5, -2.0);
    const S_Sample b (0.25, 4.0);

    const S_Sample sum = a + b;
    const S_Sample difference = a - b;
    const S_Sample product = a * b;
    const S_Sample scaled = 3.0 * a;
    const S_Sample negated = -a;

    EXPECT_EQ (sum.left(), 1.75);
    EXPECT_EQ (sum.right(), 2.0);
    EXPECT_EQ (difference.left(), 1.25);
    EXPECT_EQ (difference.right(), -6.0);
    EXPECT_EQ (product.left(), 0.375);
    EXPECT_EQ (product.right(), -8.0);
    EXPECT_EQ (scaled.left(), 4.5);
    EXPECT_EQ (scaled.right(), -6.0);
    EXPECT_EQ ((a * 3.0).right(), -6.0);
    EXPECT_EQ (negated.left(), -1.5);
    EXPECT_EQ (negated.right(), 2.0);
}

TEST (S_SampleTest, AbsMinMaxActPerLaneAsTheMonoFunctionsDo)
{
    const S_Sample a (-3.0, 2.0);
    const S_Sample b (1.0, -5.0);

    EXPECT_EQ (laneAbs (a).left(), 3.0);
    EXPECT_EQ (laneAbs (a).right(), 2.0);
    EXPECT_EQ (laneMax (a, b).left(), 1.0);
    EXPECT_EQ (laneMax (a, b).right(), 2.0);
    EXPECT_EQ (laneMin (a, b).left(), -3.0);
    EXPECT_EQ (laneMin (a, b).right(), -5.0);

    // With a NaN both spellings return the second argument.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const S_Sample withNan (nan, 1.0);
    const S_Sample other (2.0, 3.0);
    // Argument order decides whether a NaN survives: with the NaN first the left lane gives 2.0,
    // while the right lane compares 1.0 with 3.0 as usual.
    EXPECT_EQ (laneMax (withNan, other).left(), laneMax (nan, 2.0));
    EXPECT_EQ (laneMin (withNan, other).left(), laneMin (nan, 2.0));
    EXPECT_EQ (laneMax (withNan, other).right(), 3.0);
    EXPECT_EQ (laneAbs (S_Sample (-0.0, -nan)).left(), 0.0);
    // -0.0 and 0.0 compare equal, so only the sign bit shows that laneAbs really cleared the sign.
    EXPECT_FALSE (std::signbit (laneAbs (S_Sample (-0.0, 1.0)).left()));
}

TEST (S_SampleTest, LanesNeverInteract)
{
    // An infinity or NaN in one lane leaves the other lane's arithmetic untouched.
    const double inf = std::numeric_limits<double>::infinity();
    const S_Sample a (inf, 2.0);
    const S_Sample b (-inf, 3.0);
    // The left lane adds infinity to minus infinity and becomes NaN. The right lane gives (2 + 3)
    // * 0.5 - 2 * 0 = 2.5.
    const S_Sample r = (a + b) * S_Sample (0.5) - a * 0.0;

    EXPECT_TRUE (std::isnan (r.left()));
    EXPECT_EQ (r.right(), 2.5);
}

TEST (S_SampleTest, DefaultIsSilenceAndABlockStartsEmpty)
{
    const S_Sample s;
    EXPECT_EQ (s.left(), 0.0);
    EXPECT_EQ (s.right(), 0.0);

    SampleBlock<S_Sample> block;
    EXPECT_EQ (block.numSamples, 0);
    // The capacity belongs to the type and does not depend on numSamples.
    EXPECT_EQ (sizeof (block.samples) / sizeof (S_Sample), 33u);
    EXPECT_EQ (alignof (SampleBlock<S_Sample>) % 16, 0u);
}

TEST (VectorOpsTest, StereoBlocksPassAsTwiceAsManyDoubles)
{
    S_Sample a[3] = { S_Sample (1.0, 10.0), S_Sample (2.0, 20.0), S_Sample (3.0, 30.0) };
    S_Sample b[3] = { S_Sample (0.5, 5.0), S_Sample (0.25, 2.5), S_Sample (0.125, 1.25) };
    S_Sample out[3];

    // A stereo sample counts as two doubles. Passing 3 instead of 6 would stop after the left lane
    // of the second sample.
    ASSERT_EQ (doublesIn<S_Sample> (3), 6u);
    ASSERT_EQ (doublesIn<double> (3), 3u);

    vectorAdd (asDoubles (a), asDoubles (b), asDoubles (out), doublesIn<S_Sample> (3));
    EXPECT_EQ (out[2].left(), 3.125);
    EXPECT_EQ (out[2].right(), 31.25);

    vectorSubtract (asDoubles (a), asDoubles (b), asDoubles (out), doublesIn<S_Sample> (3));
    EXPECT_EQ (out[0].left(), 0.5);
    EXPECT_EQ (out[0].right(), 5.0);

    // In place, as the engine scales a chunk by its gain.
    vectorScale (asDoubles (a), 0.5, asDoubles (a), doublesIn<S_Sample> (3));
    EXPECT_EQ (a[1].left(), 1.0);
    EXPECT_EQ (a[1].right(), 10.0);
}

TEST (S_SampleTest, DivisionRootClampAndComparisonSignActPerLane)
{
    const S_Sample a (3.0, -8.0);
    EXPECT_EQ ((a / S_Sample (2.0, 4.0)).right(), -2.0);
    EXPECT_EQ ((a / 2.0).left(), 1.5);
    EXPECT_EQ ((6.0 / a).left(), 2.0);
    EXPECT_EQ (laneSqrt (S_Sample (9.0, 2.25)).right(), 1.5);
    // The root of a negative number makes only its own lane NaN.
    EXPECT_TRUE (std::isnan (laneSqrt (S_Sample (1.0, -1.0)).right()));

    EXPECT_EQ (laneClamp (S_Sample (5.0, -5.0), -1.0, 2.0).left(), 2.0);
    EXPECT_EQ (laneClamp (S_Sample (5.0, -5.0), -1.0, 2.0).right(), -1.0);
    // The arguments are the value, the lower limit and the upper limit.
    EXPECT_EQ (laneClamp (0.5, -1.0, 2.0), 0.5);

    // The result is 1 where the first argument is greater, -1 where it is smaller and 0 where they
    // are equal. A NaN is neither greater nor smaller, so it gives 0 as well.
    const S_Sample sign = laneCompareSign (S_Sample (1.0, -1.0), S_Sample (0.0, 0.0));
    EXPECT_EQ (sign.left(), 1.0);
    EXPECT_EQ (sign.right(), -1.0);
    EXPECT_EQ (laneCompareSign (S_Sample (2.0), S_Sample (2.0)).left(), 0.0);
    EXPECT_EQ (laneCompareSign (2.0, 3.0), -1.0);
    EXPECT_EQ (laneCompareSign (std::numeric_limits<double>::quiet_NaN(), 3.0), 0.0);
}
} // namespace kestrune
