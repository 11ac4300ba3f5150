/*
 * Checks the tick ring drawn around a rotary control: the angles and number of its ticks, their
 * width, the square it occupies and the order and colours of its painting. Geometry is tested
 * through the methods that build the paths, and painting by recording the drawing operations
 * instead of comparing pixels. setBounds lays out the ring, so it comes before the paths are built
 * or painted.
 */
#include "framework/widgets/RotaryRuler.h"

#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// Each tick or mark is a sub-path of its own, so counting the starts counts the ticks.
int countSubPaths (const juce::Path& path)
{
    int count = 0;

    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++count;

    return count;
}

std::vector<DrawOp> recordPaint (RotaryRuler& ruler)
{
    RecordingGraphicsContext context;
    juce::Graphics g (context);
    ruler.paint (g);
    return context.ops;
}
} // namespace

TEST (RotaryRulerTest, ThirtySixIntervalsGiveThirtySevenTicksOverTheSweep)
{
    RotaryRuler ruler;
    ruler.tickIntervals = 36;
    ruler.setBounds (0, 0, 70, 70);

    EXPECT_FLOAT_EQ (ruler.getTickAngle (0), -132.0f);
    EXPECT_FLOAT_EQ (ruler.getTickAngle (36), 132.0f);
    // The sweep from -132 to 132 degrees is 264 degrees, and 264 / 36 = 7.3333.
    EXPECT_NEAR (ruler.getTickAngle (1) - ruler.getTickAngle (0), 7.3333f, 1e-4f);
    EXPECT_EQ (countSubPaths (ruler.createTickPath()), 37);
    EXPECT_EQ (countSubPaths (ruler.createEndMarkPath()), 2);

    ruler.markValue = 0.5f;
    // A mark value adds a third mark to the two at the ends of the sweep.
    EXPECT_EQ (countSubPaths (ruler.createEndMarkPath()), 3);

    ruler.tickIntervals = 0;
    // With no intervals the path is empty, not a single tick.
    EXPECT_TRUE (ruler.createTickPath().isEmpty());
}

TEST (RotaryRulerTest, TickWidthByUnscaledDiameter)
{
    struct Case
    {
        float diameter, expected;
    };

    // The limits belong to the upper band: 59.9 still gets the widest tick, while 60 gets the
    // middle one and 80 the narrowest.
    for (auto c : { Case{ 40.0f, 0.0644f }, Case{ 59.9f, 0.0644f }, Case{ 60.0f, 0.0552f }, Case{ 79.9f, 0.0552f },
                    Case{ 80.0f, 0.046f }, Case{ 120.0f, 0.046f } })
        EXPECT_FLOAT_EQ (RotaryRuler::getTickHalfWidth (c.diameter), c.expected) << c.diameter;
}

TEST (RotaryRulerTest, RingIsASquareAtTheTopCentredHorizontally)
{
    RotaryRuler ruler;
    ruler.setBounds (0, 0, 100, 60);
    // The side is the smaller dimension, 60. The spare 40 px are halved to 20, and x lies a
    // quarter pixel beyond that; in the tall case below there is no spare width and x is 0.
    EXPECT_EQ (ruler.ringBounds, juce::Rectangle<float> (20.25f, 0.0f, 60.0f, 60.0f));

    ruler.setBounds (0, 0, 60, 100);
    EXPECT_EQ (ruler.ringBounds, juce::Rectangle<float> (0.0f, 0.0f, 60.0f, 60.0f));
}

TEST (RotaryRulerTest, TicksFadeInWithAShadowOffsetByTheScale)
{
    RotaryRuler ruler;
    ruler.tickIntervals = 36;
    ruler.scale = 1.5f;
    ruler.setBounds (0, 0, 90, 90);

    const auto ops = recordPaint (ruler);
    // Shadow and ticks first, then shadow and end marks, so each shadow lies under its own shape.
    ASSERT_EQ (ops.size(), 4u);

    // Ticks: shadow then ticks, each a gradient from a tenth of the alpha (rounded to even).
    ASSERT_TRUE (ops[0].fill.isGradient());
    ASSERT_TRUE (ops[1].fill.isGradient());
    // A tenth of 0x55 (85) is 8.5, which rounds to the even 8; a tenth of 0xdd (221) is 22.1,
    // giving 22 or 0x16.
    EXPECT_EQ (ops[0].fill.gradient->getColour (0), juce::Colour (0x08000000));
    EXPECT_EQ (ops[0].fill.gradient->getColour (1), juce::Colour (0x55000000));
    EXPECT_EQ (ops[1].fill.gradient->getColour (0), juce::Colour (0x16ffffff));
    EXPECT_EQ (ops[1].fill.gradient->getColour (1), juce::Colour (0xddffffff));

    const auto shadow = ops[0].path.getBounds();
    const auto ticks = ops[1].path.getBounds();
    EXPECT_NEAR (shadow.getX() - ticks.getX(), 1.5f, 1e-3f);
    EXPECT_NEAR (shadow.getY() - ticks.getY(), 1.5f, 1e-3f);

    // End marks in plain colours.
    EXPECT_EQ (ops[2].colour(), juce::Colour (0x55000000));
    EXPECT_EQ (ops[3].colour(), juce::Colour (0xddffffff));
}

TEST (RotaryRulerTest, Snapshots)
{
    for (auto scale : { 1.0f, 1.25f, 1.5f })
    {
        juce::Component panel;
        RotaryRuler ruler;
        ruler.tickIntervals = 36;
        ruler.markValue = 0.5f;
        ruler.scale = scale;
        // The sides come out as 64, 80 and 96 px.
        const auto size = (int) std::floor (64.0f * scale + 0.5f);
        panel.setSize (size, size);
        ruler.setBounds (0, 0, size, size);
        panel.addAndMakeVisible (ruler);

        const auto image = PaintBench::paint (
            size, size, [&] (juce::Graphics& g) { ruler.paint (g); }, juce::Colour (0xff3a3f44));
        EXPECT_GT (PaintBench::countPaintedPixels (image, image.getBounds()), 0);
        PaintBench::saveSnapshot (image, "widgets", "ruler", scale);
    }
}
} // namespace kestrune
