#include "framework/overlays/DynamicHelpOverlay.h"
#include "HoverTick.h"
#include "support/FakePlatform.h"
#include "support/PaintBench.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
class DynamicHelpOverlayTest : public TempHomeTest
{
protected:
    juce::File userFile() const { return tempHome.home().getChildFile ("KSN PLX Brellix_help.json"); }

    /** An overlay over a 715 x 400 editor at the scale, with one region per side. */
    std::unique_ptr<DynamicHelpOverlay> makeOverlay (float scale = 1.0f)
    {
        // A test's user file must be on disk by now: a broken one is reported as soon as the
        // overlay is added to the editor below.
        auto overlay = std::make_unique<DynamicHelpOverlay> (userFile());
        overlay->setScale (scale);
        overlay->setBounds (0, 0, 715, 400);
        editor.addChildComponent (*overlay);
        // The last argument is the side the tip goes to: 0 below, 1 left, 2 above, 3 right. For
        // the first four regions the index equals the side, which the snapshot test relies on; the
        // fifth has an id without a help text. Add new regions at the end, since tests pick them
        // by index.
        overlay->addHelpRegion ({ 300, 330, 60, 30 }, "bypass", 0);
        overlay->addHelpRegion ({ 20, 150, 60, 60 }, "lowBandGain", 1);
        overlay->addHelpRegion ({ 300, 60, 60, 30 }, "eqModel", 2);
        overlay->addHelpRegion ({ 630, 150, 60, 60 }, "outSat", 3);
        overlay->addHelpRegion ({ 300, 200, 20, 20 }, "nothingKnowsThis", 0);
        return overlay;
    }

    /** One tick with the mouse at the region's centre. */
    static void hover (DynamicHelpOverlay& overlay, int region)
    {
        hoverAt (overlay, overlay.getHelpRegions()[(size_t) region].area.getCentre());
    }

    // Declared before the editor, so it is built first and destroyed last; the overlays are locals
    // of the tests and go before both.
    FakePlatform platform;
    /** Stands in for the editor the overlay lies in; goes after the overlays. */
    juce::Component editor;
};
} // namespace

TEST_F (DynamicHelpOverlayTest, LetsClicksThroughAndTicksEvery100Ms)
{
    const auto overlay = makeOverlay();
    EXPECT_EQ (overlay->getTimerInterval(), 100);
    // Both flags start as true, so a false afterwards can only have been written by the call.
    bool self = true, children = true;
    overlay->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    overlay->tip.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (overlay->tip.isVisible());
    EXPECT_TRUE (platform.messageBoxes.boxes.empty());
}

TEST_F (DynamicHelpOverlayTest, TipWidthFollowsTheEditorWidth)
{
    // The first two widths are about 41.5% of the editor's: 715 gives 297 and 400 gives 166. The
    // same share of 1000 would be about 415, so 360 shows the upper limit.
    const struct
    {
        int editorWidth, maxWidth;
    } cases[] = { { 715, 297 }, { 400, 166 }, { 1000, 360 } };

    const auto overlay = makeOverlay();
    for (const auto& c : cases)
    {
        // A change of bounds alone must update the limit; no tick or hover comes in between.
        overlay->setBounds (0, 0, c.editorWidth, 400);
        EXPECT_EQ (overlay->tip.maxWidth, c.maxWidth) << c.editorWidth;
    }
}

TEST_F (DynamicHelpOverlayTest, TheTipTakesTheRegionsTextsAndSizesWithTheScale)
{
    // The text width is 279 scaled and rounded, and 279 is the 297 of the body less 9 of padding
    // on both sides. At 1.25 it is 348.75, so 349; at 1.5 it is 418.5, so 419.
    const struct
    {
        float scale;
        int textWidth, fontHeight, margin;
    } cases[] = { { 1.0f, 279, 14, 14 }, { 1.25f, 349, 18, 18 }, { 1.5f, 419, 21, 21 } };

    for (const auto& c : cases)
    {
        const auto overlay = makeOverlay (c.scale);
        hover (*overlay, 0);

        auto& tip = overlay->tip;
        ASSERT_TRUE (tip.isVisible()) << c.scale;
        EXPECT_EQ (tip.title, "Bypass");
        EXPECT_TRUE (tip.textEditor.getText().startsWith ("Bypasses the whole processor."));
        EXPECT_EQ (tip.getAlpha(), 1.0f);
        EXPECT_EQ (tip.textEditor.getWidth(), c.textWidth) << c.scale;
        EXPECT_EQ (tip.textEditor.getTextHeight() + 2, tip.textEditor.getHeight());
        EXPECT_EQ ((int) tip.textEditor.getFont().getHeight(), c.fontHeight) << c.scale;

        // The body is as wide as the text plus its padding, at most maxWidth scaled; the window
        // adds the margin on every side.
        const int pad = kestrune::scaledLength (9.0f, c.scale);
        // Each length is rounded by itself, so the sum can pass the limit. At 1.5 the text and
        // padding give 419 + 2 x 14 = 447, but 297 scaled is 446, and the smaller wins; the window
        // is then 446 + 2 x 21 = 488 wide.
        const int bodyWidth = juce::jmin (kestrune::scaledLength (297.0f, c.scale), c.textWidth + 2 * pad);
        EXPECT_EQ (tip.getWidth(), bodyWidth + 2 * c.margin) << c.scale;
        // 360 is the bottom of region 0 (330 + 30). The gap and the margin round alike, 18 and 18
        // at 1.25, so the window starts right at the control and the body one gap below it.
        EXPECT_EQ (tip.getY(), 360 + kestrune::scaledLength (14.0f, c.scale) - c.margin) << c.scale;
    }
}

TEST_F (DynamicHelpOverlayTest, AtScaleOneTheBodyIs297WideAndTheTextSitsAt23By52)
{
    const auto overlay = makeOverlay();
    hover (*overlay, 0);
    EXPECT_EQ (overlay->tip.getWidth(), 297 + 2 * 14);
    // 23 is the window margin of 14 plus the padding of 9.
    EXPECT_EQ (overlay->tip.textEditor.getPosition(), juce::Point<int> (23, 52));
}

TEST_F (DynamicHelpOverlayTest, UnknownIdsShowNothingAndBlindTitlesShowATransparentTip)
{
    // Only the title of one entry is replaced; region 3 below still gets its text without the
    // user's file naming it.
    ASSERT_TRUE (userFile().replaceWithText (R"({ "help": { "bypass": { "title": "*BLIND*" } } })"));
    const auto overlay = makeOverlay();

    hover (*overlay, 4);
    EXPECT_FALSE (overlay->tip.isVisible());
    // The region counts as shown although no tip appears.
    EXPECT_EQ (overlay->tracking.shownRegion, 4);

    hover (*overlay, 0);
    // The blind title works through the alpha: the tip is visible as a component but draws
    // nothing.
    EXPECT_TRUE (overlay->tip.isVisible());
    EXPECT_EQ (overlay->tip.getAlpha(), 0.0f);

    // Back to an opaque tip in the next region.
    hover (*overlay, 3);
    EXPECT_EQ (overlay->tip.title, "Output Stage");
    EXPECT_EQ (overlay->tip.getAlpha(), 1.0f);
}

TEST_F (DynamicHelpOverlayTest, ABrokenOrRefusedUserFileBringsOneBoxAndHelpGoesOn)
{
    const struct
    {
        // The first text stops in the middle of the JSON; the second opens 60000 arrays and must
        // be refused for its depth, with the limit of 32 named in the message.
        const char* what;
        juce::String contents;
        const char* messagePart;
    } cases[] = {
        { "broken", R"({ "help": )", "" },
        { "too deep", R"({ "help": )" + juce::String::repeatedString ("[", 60000), "deeper than 32" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (userFile().replaceWithText (c.contents));
        // One platform serves both cases, so the box of the first would otherwise be counted in
        // the second.
        platform.messageBoxes.boxes.clear();

        const auto overlay = makeOverlay();
        // Stops the test here on a wrong count, because the next line reads the first box.
        ASSERT_EQ (platform.messageBoxes.boxes.size(), 1u) << c.what;
        const auto& box = platform.messageBoxes.boxes[0];
        EXPECT_EQ (box.title, "Help.json Error");
        EXPECT_EQ (box.okText, "Ok");
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::NoIcon);
        EXPECT_TRUE (box.message.isNotEmpty());
        EXPECT_TRUE (box.message.contains (c.messagePart)) << box.message;

        // Despite the refused file the tip has its title, so the help texts don't depend on the
        // user's file being readable.
        hover (*overlay, 0);
        EXPECT_EQ (overlay->tip.title, "Bypass") << c.what;
    }
}

TEST_F (DynamicHelpOverlayTest, SnapshotsOfTipsOnEachSide)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        const auto overlay = makeOverlay (scale);

        for (int region = 0; region < 4; ++region)
        {
            hover (*overlay, region);
            auto& tip = overlay->tip;
            ASSERT_TRUE (tip.isVisible());

            const auto image = PaintBench::snapshot (tip);
            PaintBench::saveSnapshot (image, "DynamicHelpTip", "side" + juce::String (region), scale);

            // A white body, the arrow on the edge facing the control, nothing on the opposite edge.
            const int w = image.getWidth(), h = image.getHeight();
            // The drawn body ends 14 px before the window's edge, so this is the third pixel in
            // from its bottom right corner. That is inside the rounding even at radius 6: 3.5 x
            // 3.5 x 2 = 24.5, less than 36.
            EXPECT_EQ (image.getPixelAt (w - 17, h - 17), juce::Colours::white) << region;
            // Listed by side: top, right, bottom, left. A tip below its control (side 0) has its
            // arrow on top, and two steps on is the opposite edge. The middle of an edge is the
            // right place to look only while the tip is neither flipped nor slid along.
            const juce::Point<int> edges[] = { { w / 2, 2 }, { w - 3, h / 2 }, { w / 2, h - 3 }, { 2, h / 2 } };
            const auto arrow = edges[region], opposite = edges[(region + 2) % 4];
            EXPECT_GT (image.getPixelAt (arrow.x, arrow.y).getAlpha(), 0) << region << " at " << scale;
            EXPECT_EQ (image.getPixelAt (opposite.x, opposite.y).getAlpha(), 0) << region << " at " << scale;
        }
    }
}

TEST_F (DynamicHelpOverlayTest, WithoutACompositorTheWindowIsTheDrawnBodyWithItsPixels)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        // The setting must change between the two calls. Both hovers below run with it off and the
        // first tip is still see-through, so an overlay settles this while it is being set up.
        platform.compositing.compositing = true;
        const auto withMargin = makeOverlay (scale);
        platform.compositing.compositing = false;
        const auto bodyOnly = makeOverlay (scale);

        for (int region = 0; region < 4; ++region)
        {
            SCOPED_TRACE (juce::String (region) + " at " + juce::String (scale));
            hover (*withMargin, region);
            hover (*bodyOnly, region);
            auto &a = withMargin->tip, &b = bodyOnly->tip;
            ASSERT_TRUE (a.isVisible() && b.isVisible());
            EXPECT_TRUE (a.isSeeThrough());
            EXPECT_FALSE (a.isOpaque());
            EXPECT_FALSE (b.isSeeThrough());
            EXPECT_TRUE (b.isOpaque());

            // The body is drawn 14 px inside the window with the margin; the window without it is
            // that drawn body, on the same place of the screen.
            EXPECT_EQ (b.getBounds(), a.getBounds().reduced (14));
            // With the margin the values are 14, 18 and 21 at the three scales, without it 0, 4
            // and 7. What remains at the larger scales is the part of the margin that the drawn
            // body covers.
            EXPECT_EQ (b.getWindowMargin(), a.getWindowMargin() - 14);

            const auto outline = b.getBodyOutline();
            // The outline lacks only corner pixels, so its bounds still fill the window; the loops
            // below then stay inside the image.
            ASSERT_EQ (outline.getBounds(), b.getLocalBounds());

            // Every pixel the body covers in full looks the same, the title and text included (to
            // one level in 255: text blends into an opaque image with other rounding).
            const auto drawn = PaintBench::snapshot (a), alone = PaintBench::snapshot (b);
            PaintBench::saveSnapshot (alone, "DynamicHelpTip", "side" + juce::String (region) + "-no-compositor",
                                      scale);
            // Covered counts the outline's pixels and compared those that are fully opaque in the
            // window with the margin. The last check needs nearly all of them compared, so that
            // zero differences can't come from having skipped the pixels.
            int compared = 0, different = 0, covered = 0;
            for (const auto& r : outline)
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    for (int x = r.getX(); x < r.getRight(); ++x)
                    {
                        ++covered;
                        // The body starts at (14, 14) in the window with the margin and at (0, 0)
                        // in the one without.
                        const auto expected = drawn.getPixelAt (x + 14, y + 14);
                        if (expected.getAlpha() < 255)
                            continue;
                        ++compared;
                        const auto got = alone.getPixelAt (x, y);
                        different += std::abs (got.getRed() - expected.getRed()) > 1 ||
                                             std::abs (got.getGreen() - expected.getGreen()) > 1 ||
                                             std::abs (got.getBlue() - expected.getBlue()) > 1
                                         ? 1
                                         : 0;
                    }
            EXPECT_EQ (different, 0);
            // Only the outline's edge is drawn half covered.
            EXPECT_GT (compared, covered - 2 * (b.getWidth() + b.getHeight()));
        }
    }
}

TEST_F (DynamicHelpOverlayTest, TheErrorBoxWaitsUntilTheOverlayLiesInTheEditorAndComesOnce)
{
    ASSERT_TRUE (userFile().replaceWithText ("{"));
    // Made without makeOverlay, because that adds the overlay to the editor at once and the moment
    // before is what is tested here.
    DynamicHelpOverlay overlay (userFile());
    EXPECT_TRUE (platform.messageBoxes.boxes.empty());

    editor.addChildComponent (overlay);
    EXPECT_EQ (platform.messageBoxes.boxes.size(), 1u);

    // Leaving the editor and coming back must not report the same file again.
    editor.removeChildComponent (&overlay);
    editor.addChildComponent (overlay);
    EXPECT_EQ (platform.messageBoxes.boxes.size(), 1u);
}
} // namespace kestrune
