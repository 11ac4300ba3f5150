/*
 * Checks the geometry of the help tip with plain numbers, mostly through static functions that
 * need no window. The steps follow a tip's way to the screen: choose a side, place the body beside
 * the control, flip or slide it to fit the screen, then point the arrow back at the control. The
 * offset from the placement is what the arrow needs to find the control after a slide. The last
 * test builds a real tip to check its outline without the margin.
 */
#include "framework/overlays/DynamicHelpTip.h"

#include "framework/lookandfeel/ScalableLookAndFeel.h"

#include <gtest/gtest.h>

namespace kestrune
{
namespace
{
using Rect = juce::Rectangle<int>;

const juce::Array<Rect> oneScreen{ Rect (0, 0, 1000, 600) };
// Body size and gap at scale 1. The expected positions below are worked out from these, so a
// change here changes the tables.
constexpr int bodyW = 200, bodyH = 80, gapM = 14;

DynamicHelpTip::Placement place (Rect region, int side, const juce::Array<Rect>& screens = oneScreen,
                                 juce::Point<int> ownerOnScreen = {})
{
    return DynamicHelpTip::placeBody (region, side, bodyW, bodyH, gapM, ownerOnScreen, screens);
}
} // namespace

TEST (DynamicHelpTipTest, ScaledLengthsRoundHalvesUp)
{
    // The halves are the telling cases: 14 x 1.25 = 17.5 gives 18 and 9 x 1.5 = 13.5 gives 14,
    // while 9 x 1.25 = 11.25 gives 11.
    const int lengths[] = { 9, 14, 20, 18, 180 };
    const int at125[] = { 11, 18, 25, 23, 225 };
    const int at150[] = { 14, 21, 30, 27, 270 };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (kestrune::scaledLength ((float) lengths[i], 1.0f), lengths[i]);
        EXPECT_EQ (kestrune::scaledLength ((float) lengths[i], 1.25f), at125[i]);
        EXPECT_EQ (kestrune::scaledLength ((float) lengths[i], 1.5f), at150[i]);
    }
}

TEST (DynamicHelpTipTest, AutomaticSideGoesOutwardInTheOuterStripsElseAwayFromTheMiddle)
{
    // A 715 x 400 editor: the strips end at int(0.18 x 715) = 128 and int(0.82 x 715) = 586.
    const juce::Point<int> editor{ 715, 400 };
    // Side -1 asks for the automatic choice; another value comes back unchanged, 4 included. The
    // region's left and top edges decide, not its centre: at y 199 a region 20 high has its centre
    // at 209, in the lower half, and still gets 2 (above). Both strip limits, 128 and 586, belong
    // to the middle part.
    const struct
    {
        int side, x, y, expected;
    } cases[] = {
        { -1, 0, 100, 1 },  { -1, 127, 300, 1 }, { -1, 128, 300, 0 }, { -1, 128, 199, 2 }, { -1, 586, 200, 0 },
        { -1, 587, 10, 3 }, { -1, 700, 390, 3 }, { 2, 0, 390, 2 },    { 4, 700, 0, 4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DynamicHelpTip::resolveSide (c.side, { c.x, c.y, 40, 20 }, editor), c.expected)
            << c.side << " at " << c.x << "," << c.y;
}

TEST (DynamicHelpTipTest, BasePositionOnEachSideWhenTheScreenHoldsIt)
{
    // The centre is (420, 310). Below: x = 420 - 100 = 320 and y = 320 + 14 = 334. Left: x = 400 -
    // 14 - 200 = 186. Above: y = 300 - 14 - 80 + 1 = 207. An unknown side such as 9 puts the body
    // at the origin.
    const Rect region (400, 300, 40, 20);
    const struct
    {
        int side;
        juce::Point<int> expected;
    } cases[] = {
        { 0, { 320, 334 } }, // centred below, 14 px under the region
        { 1, { 186, 270 } }, // left, centred vertically
        { 2, { 320, 207 } }, // above: one pixel closer than below
        { 3, { 454, 270 } }, // right
        { 4, { 320, 324 } }, // below the region's middle
        { 9, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // Without a known screen nothing is moved, so the empty list must give the same place as a
        // screen with enough room.
        for (const auto& screens : { oneScreen, juce::Array<Rect>() })
        {
            const auto placed = place (region, c.side, screens);
            EXPECT_EQ (placed.body, Rect (c.expected.x, c.expected.y, bodyW, bodyH)) << c.side;
            EXPECT_EQ (placed.fitOffset, juce::Point<int>()) << c.side;
        }
    }
}

TEST (DynamicHelpTipTest, ATipThatLeavesTheScreenFlipsToTheOtherSideOfItsControl)
{
    // The offset is what would have pushed the body back onto the screen, even when it flips
    // instead. First row: the base y is 594, the bottom 674 is 74 past 600, so the offset is -74,
    // but the body flips to 560 - 14 - 80 + 1 = 467. Across the placement direction it slides by
    // just that offset: 870 - 70 = 800.
    const struct
    {
        const char* what;
        Rect region;
        int side;
        Rect expected;
        juce::Point<int> fitOffset;
    } cases[] = {
        { "below, at the bottom: flips above", { 400, 560, 40, 20 }, 0, { 320, 467, bodyW, bodyH }, { 0, -74 } },
        { "above, at the top: flips below", { 400, 40, 40, 20 }, 2, { 320, 74, bodyW, bodyH }, { 0, 53 } },
        { "left, at the left edge: flips right", { 20, 300, 40, 20 }, 1, { 74, 270, bodyW, bodyH }, { 194, 0 } },
        { "right, at the right edge: flips left", { 940, 300, 40, 20 }, 3, { 726, 270, bodyW, bodyH }, { -194, 0 } },
        { "right, at the bottom: slides up", { 400, 570, 40, 20 }, 3, { 454, 520, bodyW, bodyH }, { 0, -20 } },
        { "below, at the right edge: slides left", { 950, 100, 40, 20 }, 0, { 800, 134, bodyW, bodyH }, { -70, 0 } },
        { "left, in a corner: flips right and slides up",
          { 20, 570, 40, 20 },
          1,
          { 74, 520, bodyW, bodyH },
          { 194, -20 } },
    };

    for (const auto& c : cases)
    {
        const auto placed = place (c.region, c.side);
        EXPECT_EQ (placed.body, c.expected) << c.what;
        EXPECT_EQ (placed.fitOffset, c.fitOffset) << c.what;
        EXPECT_TRUE (oneScreen[0].contains (placed.body)) << c.what;
        // This is why a flip is needed: slid up by 74 the first tip would lie at 520 to 600, over
        // its control at 560 to 580.
        EXPECT_FALSE (placed.body.intersects (c.region)) << c.what;
    }
}

TEST (DynamicHelpTipTest, TheCheckIsMadeOnTheScreenWhereTheOwnerLies)
{
    // The editor's window at (600, 0): a region at x 300 is at 900 on the screen.
    const auto placed = place ({ 300, 100, 40, 20 }, 3, oneScreen, { 600, 0 });
    // On the screen the tip would end at 940 + 14 + 200 = 1154, past 1000, so it flips to 300 - 14
    // - 200 = 86. The result stays in the owner's coordinates, where the tip on the right would
    // have seemed to fit.
    EXPECT_EQ (placed.body, Rect (86, 70, bodyW, bodyH));

    // Two screens side by side hold a tip across their border.
    const juce::Array<Rect> twoScreens{ Rect (0, 0, 1000, 600), Rect (1000, 0, 1000, 600) };
    // The body starts at 950 + 40 + 14 = 1004, beyond the first screen; with that screen alone it
    // would flip to 736.
    EXPECT_EQ (place ({ 950, 300, 40, 20 }, 3, twoScreens).body, Rect (1004, 270, bodyW, bodyH));
}

TEST (DynamicHelpTipTest, TheArrowFacesTheControlAndFollowsASlideBack)
{
    // Points are relative to the tip's window, margin included. The arrow sits at the window's
    // middle less the slide: 228 / 2 + 70 = 184, and 100 / 2 + 60 = 110 in the last row. The check
    // after the loop reads the fifth row by its index, so keep the order.
    const struct
    {
        const char* what;
        Rect region, tip;
        juce::Point<int> fit;
        DynamicHelpTip::Arrow expected;
    } cases[] = {
        { "tip below", { 140, 0, 20, 20 }, { 0, 100, 300, 100 }, {}, { { 146, 14 }, { 154, 14 }, { 150, 0 } } },
        { "tip above", { 140, 300, 20, 20 }, { 0, 100, 300, 100 }, {}, { { 146, 86 }, { 154, 86 }, { 150, 100 } } },
        { "tip right", { 0, 140, 20, 20 }, { 100, 100, 300, 100 }, {}, { { 14, 46 }, { 14, 54 }, { 0, 50 } } },
        { "tip left", { 500, 140, 20, 20 }, { 100, 100, 300, 100 }, {}, { { 286, 46 }, { 286, 54 }, { 300, 50 } } },
        { "slid left by 70",
          { 950, 100, 40, 20 },
          { 786, 120, 228, 108 },
          { -70, 0 },
          { { 180, 14 }, { 188, 14 }, { 184, 0 } } },
        { "slid up by 60",
          { 0, 140, 20, 20 },
          { 100, 100, 300, 100 },
          { 0, -60 },
          { { 14, 106 }, { 14, 114 }, { 0, 110 } } },
    };

    for (const auto& c : cases)
    {
        const auto arrow = DynamicHelpTip::arrowFor (c.region, c.tip, c.fit, 1.0f);
        EXPECT_EQ (arrow.baseStart, c.expected.baseStart) << c.what;
        EXPECT_EQ (arrow.baseEnd, c.expected.baseEnd) << c.what;
        EXPECT_EQ (arrow.point, c.expected.point) << c.what;
    }

    // After a slide the point is over the control's centre on the screen.
    EXPECT_EQ (786 + (int) cases[4].expected.point.x, 950 + 20);
}

TEST (DynamicHelpTipTest, ArrowHalfSizeIsFourFiveAndSixAtTheThreeScales)
{
    const struct
    {
        float scale;
        float half;
    } cases[] = { { 1.0f, 4.0f }, { 1.25f, 5.0f }, { 1.5f, 6.0f } };

    for (const auto& c : cases)
    {
        // This tip lies below its control, so the arrow's base runs along x and its length is
        // twice the half size: 8, 10 and 12.
        const auto arrow = DynamicHelpTip::arrowFor ({ 140, 0, 20, 20 }, { 0, 100, 300, 100 }, {}, c.scale);
        EXPECT_EQ (arrow.baseEnd.x - arrow.baseStart.x, 2.0f * c.half) << c.scale;
    }
}
TEST (DynamicHelpTipTest, WithoutTheMarginTheOutlineLeavesOutTheRoundedCorners)
{
    // Corners of radius 4, 5 and 6: the pixels whose centres lie outside a quarter circle.
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        const int radius = kestrune::scaledLength (4.0f, scale);
        int outsidePerCorner = 0;
        // Counts the pixels to be left out of one corner, measured from the quarter circle's
        // centre. At radius 4 the corner pixel gives 3.5 x 3.5 x 2 = 24.5, more than 16, and its
        // two neighbours 18.5, so three are outside and the area is 18000 - 12 = 17988.
        for (int i = 0; i < radius; ++i)
            for (int j = 0; j < radius; ++j)
            {
                const double dx = radius - (i + 0.5), dy = radius - (j + 0.5);
                outsidePerCorner += dx * dx + dy * dy > (double) radius * radius ? 1 : 0;
            }

        DynamicHelpTip tip;
        tip.scale = scale;
        tip.setSeeThrough (false);
        tip.setSize (200, 90);
        // The cast cuts off the fraction: 14, 18.125 and 21.75 become 14, 18 and 21, which leaves
        // 0, 4 and 7.
        EXPECT_EQ (tip.getWindowMargin(), (int) (14.5f * scale) - 14);

        const auto outline = tip.getBodyOutline();
        int area = 0;
        // Adding up the areas counts each pixel once, as a juce::RectangleList keeps its
        // rectangles from overlapping.
        for (const auto& r : outline)
            area += r.getWidth() * r.getHeight();
        EXPECT_EQ (area, 200 * 90 - 4 * outsidePerCorner) << scale;
        EXPECT_FALSE (outline.containsPoint ({ 0, 0 }));
        EXPECT_FALSE (outline.containsPoint ({ 199, 89 }));
        // The two bands between the corners must be whole, so the missing pixels can only lie in
        // the corner squares.
        EXPECT_TRUE (outline.containsRectangle ({ radius, 0, 200 - 2 * radius, 90 }));
        EXPECT_TRUE (outline.containsRectangle ({ 0, radius, 200, 90 - 2 * radius }));
    }
}
} // namespace kestrune
