/*
 * Checks that a selector's glow is drawn over its field and under its text, and that it vanishes
 * at level zero. Most tests paint a box on an opaque panel at different glow levels and compare
 * the pixels, while one records draw calls to pin down the glow's place and opacity. Since
 * glowLevel is a plain field, the tests set it directly and paint again.
 */
#include "product/editor/GlowingComboBox.h"
#include "product/editor/LookAndFeelCustom.h"

#include "ProductLookTestSupport.h"
#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;
using productlook::LookScope;
using productlook::scaled;

namespace
{
// An item is selected so that there is text to paint, and the size follows the scale. The look's
// scale is set separately and has to match the index given here.
void setUp (juce::ComboBox& box, int scaleIndex)
{
    box.addItem ("Linear", 1);
    box.addItem ("Silky", 2);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setJustificationType (juce::Justification::centred);
    const auto s = productlook::scales[scaleIndex];
    box.setSize (scaled (84, s), productlook::fieldHeight (s));
}

/** A selector on a panel colour, painted with its text. */
juce::Image paintOnPanel (juce::ComboBox& box)
{
    // The opaque panel makes translucent parts blend as they would on a real background. Painting
    // the entire component includes its children, and so the label that holds the selector's text.
    return PaintBench::paint (box.getWidth(), box.getHeight(),
                              [&] (juce::Graphics& g)
                              {
                                  g.fillAll (juce::Colour (0xff3a4a5a));
                                  box.paintEntireComponent (g, false);
                              });
}
} // namespace

TEST (GlowingComboBoxTest, AtLevelZeroItPaintsExactlyLikeAComboSlider)
{
    LookAndFeelCustom lf;

    for (int i = 0; i < 3; ++i)
    {
        lf.scale = productlook::scales[i];
        GlowingComboBox glowing;
        ComboSlider plain;
        LookScope a (glowing, lf), b (plain, lf);
        setUp (glowing, i);
        setUp (plain, i);

        EXPECT_EQ (glowing.glowLevel, 0.0f) << "no glow after construction";
        EXPECT_TRUE (PaintBench::samePixels (paintOnPanel (glowing), paintOnPanel (plain))) << lf.scale;

        // A negative level has to count as no glow, not as a negative alpha.
        glowing.glowLevel = -0.5f;
        EXPECT_TRUE (PaintBench::samePixels (paintOnPanel (glowing), paintOnPanel (plain))) << "below zero: none";
    }
}

// A level is rounded to one of 256 alpha steps. 0.999 gives 254.7 and so the same 255 as 1.0,
// while 0.1 gives about 26 and differs from none.
TEST (GlowingComboBoxTest, GlowLevelsWithTheSameDrawnAlphaPaintTheSamePixels)
{
    struct Case
    {
        float a, b;
        bool same;
    };

    // 0.5 and 0.501 round to 128 of 255; 0.51 to 130; below 1/510 the glow is drawn at 0.
    const Case cases[] = { { 0.5f, 0.501f, true },
                           { 0.5f, 0.51f, false },
                           { 0.001f, 0.0f, true },
                           { 0.1f, 0.0f, false },
                           { 1.0f, 0.999f, true } };
    LookAndFeelCustom lf;

    for (const auto& c : cases)
    {
        GlowingComboBox a, b;
        LookScope lookA (a, lf), lookB (b, lf);
        setUp (a, 0);
        setUp (b, 0);
        a.glowLevel = c.a;
        b.glowLevel = c.b;

        // The alpha and the pixels are checked against the same flag, so equal drawnAlpha values
        // can be relied on to mean an unchanged picture.
        EXPECT_EQ (GlowingComboBox::drawnAlpha (c.a) == GlowingComboBox::drawnAlpha (c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ (PaintBench::samePixels (paintOnPanel (a), paintOnPanel (b)), c.same) << c.a << " " << c.b;
    }
}

TEST (GlowingComboBoxTest, GlowWindowIsCentredInTheImageAndDrawnUnscaled)
{
    // The window starts at (2, 2) and is 6 px narrower and 4 px lower than the box, so 84 by 20
    // gives 78 by 16, and a box of 6 by 4 leaves it empty.
    EXPECT_EQ (GlowingComboBox::glowDestination (84, 20), juce::Rectangle<int> (2, 2, 78, 16));
    // The source window has the same size as the destination and is centred on column 77 of the
    // image: 38 plus half of 78, or 17 plus half of 120.
    EXPECT_EQ (GlowingComboBox::glowSource (84, 20), juce::Rectangle<int> (38, 0, 78, 16));
    EXPECT_EQ (GlowingComboBox::glowSource (126, 31), juce::Rectangle<int> (17, 0, 120, 27));
    EXPECT_EQ (GlowingComboBox::glowDestination (6, 4), juce::Rectangle<int> (2, 2, 0, 0));

    LookAndFeelCustom lf;
    GlowingComboBox box;
    LookScope scope (box, lf);
    box.setSize (84, 20);
    box.glowLevel = 0.5f;

    const auto images = opsOfKind (RecordingGraphicsContext::record ([&] (juce::Graphics& g) { box.paint (g); }),
                                   DrawOp::Kind::drawImage);
    // Calling paint alone leaves out the child components, so just the box's own images are
    // recorded.
    ASSERT_EQ (images.size(), 4u) << "three field slices, then the glow";
    const auto& glow = images.back();
    EXPECT_EQ (glow.transform, juce::AffineTransform::translation (2.0f, 2.0f));
    // The tolerance is one alpha step, as 0.5 is drawn as 128 of 255, or about 0.502.
    EXPECT_NEAR (glow.fill.getOpacity(), 0.5f, 1.0f / 255.0f);
}

TEST (GlowingComboBoxTest, GlowLightsOnlyItsWindowAndGrowsWithTheLevel)
{
    LookAndFeelCustom lf;

    for (int i = 0; i < 3; ++i)
    {
        lf.scale = productlook::scales[i];
        GlowingComboBox box;
        LookScope scope (box, lf);
        setUp (box, i);

        const auto none = paintOnPanel (box);
        box.glowLevel = 0.5f;
        const auto half = paintOnPanel (box);
        box.glowLevel = 1.0f;
        const auto full = paintOnPanel (box);

        const auto lit = productlook::differingArea (none, full);
        // An empty area would make the check below meaningless, so the glow must first be seen to
        // change something.
        ASSERT_FALSE (lit.isEmpty());
        EXPECT_TRUE (GlowingComboBox::glowDestination (box.getWidth(), box.getHeight()).contains (lit)) << lf.scale;

        // In the middle of the window (beside the text) the full glow is brighter than the half.
        const auto probe = juce::Point<int> (box.getWidth() / 6, box.getHeight() / 2);
        // A box 84 px wide is probed at column 14, halfway down, away from the centred text.
        EXPECT_GT (half.getPixelAt (probe.x, probe.y).getBrightness(),
                   none.getPixelAt (probe.x, probe.y).getBrightness());
        EXPECT_GT (full.getPixelAt (probe.x, probe.y).getBrightness(),
                   half.getPixelAt (probe.x, probe.y).getBrightness());
    }
}

// Pixels that are pure red without the glow are fully covered by text, as antialiased edges mix
// with the background. A glow drawn on top would tint them, so they must stay exactly red at full
// level.
TEST (GlowingComboBoxTest, TextIsDrawnAboveTheGlow)
{
    LookAndFeelCustom lf;
    GlowingComboBox box;
    LookScope scope (box, lf);
    lf.scale = 1.5f;
    box.setColour (juce::ComboBox::textColourId, juce::Colours::red);
    setUp (box, 2);

    const auto none = paintOnPanel (box);
    box.glowLevel = 1.0f;
    const auto full = paintOnPanel (box);

    int solidTextPixels = 0;

    for (int y = 0; y < none.getHeight(); ++y)
        for (int x = 0; x < none.getWidth(); ++x)
            if (none.getPixelAt (x, y) == juce::Colours::red)
            {
                ++solidTextPixels;
                EXPECT_EQ (full.getPixelAt (x, y), juce::Colours::red) << x << ", " << y;
            }

    // Without enough solid pixels the loop would compare little or nothing and still pass.
    EXPECT_GE (solidTextPixels, 10) << "the red text has solid pixels to compare";
}
} // namespace kestrune
