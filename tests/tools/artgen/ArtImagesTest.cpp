/*
 * Decodes the images embedded as KestruneArt arrays and checks size, colour and opacity at chosen
 * pixels. Each test hands an array and its byte count to decode, requires a valid image, then
 * probes points that tell one region from another, with tolerances or limits where exact values
 * may vary. Images that come in several scales are listed in a table, and one loop runs the same
 * checks on each row under a trace that identifies it. A failed ASSERT ends its whole test and
 * leaves the remaining rows unchecked, while a failed EXPECT lets it go on.
 */
#include <KestruneArt.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace kestrune
{
namespace
{
// JUCE returns an invalid image, not an error, when it recognises no format in the bytes, so
// callers check isValid before they read pixels.
juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

::testing::AssertionResult isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Each component is compared by itself and alpha is ignored, so opacity needs its own check.
    // The limit is inclusive: with tolerance 6, an expected 28 accepts 22 to 34.
    const int dr = std::abs ((int) actual.getRed() - expected.getRed());
    const int dg = std::abs ((int) actual.getGreen() - expected.getGreen());
    const int db = std::abs ((int) actual.getBlue() - expected.getBlue());

    if (dr <= tolerance && dg <= tolerance && db <= tolerance)
        return ::testing::AssertionSuccess();

    // The message carries both colours, alpha included, which a plain bool in EXPECT_TRUE could
    // not show.
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not within " << tolerance << " of "
                                         << expected.toDisplayString (true);
}

// One embedded background and what is expected of it. The panel colour depends on the model alone,
// so the rows of one model at different scales share it.
struct BackgroundCase
{
    const char* data;
    int size;
    float scale;
    juce::Colour panel;
};
} // namespace

TEST (ArtImagesTest, BackgroundsHaveTheEditorsSizeAndTheModelsPanelColour)
{
    const juce::Colour american (91, 43, 103), british (127, 62, 21), german (35, 65, 111), soviet (112, 33, 33);
    // The scales 1, 1.25 and 1.5 are exact in binary, so the == comparisons that choose the
    // expected size are reliable. A row with a further scale would fall through to the 150 % size
    // and needs a branch of its own.
    const BackgroundCase cases[] = {
        { KestruneArt::backgroundAmerican100_png, KestruneArt::backgroundAmerican100_pngSize, 1.0f, american },
        { KestruneArt::backgroundBritish100_png, KestruneArt::backgroundBritish100_pngSize, 1.0f, british },
        { KestruneArt::backgroundGerman100_png, KestruneArt::backgroundGerman100_pngSize, 1.0f, german },
        { KestruneArt::backgroundSoviet100_png, KestruneArt::backgroundSoviet100_pngSize, 1.0f, soviet },
        { KestruneArt::backgroundAmerican125_png, KestruneArt::backgroundAmerican125_pngSize, 1.25f, american },
        { KestruneArt::backgroundBritish125_png, KestruneArt::backgroundBritish125_pngSize, 1.25f, british },
        { KestruneArt::backgroundGerman125_png, KestruneArt::backgroundGerman125_pngSize, 1.25f, german },
        { KestruneArt::backgroundSoviet125_png, KestruneArt::backgroundSoviet125_pngSize, 1.25f, soviet },
        { KestruneArt::backgroundAmerican150_png, KestruneArt::backgroundAmerican150_pngSize, 1.5f, american },
        { KestruneArt::backgroundBritish150_png, KestruneArt::backgroundBritish150_pngSize, 1.5f, british },
        { KestruneArt::backgroundGerman150_png, KestruneArt::backgroundGerman150_pngSize, 1.5f, german },
        { KestruneArt::backgroundSoviet150_png, KestruneArt::backgroundSoviet150_pngSize, 1.5f, soviet },
    };

    for (const auto& c : cases)
    {
        // Colour and scale together identify the row, since each model occurs once at each scale.
        SCOPED_TRACE (c.panel.toDisplayString (false) + " at " + juce::String (c.scale));
        const auto image = decode (c.data, c.size);
        ASSERT_TRUE (image.isValid());
        // floor(715 x s + 0.5) by floor(195 x s + 0.5): the editor below its toolbar.
        const auto expected = c.scale == 1.0f    ? juce::Point<int> (715, 195)
                              : c.scale == 1.25f ? juce::Point<int> (894, 244)
                                                 : juce::Point<int> (1073, 293);
        EXPECT_EQ (image.getWidth(), expected.x);
        EXPECT_EQ (image.getHeight(), expected.y);

        // The panel spans x 89 to 623 and y 8 to 185 at 100 %; its middle is the model's colour,
        // its top lighter than its bottom.
        const auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * c.scale), (int) (y * c.scale)); };
        // 356 and 96.5 are the midpoints of 89 to 623 and 8 to 185. The lambda scales them and
        // drops the fraction: (445, 120) at 125 %, (534, 144) at 150 %.
        EXPECT_TRUE (isNear (at (356.0f, 96.5f), c.panel, 6));
        // Rows 14 and 179 both lie 6 inside the panel's edges at 8 and 185, so the two ends of the
        // shading are compared at equal distance from the rim.
        EXPECT_GT (at (356.0f, 14.0f).getPerceivedBrightness(), at (356.0f, 179.0f).getPerceivedBrightness());

        // The frame around it is dark grey, about 25 to 30 in each component.
        for (const auto& frame : { at (8.0f, 100.0f), at (660.0f, 190.0f), at (300.0f, 193.0f) })
        {
            // A tolerance of 6 accepts 22 to 34, a little more than the range named above. The
            // points lie left of the panel, beyond its lower right corner and below it; even at
            // 150 % the lowest is row 289 of 293, still inside the image.
            EXPECT_TRUE (isNear (frame, juce::Colour (28, 28, 28), 6));
            EXPECT_EQ (frame.getAlpha(), 255);
        }
    }
}

TEST (ArtImagesTest, LedStripsHaveSixFramesUnlitThenTheFiveColours)
{
    // The frames are square and stacked downwards, so one side length gives the strip's width, its
    // height and the start of each frame.
    const struct
    {
        const char* data;
        int size;
        int frame;
    } strips[] = {
        { KestruneArt::ledStrip100_png, KestruneArt::ledStrip100_pngSize, 26 },
        { KestruneArt::ledStrip125_png, KestruneArt::ledStrip125_pngSize, 32 },
        { KestruneArt::ledStrip150_png, KestruneArt::ledStrip150_pngSize, 39 },
    };

    for (const auto& strip : strips)
    {
        SCOPED_TRACE (strip.frame);
        const auto image = decode (strip.data, strip.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), strip.frame);
        EXPECT_EQ (image.getHeight(), 6 * strip.frame);

        // The LED sits in the middle of the 23 x 23 (scaled) component that shows the frame's
        // top-left part.
        const int middle = (int) ((float) strip.frame * 23.0f / 52.0f);
        // The fraction is dropped, so middle is 11, 14 or 17 for frames of 26, 32 and 39. In the
        // 32 pixel strip, frame 3 is read at row 3 x 32 + 14 = 110.
        auto lens = [&] (int frame) { return image.getPixelAt (middle, frame * strip.frame + middle); };

        const auto unlit = lens (0);
        EXPECT_EQ (unlit.getAlpha(), 255);
        // Dark and almost neutral: the strongest component stays below 96 and red and blue differ
        // by less than 16, so a lit frame in first place fails.
        EXPECT_LT (juce::jmax (unlit.getRed(), unlit.getGreen(), unlit.getBlue()), 0x60);
        EXPECT_LT (std::abs (unlit.getRed() - unlit.getBlue()), 16);

        // The order of the frames is part of what is tested. The checks ask for margins between
        // components instead of exact colours, so shading may change as long as the hue stays
        // recognisable.
        const auto blue = lens (1), red = lens (2), green = lens (3), orange = lens (4), white = lens (5);
        EXPECT_GT (blue.getBlue(), blue.getRed() + 40) << blue.toDisplayString (false);
        EXPECT_GE (blue.getBlue(), blue.getGreen()) << blue.toDisplayString (false);
        EXPECT_GT (red.getRed(), red.getGreen() + 60) << red.toDisplayString (false);
        EXPECT_GT (red.getRed(), red.getBlue() + 60) << red.toDisplayString (false);
        EXPECT_GT (green.getGreen(), green.getRed() + 40) << green.toDisplayString (false);
        EXPECT_GT (green.getGreen(), green.getBlue() + 40) << green.toDisplayString (false);
        EXPECT_GT (orange.getRed(), 200) << orange.toDisplayString (false);
        EXPECT_GT (orange.getRed(), orange.getGreen() + 30) << orange.toDisplayString (false);
        EXPECT_GT (orange.getGreen(), orange.getBlue() + 40) << orange.toDisplayString (false);
        // Limiting the weakest component limits all three at once.
        EXPECT_GT (juce::jmin (white.getRed(), white.getGreen(), white.getBlue()), 220)
            << white.toDisplayString (false);
        // Starts at 1 to pass over the unlit frame. Perceived brightness runs from 0 to 1, so one
        // limit serves every hue.
        for (int frame = 1; frame < 6; ++frame)
            EXPECT_GT (lens (frame).getPerceivedBrightness(), 0.6f) << frame;

        // Nothing of a frame leaks into the next one: the corners between frames are clear.
        for (int frame = 1; frame < 6; ++frame)
            EXPECT_LT (image.getPixelAt (strip.frame - 1, frame * strip.frame).getAlpha(), 0x10) << frame;
    }
}

TEST (ArtImagesTest, FieldsAreRecessedAndStretchBetweenTheirCaps)
{
    // Sizes are the 100 % size times the scale without the fraction: 55 x 1.25 = 68.75 gives 68.
    // The cap is rounded instead, 12.5 to 13. It is the width at each end that must not be
    // stretched.
    const struct
    {
        const char* data;
        int size;
        int width, height, cap;
    } fields[] = {
        { KestruneArt::fieldImage100, KestruneArt::fieldImage100Size, 55, 21, 10 },
        { KestruneArt::fieldImage125, KestruneArt::fieldImage125Size, 68, 26, 13 },
        { KestruneArt::fieldImage150, KestruneArt::fieldImage150Size, 82, 31, 15 },
    };

    for (const auto& field : fields)
    {
        SCOPED_TRACE (field.width);
        const auto image = decode (field.data, field.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (field.width, field.height));

        // The outermost columns must be clear over the full height, not just at the corners.
        for (int y = 0; y < field.height; ++y)
        {
            EXPECT_EQ (image.getPixelAt (0, y).getAlpha(), 0) << y;
            EXPECT_EQ (image.getPixelAt (field.width - 1, y).getAlpha(), 0) << y;
        }

        // The rim is translucent grey, the fill dark: about 0x2D2D2D at the top, 0x141414 at the bottom.
        const int x = field.width / 2;
        // The middle column lies between the caps, clear of the shaped ends. 0x66 is 102, so alpha
        // from 94 to 110 passes.
        EXPECT_NEAR (image.getPixelAt (x, 0).getAlpha(), 0x66, 8);
        EXPECT_TRUE (isNear (image.getPixelAt (x, 3), juce::Colour (0x2d, 0x2d, 0x2d), 8));
        // Three less than the height is the third row from the bottom: row 18 of 0 to 20 at 100 %.
        EXPECT_TRUE (isNear (image.getPixelAt (x, field.height - 3), juce::Colour (0x14, 0x14, 0x14), 8));
        EXPECT_EQ (image.getPixelAt (x, field.height / 2).getAlpha(), 255);

        // Every column between the caps is the same, so stretching the middle keeps the look.
        for (int column = field.cap; column < field.width - field.cap; ++column)
            for (int y = 0; y < field.height; ++y)
                ASSERT_EQ (image.getPixelAt (column, y), image.getPixelAt (field.cap, y)) << column << ", " << y;
    }
}

TEST (ArtImagesTest, KnobImagesAndGlowHaveTheirCharacter)
{
    const auto texture = decode (KestruneArt::knobTextureImage, KestruneArt::knobTextureImageSize);
    ASSERT_TRUE (texture.isValid());
    EXPECT_EQ (texture.getBounds(), juce::Rectangle<int> (800, 800));
    EXPECT_FALSE (texture.hasAlphaChannel());
    // Starting at the opposite extremes makes the first sample replace both values.
    int lowest = 255, highest = 0;
    for (int y = 0; y < 800; y += 7)
        for (int x = 0; x < 800; x += 3)
        {
            const auto c = texture.getPixelAt (x, y);
            // An ASSERT, so that a tinted texture stops at the first bad sample instead of
            // reporting thousands. With red and blue equal, red alone serves as the grey level
            // below.
            ASSERT_EQ (c.getRed(), c.getBlue());
            lowest = juce::jmin (lowest, (int) c.getRed());
            highest = juce::jmax (highest, (int) c.getRed());
        }
    EXPECT_GE (lowest, 0x4d);
    EXPECT_LE (highest, 0x7a);
    // A flat grey would meet both limits above; the spread of more than 32 levels demands visible
    // grain.
    EXPECT_GT (highest - lowest, 0x20);

    // The sheen: white, bright towards the upper left and lower right, dark between.
    const auto highlight = decode (KestruneArt::knobHighlightImage, KestruneArt::knobHighlightImageSize);
    ASSERT_TRUE (highlight.isValid());
    EXPECT_EQ (highlight.getBounds(), juce::Rectangle<int> (200, 200));
    // The four points lie 40 pixels from the centre in x and y, one in each quadrant, so a
    // highlight mirrored left to right would fail.
    const auto upperLeft = highlight.getPixelAt (60, 60), lowerRight = highlight.getPixelAt (140, 140);
    const auto upperRight = highlight.getPixelAt (140, 60), lowerLeft = highlight.getPixelAt (60, 140);
    EXPECT_GT (upperLeft.getAlpha(), 0xb0);
    EXPECT_GT (lowerRight.getAlpha(), 0xb0);
    EXPECT_LT (upperRight.getAlpha(), 0x20);
    EXPECT_LT (lowerLeft.getAlpha(), 0x20);
    // White, give or take the rounding of premultiplied alpha.
    EXPECT_TRUE (isNear (upperLeft, juce::Colours::white, 8));

    // The glow: nearly opaque white in the middle, clear at the edges.
    const auto glow = decode (KestruneArt::comboGlowImage, KestruneArt::comboGlowImageSize);
    ASSERT_TRUE (glow.isValid());
    EXPECT_EQ (glow.getBounds(), juce::Rectangle<int> (154, 102));
    EXPECT_GT (glow.getPixelAt (77, 51).getAlpha(), 0xe0);
    EXPECT_TRUE (isNear (glow.getPixelAt (77, 51), juce::Colours::white, 8));
    // The last column is 153. JUCE reads a pixel outside the image as transparent, so a wrong
    // coordinate here would pass unnoticed.
    for (const auto& edge :
         { juce::Point<int> (0, 51), juce::Point<int> (153, 51), juce::Point<int> (77, 0), juce::Point<int> (0, 0) })
        EXPECT_LT (glow.getPixelAt (edge.x, edge.y).getAlpha(), 0x10) << edge.toString();
    // The rows a selector shows (the top ones, centred) still carry some light.
    EXPECT_GT (glow.getPixelAt (77, 10).getAlpha(), 0x30);
}
} // namespace kestrune
