/*
 * Checks an LED button that is painted from a strip image of square frames stacked vertically, one
 * strip for each supported scale. The top frame is the unlit LED and is drawn first; the frame for
 * colourRow is then laid over it with an opacity taken from level. One helper records the drawing
 * calls, for tests that count them, and the other paints real pixels, for tests that compare
 * colours. The tests set the component's fields directly and call paintButton themselves.
 */
#include "framework/widgets/LEDComponent.h"

#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// The number of recorded operations tells what was painted: none, the unlit frame alone, or the
// unlit frame with the lit one on top.
std::vector<DrawOp> recordPaint (LEDComponent& led)
{
    RecordingGraphicsContext context;
    juce::Graphics g (context);
    led.paintButton (g, false, false);
    return context.ops;
}

// The image is one frame in size, taken from the strip's width, so led.scale must be a scale that
// has a strip.
juce::Image paintLed (LEDComponent& led)
{
    const auto frame = LEDComponent::getStripImage (led.scale).getWidth();
    return PaintBench::paint (frame, frame, [&] (juce::Graphics& g) { led.paintButton (g, false, false); });
}
} // namespace

TEST (LEDComponentTest, StripsHaveSixSquareFramesPerScale)
{
    for (auto scale : { 1.0f, 1.25f, 1.5f })
    {
        const auto strip = LEDComponent::getStripImage (scale);
        ASSERT_TRUE (strip.isValid()) << scale;
        EXPECT_EQ (strip.getHeight(), 6 * strip.getWidth()) << scale;
    }

    // A scale without its own strip yields an invalid image rather than the nearest strip.
    EXPECT_FALSE (LEDComponent::getStripImage (1.1f).isValid());
}

TEST (LEDComponentTest, LevelsWithTheSameDrawnAlphaPaintTheSamePixels)
{
    struct Case
    {
        float a, b;
        bool same;
    };

    // 0.5 and 0.501 round to 128 of 255; 0.51 to 130. At 0.01 and below nothing is drawn.
    const Case cases[] = { { 0.5f, 0.501f, true }, { 0.5f, 0.51f, false }, { 0.005f, 0.0f, true },
                           { 0.01f, 0.0f, true },  { 0.02f, 0.0f, false }, { 1.0f, 0.999f, true } };

    for (const auto& c : cases)
    {
        LEDComponent a, b;
        a.setVisible (true);
        b.setVisible (true);
        a.colourRow = b.colourRow = 1;
        a.level = c.a;
        b.level = c.b;

        // The computed alpha and the painted pixels must agree on each pair. For example 0.999
        // gives 254.7 of 255, which rounds to 255, the same as 1.0.
        EXPECT_EQ (LEDComponent::drawnAlpha (c.a) == LEDComponent::drawnAlpha (c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ (PaintBench::samePixels (paintLed (a), paintLed (b)), c.same) << c.a << " " << c.b;
    }
}

TEST (LEDComponentTest, NothingAtAnUnknownScaleOrWhileHidden)
{
    LEDComponent led;
    led.setVisible (true);
    led.level = 1.0f;
    led.scale = 1.1f;
    EXPECT_TRUE (recordPaint (led).empty());

    led.scale = 1.0f;
    // JUCE skips hidden components when it paints a window, but this direct call bypasses that, so
    // paintButton has to check visibility itself.
    led.setVisible (false);
    EXPECT_TRUE (recordPaint (led).empty());
}

TEST (LEDComponentTest, LevelDecidesWhetherTheLitFrameIsDrawn)
{
    LEDComponent led;
    led.setVisible (true);

    // The threshold itself counts as dark: 0.01 still draws just the unlit frame.
    for (auto level : { 0.0f, 0.01f })
    {
        led.level = level;
        const auto ops = recordPaint (led);
        ASSERT_EQ (ops.size(), 1u) << level;
        EXPECT_EQ (ops[0].kind, DrawOp::Kind::drawImage);
    }

    led.level = 1.0f;
    led.colourRow = 1;
    const auto ops = recordPaint (led);
    ASSERT_EQ (ops.size(), 2u);
    EXPECT_EQ (ops[1].kind, DrawOp::Kind::drawImage);
}

TEST (LEDComponentTest, RowOneAtFullLevelCoversTheUnlitFrameWithTheRedOne)
{
    LEDComponent led;
    led.setVisible (true);

    for (auto scale : { 1.0f, 1.25f, 1.5f })
    {
        led.scale = scale;
        const auto strip = LEDComponent::getStripImage (scale);
        const auto frame = strip.getWidth();
        const auto centre = frame / 2;

        led.level = 0.0f;
        const auto unlit = paintLed (led).getPixelAt (centre, centre);
        EXPECT_EQ (unlit, strip.getPixelAt (centre, centre)) << scale;

        led.level = 1.0f;
        led.colourRow = 1;
        const auto lit = paintLed (led).getPixelAt (centre, centre);
        // Row 1 is the third frame because the unlit one comes first: with 20 px frames its centre
        // lies at y = 2 * 20 + 10 = 50.
        EXPECT_EQ (lit, strip.getPixelAt (centre, 2 * frame + centre)) << scale;
        EXPECT_GT (lit.getRed(), lit.getGreen()) << "row 1 is the red LED";
        EXPECT_GT (lit.getRed(), lit.getBlue());
        EXPECT_GT (lit.getBrightness(), unlit.getBrightness());
    }
}

TEST (LEDComponentTest, Snapshots)
{
    for (auto scale : { 1.0f, 1.25f, 1.5f })
    {
        const auto frame = LEDComponent::getStripImage (scale).getWidth();
        const auto gap = (int) (6 * scale);
        const auto image = PaintBench::paint (
            6 * (frame + gap) + gap, frame + 2 * gap,
            [&] (juce::Graphics& g)
            {
                for (int i = 0; i < 6; ++i)
                {
                    LEDComponent led;
                    led.setVisible (true);
                    led.scale = scale;
                    led.level = i == 0 ? 0.0f : 1.0f;
                    // The first LED gets row -1 at level 0 and shows the unlit frame; the other
                    // five show rows 0 to 4 fully lit.
                    led.colourRow = i - 1;
                    // setOrigin is relative to the current origin, so without restoring the state
                    // on each pass the offsets would add up.
                    juce::Graphics::ScopedSaveState state (g);
                    g.setOrigin (gap + i * (frame + gap), gap);
                    led.paintButton (g, false, false);
                }
            },
            juce::Colour (0xff2b2f33));
        PaintBench::saveSnapshot (image, "widgets", "led", scale);
    }
}
} // namespace kestrune
