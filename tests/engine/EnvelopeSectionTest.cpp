/*
 * Runs EnvelopeSection::process over short arrays and compares the state left in the Biquad,
 * because the call gives its result there and not in the array. The comparisons are exact, also
 * against Biquad::process.
 */
#include "engine/EnvelopeSection.h"
#include "engine/S_Sample.h"

#include <gtest/gtest.h>

namespace kestrune
{
TEST (EnvelopeSectionTest, PassThroughSectionEndsWithTheLastTwoValues)
{
    Biquad<double> section;
    const double values[] = { 0.5, 0.25, -0.75 };
    EnvelopeSection::process (section, values, 3);
    // After three values the histories hold the third and the second; 0.5 has been shifted out.
    EXPECT_EQ (section.y1, -0.75);
    EXPECT_EQ (section.y2, 0.25);
    EXPECT_EQ (section.x1, -0.75);
    EXPECT_EQ (section.x2, 0.25);
}

TEST (EnvelopeSectionTest, OneLongBlockEqualsTwoHalvesOnBothLanes)
{
    const BiquadCoefficients smoother{ 0.1, 0.2, 0.1, 0.9, -0.3 };
    Biquad<S_Sample> whole, halves;
    whole.setCoefficients (smoother);
    halves.setCoefficients (smoother);

    S_Sample values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = S_Sample (0.1 * i, i % 3 == 0 ? 1.0 : -0.5);

    EnvelopeSection::process (whole, values, 16);
    // The second call continues from the histories the first one left, so the split must not show.
    EnvelopeSection::process (halves, values, 8);
    EnvelopeSection::process (halves, values + 8, 8);

    EXPECT_EQ (whole.y1.left(), halves.y1.left());
    EXPECT_EQ (whole.y1.right(), halves.y1.right());
    EXPECT_EQ (whole.y2.right(), halves.y2.right());
    EXPECT_EQ (whole.x2.left(), halves.x2.left());
    EXPECT_EQ (values[5].left(), 0.5); // the values are not changed

    // The same recursion as filtering, without the output.
    Biquad<double> filtered;
    filtered.setCoefficients (smoother);
    double left[16];
    for (int i = 0; i < 16; ++i)
        left[i] = values[i].left();
    // Filters in place, so left[15] becomes the last output, the value y1 holds.
    filtered.process (left, 16);
    EXPECT_EQ (whole.y1.left(), left[15]);
}
} // namespace kestrune
