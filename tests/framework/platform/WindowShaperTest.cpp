#include "framework/platform/WindowShaper.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"

#include <gtest/gtest.h>

namespace kestrune
{
namespace
{
struct BoxSize
{
    float scale;
    int width, height;
};

const BoxSize boxSizes[] = { { 1.0f, 300, 160 }, { 1.25f, 375, 200 }, { 1.5f, 450, 240 } };

/** The box as the overlays' look draws it into a window of its size, see-through pixels kept. */
juce::Image paintBox (LookAndFeelOverlay& look, int width, int height, bool opaqueWindow)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    juce::TextLayout layout;
    look.paintAlertBox (g, width, height, { 20, 50, width - 40, 60 }, layout, opaqueWindow);
    return image;
}

int seeThroughPixelsIn (const juce::Image& image, const juce::RectangleList<int>& area)
{
    int count = 0;
    for (const auto& r : area)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                count += image.getPixelAt (x, y).getAlpha() < 255 ? 1 : 0;
    return count;
}
} // namespace

TEST (WindowShaper, AnOpaqueAlertBoxFillsItsShapeWhichLeavesOutTheFrameAndCorners)
{
    for (const auto& size : boxSizes)
    {
        SCOPED_TRACE (size.scale);
        LookAndFeelOverlay look;
        look.scale = size.scale;
        const int w = size.width, h = size.height;
        const auto shape = pixelsInside (look.getAlertBoxOutline (w, h), w, h);

        // The white rim, 2 px inside the window, its corners rounded by 5 x scale.
        EXPECT_EQ (shape.getBounds(), juce::Rectangle<int> (2, 2, w - 4, h - 4));
        const int corner = (int) std::ceil (5.0f * size.scale);
        EXPECT_TRUE (shape.containsRectangle ({ 2 + corner, 2, w - 4 - 2 * corner, h - 4 }));
        EXPECT_TRUE (shape.containsRectangle ({ 2, 2 + corner, w - 4, h - 4 - 2 * corner }));
        for (const auto p : { juce::Point<int> (2, 2), { w - 3, 2 }, { 2, h - 3 }, { w - 3, h - 3 } })
            EXPECT_FALSE (shape.containsPoint (p)) << p.toString();

        // Opaque: every pixel the window keeps is drawn whole. See-through: the frame around the
        // rim is the shadow (black without a compositor) and the rim's rounded edge is blended.
        const auto opaque = paintBox (look, w, h, true);
        const auto seeThrough = paintBox (look, w, h, false);
        EXPECT_EQ (seeThroughPixelsIn (opaque, shape), 0);
        EXPECT_GT (seeThroughPixelsIn (seeThrough, shape), 0);
        EXPECT_LT (seeThrough.getPixelAt (0, h / 2).getAlpha(), 255);

        // Inside the rim both draw the same box.
        int different = 0;
        for (int y = 3 + corner; y < h - 3 - corner; ++y)
            for (int x = 3; x < w - 3; ++x)
                different += opaque.getPixelAt (x, y) != seeThrough.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (different, 0);
    }
}
} // namespace kestrune
