/*
 * Loads the two vector shapes embedded as KestruneArt data and checks their bounds and which
 * points are filled. Each test gets its path from loadPath, requires that it is not empty, then
 * probes points on both sides of the outlines, so a hole that closes or a part that goes missing
 * shows up.
 */
#include <KestruneArt.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace kestrune
{
namespace
{
// The bytes must be in JUCE's own binary path format. Empty data leaves the path empty, which
// callers check first.
juce::Path loadPath (const char* data, int size)
{
    juce::Path path;
    path.loadPathFromData (data, (size_t) size);
    return path;
}
} // namespace

TEST (ArtShapesTest, MouseShapeLoadsAsAnOutlineWithButtonsWheelAndBodyCutOut)
{
    const auto mouse = loadPath (KestruneArt::mouseShapePath, KestruneArt::mouseShapePathSize);
    ASSERT_FALSE (mouse.isEmpty());
    // With this rule a hole stays open only if its outline runs against the one around it, so the
    // winding counts cancel to 0.
    EXPECT_TRUE (mouse.isUsingNonZeroWinding());

    const auto bounds = mouse.getBounds();
    EXPECT_NEAR (bounds.getX(), 0.0f, 0.5f);
    EXPECT_NEAR (bounds.getY(), 0.0f, 0.5f);
    EXPECT_NEAR (bounds.getWidth(), 254.4f, 0.5f);
    EXPECT_NEAR (bounds.getHeight(), 474.7f, 0.5f);

    // Walls are filled; the buttons, the wheel and the lower body are open.
    for (const auto& wall :
         { juce::Point<float> (10.0f, 300.0f), juce::Point<float> (127.0f, 224.0f), juce::Point<float> (127.0f, 110.0f),
           juce::Point<float> (127.0f, 465.0f), juce::Point<float> (183.0f, 20.0f) })
        EXPECT_TRUE (mouse.contains (wall)) << wall.toString();

    // Down the centre line x = 127, filled and open points alternate: 110 filled, 155 open, 224
    // filled, 340 open, 465 filled.
    for (const auto& open : { juce::Point<float> (66.0f, 150.0f), juce::Point<float> (188.0f, 150.0f),
                              juce::Point<float> (127.0f, 155.0f), juce::Point<float> (127.0f, 340.0f) })
        EXPECT_FALSE (mouse.contains (open)) << open.toString();

    // Outside the body, beside the cable.
    EXPECT_FALSE (mouse.contains (40.0f, 20.0f));
}

TEST (ArtShapesTest, EmblemLoadsAsARingAroundARune)
{
    const auto emblem = loadPath (KestruneArt::emblemPath, KestruneArt::emblemPathSize);
    ASSERT_FALSE (emblem.isEmpty());

    // The emblem is centred on the origin, so the points below are offsets from its centre, with
    // negative y upwards.
    const auto bounds = emblem.getBounds();
    EXPECT_NEAR (bounds.getCentreX(), 0.0f, 0.5f);
    EXPECT_NEAR (bounds.getCentreY(), 0.0f, 0.5f);
    EXPECT_NEAR (bounds.getWidth(), bounds.getHeight(), 0.5f);

    EXPECT_TRUE (emblem.contains (0.0f, -42.5f));  // the ring
    EXPECT_FALSE (emblem.contains (0.0f, -34.0f)); // inside the ring, above the rune
    EXPECT_TRUE (emblem.contains (-13.5f, 0.0f));  // the rune's stave
    EXPECT_FALSE (emblem.contains (-30.0f, 0.0f)); // between stave and ring
}
} // namespace kestrune
