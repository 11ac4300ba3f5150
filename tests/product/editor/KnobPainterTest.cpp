/*
 * Paints knobs through drawRotaryKnob into a recorder and checks the recorded fills, and also
 * calls KnobPainter's size class and angle functions directly. paintKnob sets up a slider and
 * records the painting; KnobOps keeps the fills and finds the knob's parts by their place in the
 * painting order. A change to that order therefore has to be made in KnobOps too. Positions are
 * read back from path bounds, with the centre of the outermost shadow taken as the knob's centre.
 */
#include "product/editor/KnobPainter.h"

#include "ProductLookTestSupport.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;
using productlook::scaled;

namespace
{
constexpr float degrees = juce::MathConstants<float>::pi / 180.0f;

std::vector<DrawOp> paintKnob (int width, int height, double proportion, float scale)
{
    juce::Slider slider;
    slider.setRange (20.0, 120.0);
    // The range starts at 20 so that an angle worked out without subtracting the minimum would
    // show: a proportion of 0.25 is the value 45.
    slider.setValue (20.0 + 100.0 * proportion, juce::dontSendNotification);
    return RecordingGraphicsContext::record ([&] (juce::Graphics& g)
                                             { drawRotaryKnob (g, 0, 0, width, height, slider, scale); });
}

int countSubPaths (const juce::Path& path)
{
    // Each grip segment is expected to be a sub-path of its own, so counting the starts counts the
    // segments.
    int count = 0;
    juce::Path::Iterator it (path);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++count;

    return count;
}

/** The knob's ops in painting order: 4 shadows, 3 body discs, the grip ring, the pointer. */
struct KnobOps
{
    // The indices count fills alone, so other kinds of op do not shift them. at() throws when too
    // few were painted: starCap() needs at least 12.
    explicit KnobOps (const std::vector<DrawOp>& ops) : fills (fillsOf (ops)) {}

    const DrawOp& outerShadow() const { return fills.at (0); }
    const DrawOp& grip() const { return fills.at (7); }
    const DrawOp& pointer() const { return fills.at (8); }
    const DrawOp& starCap() const { return fills.at (11); }

    std::vector<DrawOp> fills;
};

/** The pointer's direction seen from the knob's centre: 0 up, clockwise positive. */
float pointerDirection (const KnobOps& knob)
{
    const auto centre = knob.outerShadow().path.getBounds().getCentre();
    const auto tip = knob.pointer().path.getBounds().getCentre();
    // Screen y grows downwards, hence centre.y - tip.y, and x comes first so that up is 0: a tip
    // straight to the right gives +90 degrees.
    return std::atan2 (tip.x - centre.x, centre.y - tip.y);
}
} // namespace

TEST (KnobPainterTest, SizeClassComesFromWidthOverScale)
{
    struct Case
    {
        int width;
        float scale;
        int expected;
    };

    // The classes start at 67, 77 and 88 px after division by the scale, without rounding up: 100
    // / 1.5 = 66.7 is still class 0, 101 / 1.5 = 67.3 is class 1.
    const Case cases[] = {
        { 66, 1.0f, 0 }, { 67, 1.0f, 1 },  { 76, 1.0f, 1 },  { 77, 1.0f, 2 },  { 87, 1.0f, 2 },  { 88, 1.0f, 3 },
        { 99, 1.5f, 0 }, { 100, 1.5f, 0 }, { 101, 1.5f, 1 }, { 83, 1.25f, 0 }, { 84, 1.25f, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KnobPainter::sizeClassFor (c.width, c.scale), c.expected) << c.width << " at " << c.scale;
}

TEST (KnobPainterTest, SizeClassSetsGripSegmentsAndStarPoints)
{
    struct Case
    {
        int width;
        int gripSegments;
        int starVertices; // a star of P points has 2 P corners
    };

    // One width from each class, 0 to 3. The star does not grow steadily: classes 1 and 3 both
    // have 17 points.
    const Case cases[] = { { 66, 43, 26 }, { 67, 63, 34 }, { 80, 71, 42 }, { 90, 83, 34 } };

    for (const auto& c : cases)
    {
        const KnobOps knob (paintKnob (c.width, 120, 0.3, 1.0f));
        EXPECT_EQ (countSubPaths (knob.grip().path), c.gripSegments) << c.width;

        int corners = 0;
        juce::Path::Iterator it (knob.starCap().path);
        while (it.next())
            if (it.elementType == juce::Path::Iterator::lineTo)
                ++corners;
        // The first corner is the path's start and not a lineTo, so a 13-point star has 25 lines
        // and 26 corners.
        EXPECT_EQ (corners + 1, c.starVertices) << c.width;
    }
}

TEST (KnobPainterTest, ProductKnobsKeepTheirClassAtEveryScale)
{
    // The layout's knob widths at 100 %: 70 for the band knobs, 50 for the high-pass knob.
    for (const auto s : productlook::scales)
    {
        const KnobOps band (paintKnob (scaled (70, s), scaled (90, s), 0.5, s));
        const KnobOps highPass (paintKnob (scaled (50, s), scaled (72, s), 0.5, s));
        EXPECT_EQ (countSubPaths (band.grip().path), 63) << "band knob, class 1, at " << s;
        EXPECT_EQ (countSubPaths (highPass.grip().path), 43) << "high-pass knob, class 0, at " << s;
    }
}

TEST (KnobPainterTest, PointerSweepsFromMinus132ToPlus132Degrees)
{
    struct Case
    {
        double proportion;
        float expectedDegrees;
    };

    // The sweep is 264 degrees, so a quarter of the range gives -132 + 0.25 x 264 = -66.
    const Case cases[] = { { 0.0, -132.0f }, { 0.25, -66.0f }, { 0.5, 0.0f }, { 1.0, 132.0f } };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (KnobPainter::pointerAngle (20.0 + 100.0 * c.proportion, 20.0, 120.0), c.expectedDegrees * degrees,
                     1.0e-5f);

        // The drawn pointer: a thin white segment of the ring in that direction.
        const KnobOps knob (paintKnob (70, 90, c.proportion, 1.0f));
        EXPECT_EQ (knob.pointer().colour(), juce::Colours::white);
        EXPECT_NEAR (pointerDirection (knob), c.expectedDegrees * degrees, 0.5f * degrees) << c.proportion;
    }
}

TEST (KnobPainterTest, EmptyRangePointsAtTheMinimumInsteadOfNowhere)
{
    // Minimum and maximum are equal here, so a plain proportion would be 0 / 0 and the angle NaN.
    EXPECT_FLOAT_EQ (KnobPainter::pointerAngle (5.0, 5.0, 5.0), -132.0f * degrees);
}

TEST (KnobPainterTest, GripTurnsWithThePointer)
{
    const KnobOps atMinimum (paintKnob (70, 90, 0.0, 1.0f));
    const KnobOps atMaximum (paintKnob (70, 90, 1.0, 1.0f));
    const auto centre = atMinimum.outerShadow().path.getBounds().getCentre();

    auto turned = atMinimum.grip().path;
    // From -132 to +132 is 264 degrees. Both knobs have the same size, so one centre serves for
    // both.
    turned.applyTransform (juce::AffineTransform::rotation (264.0f * degrees, centre.x, centre.y));

    const auto expected = turned.getBounds();
    const auto actual = atMaximum.grip().path.getBounds();
    EXPECT_NEAR (actual.getX(), expected.getX(), 0.05f);
    EXPECT_NEAR (actual.getY(), expected.getY(), 0.05f);
    EXPECT_NEAR (actual.getRight(), expected.getRight(), 0.05f);
    EXPECT_NEAR (actual.getBottom(), expected.getBottom(), 0.05f);
}

TEST (KnobPainterTest, WideSliderCentresTheKnobTallSliderKeepsItAtTheTop)
{
    // The outermost shadow is centred on the knob and one scale unit wider on every side.
    const auto wide = KnobOps (paintKnob (100, 60, 0.5, 1.0f)).outerShadow().path.getBounds();
    // The knob's square has the shorter side, 60, and sits in the middle of the 100 px width.
    EXPECT_NEAR (wide.getCentreX(), 50.0f, 0.3f);
    EXPECT_NEAR (wide.getCentreY(), 30.0f, 0.01f);

    // The square is again 60, now at the top: its centre is at y = 30 and not at 50. The shadow's
    // width comes to 60 - 9.09 = 50.91.
    const auto tall = KnobOps (paintKnob (60, 100, 0.5, 1.0f)).outerShadow().path.getBounds();
    EXPECT_NEAR (tall.getCentreX(), 30.0f, 0.01f);
    EXPECT_NEAR (tall.getCentreY(), 30.0f, 0.01f);

    // Diameter: the square less the margin D / 13.2 and one scale unit on each side, plus the
    // shadow's unit on each side again.
    EXPECT_NEAR (tall.getWidth(), 60.0f - 2.0f * 60.0f / 13.2f, 0.01f);
}
} // namespace kestrune
