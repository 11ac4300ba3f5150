/*
 * Pins the arithmetic and the history rules of second-order sections, first-order sections and
 * cascades, mostly with exact comparisons. A section keeps its last inputs and outputs between
 * calls, and the tests follow that history through sample and block processing, copying,
 * assignment, tracking and settling. Feedback coefficients are added, not subtracted, in the
 * expected values.
 */
#include "engine/Biquad.h"
#include "engine/BiquadCascade.h"
#include "engine/FirstOrderSection.h"
#include "engine/S_Sample.h"

#include <gtest/gtest.h>

namespace kestrune
{
TEST (BiquadTest, PassThroughReturnsItsInputExactly)
{
    Biquad<double> section;
    // The samples run through one section, so each later one meets a history that is not zero and
    // must add nothing to the output.
    const double inputs[] = { 0.1, -0.7, 1e-300, 12345.678, -0.0 };
    for (double x : inputs)
        EXPECT_EQ (section.processSample (x), x);
}

TEST (BiquadTest, BlockAndSampleProcessingAgreeAndKeepTheHistory)
{
    // Lowpass-ish section with both feedback terms in use.
    const BiquadCoefficients c{ 0.2, 0.3, 0.1, 0.5, -0.3 };
    // Two sections with equal coefficients start from the same empty history, so any difference
    // comes from the way they are fed.
    Biquad<double> perSample, perBlock;
    perSample.setCoefficients (c);
    perBlock.setCoefficients (c);

    double block[7] = { 1.0, 0.0, -0.5, 0.25, 0.0, 0.0, 2.0 };
    double expected[7];
    // The expected values must be computed first, because process overwrites the block in place.
    for (int i = 0; i < 7; ++i)
        expected[i] = perSample.processSample (block[i]);

    // Splitting the block after three samples checks that the history carries over from one call
    // to the next.
    perBlock.process (block, 3);
    perBlock.process (block + 3, 4);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (block[i], expected[i]) << i;

    // y[0] = 0.2, y[1] = 0.3 + 0.5 * 0.2 = 0.4, from the difference equation.
    EXPECT_DOUBLE_EQ (expected[0], 0.2);
    // The next value would be 0.2 * -0.5 + 0.1 * 1 + 0.5 * 0.4 - 0.3 * 0.2 = 0.14, the first one
    // that uses both feedback terms.
    EXPECT_DOUBLE_EQ (expected[1], 0.4);
    EXPECT_EQ (perBlock.y1, perSample.y1);
    EXPECT_EQ (perBlock.x2, perSample.x2);
}

TEST (BiquadTest, StereoLanesRunTheSameRecursionAsMono)
{
    const BiquadCoefficients c{ 0.2, 0.3, 0.1, 0.5, -0.3 };
    Biquad<S_Sample> stereo;
    Biquad<double> left, right;
    stereo.setCoefficients (c);
    left.setCoefficients (c);
    right.setCoefficients (c);

    for (int n = 0; n < 50; ++n)
    {
        // The left lane gets an impulse and the right a repeating ramp from -0.3 to 0.45, so
        // swapped or mixed lanes would be noticed.
        const double l = n == 0 ? 1.0 : 0.0;
        const double r = (n % 7) * 0.125 - 0.3;
        const S_Sample y = stereo.processSample (S_Sample (l, r));
        EXPECT_EQ (y.left(), left.processSample (l));
        EXPECT_EQ (y.right(), right.processSample (r));
    }
}

TEST (BiquadTest, CopyStartsClearAssignmentKeepsTheTargetsHistory)
{
    Biquad<double> source;
    source.setCoefficients ({ 0.5, 0.25, 0.125, 0.1, 0.05 });
    // Gives the source a history that is not zero; otherwise a copy that took it over would look
    // the same as a cleared one.
    source.processSample (1.0);
    source.processSample (2.0);

    const Biquad<double> copy (source);
    EXPECT_EQ (copy.b2, 0.125);
    EXPECT_EQ (copy.a2, 0.05);
    EXPECT_EQ (copy.x1, 0.0);
    EXPECT_EQ (copy.y1, 0.0);

    Biquad<double> target;
    // The target still passes its input through, so both its last input and its last output are 3.
    target.processSample (3.0);
    target = source;
    EXPECT_EQ (target.b1, 0.25);
    EXPECT_EQ (target.x1, 3.0); // its own history continues
    EXPECT_EQ (target.y1, 3.0);
}

TEST (BiquadTest, FirstOrderSectionFollowsItsDifferenceEquation)
{
    FirstOrderSection<double> section;
    EXPECT_EQ (section.processSample (0.75), 0.75);

    // Without clearing, the 0.75 from before would add 0.5 * 0.75 + 0.25 * 0.75 to the next
    // output.
    section.clearHistory();
    section.setCoefficients ({ 0.5, 0.5, 0.25 });
    EXPECT_EQ (section.processSample (1.0), 0.5);
    EXPECT_EQ (section.processSample (0.0), 0.5 + 0.25 * 0.5);

    double block[2] = { 0.0, 0.0 };
    section.process (block, 2);
    // The previous input was 0 and the previous output 0.625, so only the feedback term is left
    // and the block continues where the single samples ended.
    EXPECT_EQ (block[0], 0.25 * 0.625);

    const FirstOrderSection<double> copy (section);
    EXPECT_EQ (copy.y1, 0.0);
    EXPECT_EQ (copy.a1, 0.25);
}

TEST (BiquadTest, CascadeGrowsWithPassThroughSectionsAndShrinksFromTheEnd)
{
    BiquadCascade<double> cascade (3);
    ASSERT_EQ (cascade.numSections, 3);
    // The gains 2 and 0.5 cancel, so the block comes out unchanged only if both sections and the
    // added pass-through one take part correctly.
    cascade[0].setCoefficients ({ 2.0, 0.0, 0.0, 0.0, 0.0 });
    cascade[2].setCoefficients ({ 0.5, 0.0, 0.0, 0.0, 0.0 });

    cascade.setNumSections (4);
    ASSERT_EQ (cascade.numSections, 4);
    EXPECT_EQ (cascade[0].b0, 2.0); // kept across the move to new storage
    EXPECT_TRUE (cascade[3].isIdentity());

    double block[2] = { 1.0, 3.0 };
    cascade.process (block, 2);
    EXPECT_EQ (block[0], 1.0);
    EXPECT_EQ (block[1], 3.0);

    cascade.setNumSections (1);
    EXPECT_EQ (cascade.numSections, 1);
    EXPECT_EQ (cascade[0].b0, 2.0);

    // Assignment takes the count and coefficients, keeping the target's histories.
    BiquadCascade<double> target (2);
    // A pass-through section stores the 4 as its last input, which the assignment below must not
    // replace.
    target[0].processSample (4.0);
    target = cascade;
    EXPECT_EQ (target.numSections, 1);
    EXPECT_EQ (target[0].b0, 2.0);
    EXPECT_EQ (target[0].x1, 4.0);
}

TEST (BiquadTest, TrackingAndSettlingSetTheHistoryWithoutFiltering)
{
    // Tracking leaves the section's history as if it had passed the signal unchanged.
    Biquad<double> section;
    section.setCoefficients ({ 0.3, 0.2, 0.1, 0.5, -0.2 });
    section.x1 = 7.0;
    section.y1 = 8.0;
    const double block[] = { 1.0, 2.0, 3.0 };
    // One tracked sample shifts the old 7 and 8 back by one place and enters as both input and
    // output. Filtering would have given another y1.
    section.trackInput (block, 1);
    EXPECT_EQ (section.x1, 1.0);
    EXPECT_EQ (section.y1, 1.0);
    EXPECT_EQ (section.x2, 7.0);
    EXPECT_EQ (section.y2, 8.0);
    section.trackInput (block, 3);
    EXPECT_EQ (section.x2, 2.0);
    EXPECT_EQ (section.y2, 2.0);
    EXPECT_EQ (section.x1, 3.0);

    // Settled on a constant input, a section then outputs its DC gain times it.
    section.settleAt (1.0);
    // With feedback added, the DC gain is the sum of the b terms over 1 - a1 - a2, here 0.6 / 0.7.
    // The second sample shows that the output stays there.
    const double dcGain = (0.3 + 0.2 + 0.1) / (1.0 - 0.5 + 0.2);
    EXPECT_NEAR (section.processSample (1.0), dcGain, 1e-15);
    EXPECT_NEAR (section.processSample (1.0), dcGain, 1e-15);

    // A section whose DC gain is unbounded is cleared instead.
    Biquad<S_Sample> integrator;
    // With a1 = 1 and a2 = 0 the denominator 1 - a1 - a2 is 0, so no finite settled output exists.
    integrator.setCoefficients ({ 1.0, 0.0, 0.0, 1.0, 0.0 });
    integrator.x1 = S_Sample (4.0);
    integrator.settleAt (1.0);
    EXPECT_EQ (integrator.x1.left(), 0.0);
    EXPECT_EQ (integrator.y1.right(), 0.0);
}
} // namespace kestrune
