/*
 * Checks the layout values, scale handling and painted frame of a base overlay through a small
 * subclass that counts its layouts and exposes the values under test. The paint tests record what
 * paint() draws, keep the fills and compare them in drawing order: the body first, then the shadow
 * lines, then the highlight. The last test renders the frame to an image at three scales and saves
 * it.
 */
#include "framework/overlays/WindowOverlay.h"
#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** A dialog sized as the editor's are, with its layout values in view. */
struct SizedOverlay final : WindowOverlay
{
    // Member initialisers run before this body, so the counter is already 0 when setBounds()
    // reaches the resized() override below.
    SizedOverlay() : WindowOverlay ("SIZED DIALOG") { setBounds (0, 0, 360, 140); }

    void resized() override
    {
        WindowOverlay::resized();
        ++layouts;
    }

    void setScale (float s) override
    {
        WindowOverlay::setScale (s);
        // The half is added before scaling and the result is cut to an integer: at 1.25 this gives
        // 450 by 175, at 1.5 it gives 540 by 210. Repeating the current scale gives the same size,
        // so setSize() causes no further layout.
        setSize ((int) (360.5f * s), (int) (140.5f * s));
    }

    using WindowOverlay::contentBounds;
    using WindowOverlay::frameBounds;
    using WindowOverlay::innerMargin;
    using WindowOverlay::outerMargin;
    using WindowOverlay::windowHeight;
    using WindowOverlay::windowWidth;

    int layouts = 0;
};

/** A horizontal line of thickness 1 as Graphics::drawLine fills it. */
struct Line
{
    // The line runs from x0 to x1, and y is its centre, so the filled rectangle reaches half a
    // pixel above and below it.
    float x0, x1, y;
    juce::uint32 argb;
};

void expectLines (const std::vector<DrawOp>& fills, size_t first, const std::vector<Line>& lines)
{
    // Stops this helper before it indexes past the end. Extra fills are accepted here, so callers
    // check the exact count first.
    ASSERT_GE (fills.size(), first + lines.size());

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& op = fills[first + i];
        const auto& line = lines[i];
        EXPECT_EQ (op.colour().getARGB(), line.argb) << "line " << i;
        EXPECT_EQ (op.path.getBounds(), juce::Rectangle<float> (line.x0, line.y - 0.5f, line.x1 - line.x0, 1.0f))
            << "line " << i;
    }
}
} // namespace

TEST (WindowOverlayTest, LayoutValuesFollowTheScale)
{
    const struct
    {
        float scale;
        int margin, width, height;
    } cases[] = { { 1.0f, 14, 420, 200 }, { 1.25f, 18, 525, 250 }, { 1.5f, 21, 630, 300 } };

    // Window width and height are 420 and 200 times the scale, not the 360 by 140 of this overlay.
    // At 1.25 the margin of 17.5 rounds to 18, and the content is 525 - 36 = 489 wide and 250 - 36
    // = 214 high, starting at y = 0.
    for (const auto& c : cases)
    {
        SizedOverlay overlay;
        overlay.setScale (c.scale);

        EXPECT_EQ (overlay.innerMargin, c.margin) << c.scale;
        EXPECT_EQ (overlay.windowWidth, c.width);
        EXPECT_EQ (overlay.windowHeight, c.height);
        EXPECT_EQ (overlay.outerMargin, juce::Point<int>());
        EXPECT_EQ (overlay.contentBounds,
                   juce::Rectangle<int> (c.margin, 0, c.width - 2 * c.margin, c.height - 2 * c.margin));
        EXPECT_EQ (overlay.getTitle(), "SIZED DIALOG");
    }
}

TEST (WindowOverlayTest, SetScaleWithTheCurrentValueRelaysNothingButScalesTheButtonAndSymbolLooks)
{
    SizedOverlay overlay;
    overlay.setScale (1.25f);
    const int layouts = overlay.layouts;

    // A value that no setScale() call here passes shows afterwards which looks were written and
    // which were left alone.
    overlay.buttonLookAndFeel.scale = 3.0f;
    overlay.symbolLookAndFeel.scale = 3.0f;
    overlay.overlayLookAndFeel.scale = 3.0f;
    overlay.bigLabelLookAndFeel.scale = 3.0f;
    overlay.setScale (1.25f);

    EXPECT_EQ (overlay.layouts, layouts);
    EXPECT_EQ (overlay.buttonLookAndFeel.scale, 1.25f);
    EXPECT_EQ (overlay.symbolLookAndFeel.scale, 1.25f);
    // The overlay look is its subclasses' to scale; the big label's is never touched.
    EXPECT_EQ (overlay.overlayLookAndFeel.scale, 3.0f);
    EXPECT_EQ (overlay.bigLabelLookAndFeel.scale, 3.0f);
}

TEST (WindowOverlayTest, TheFrameIsABodyFillWithAFourLineShadowAtScaleOne)
{
    SizedOverlay overlay;
    const auto fills = fillsOf (RecordingGraphicsContext::record ([&] (juce::Graphics& g) { overlay.paint (g); }));

    ASSERT_EQ (fills.size(), 6u);
    EXPECT_EQ (fills[0].colour().getARGB(), 0xffeeeeeeu);
    // The body starts 10 above the component and is 10 taller, 140 + 10 = 150, so its bottom still
    // meets the lower edge.
    EXPECT_EQ (fills[0].rect, juce::Rectangle<float> (0.0f, -10.0f, 360.0f, 150.0f));
    EXPECT_EQ (overlay.frameBounds, juce::Rectangle<int> (0, 0, 360, 140));
    // The highlight shares y = 0.5 with the darkest shadow line and has to be drawn after it to
    // lie on top. It also spans the full width, while the shadow stops half a pixel short.
    expectLines (fills, 1,
                 { { 0.0f, 359.5f, 0.5f, 0x99000000 },
                   { 0.0f, 359.5f, 1.5f, 0x55000000 },
                   { 0.0f, 359.5f, 2.5f, 0x22000000 },
                   { 0.0f, 359.5f, 3.5f, 0x11000000 },
                   { 0.0f, 360.0f, 0.5f, 0xeeffffff } });
}

TEST (WindowOverlayTest, AtOtherScalesTheShadowIsFiveLinesFromXOne)
{
    for (const float scale : { 1.25f, 1.5f })
    {
        SizedOverlay overlay;
        overlay.setScale (scale);
        // Read after setScale(), which changes the width to 450 or 540.
        const auto w = (float) overlay.getWidth();
        const auto fills = fillsOf (RecordingGraphicsContext::record ([&] (juce::Graphics& g) { overlay.paint (g); }));

        ASSERT_EQ (fills.size(), 7u) << scale;
        EXPECT_EQ (fills[0].rect, juce::Rectangle<float> (0.0f, -10.0f, w, (float) overlay.getHeight() + 10.0f));
        expectLines (fills, 1,
                     { { 1.0f, w - 0.5f, 0.5f, 0x99000000 },
                       { 1.0f, w - 0.5f, 1.5f, 0x50000000 },
                       { 1.0f, w - 0.5f, 2.5f, 0x20000000 },
                       { 1.0f, w - 0.5f, 3.5f, 0x10000000 },
                       { 1.0f, w - 0.5f, 4.5f, 0x09000000 },
                       { 0.0f, w, 0.5f, 0xeeffffff } });
    }
}

TEST (WindowOverlayTest, SnapshotsOfTheFrameAtTheThreeScales)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        SizedOverlay overlay;
        overlay.setScale (scale);
        const auto image = PaintBench::snapshot (overlay);
        // The centre lies well below the few shadow rows at the top, so it shows the plain body
        // colour.
        EXPECT_EQ (image.getPixelAt (overlay.getWidth() / 2, overlay.getHeight() / 2), juce::Colour (0xffeeeeee));
        EXPECT_TRUE (PaintBench::saveSnapshot (image, "WindowOverlay", "frame", scale).existsAsFile());
    }
}
} // namespace kestrune
