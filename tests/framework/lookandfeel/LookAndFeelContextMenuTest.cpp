/*
 * Records what LookAndFeelContextMenu paints and compares the recorded rectangles, colours and
 * glyph places with values worked out here. Menu items go through recordItem, which paints one
 * item into a RecordingGraphicsContext; fillsOf and opsOfKind then pick out the operations to
 * check. The tests index into those lists, so the order in which the look paints is part of what
 * they pin down. Expected text places are computed with fittedTextGlyphs and the shared fonts, and
 * a test that varies the scale sets it on the look before measuring or painting.
 */
#include "framework/lookandfeel/LookAndFeelContextMenu.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// Paints a single item and returns its operations in drawing order. The last argument handed to
// the look is a null text colour, so the colours checked are the look's own choice. The icon is
// borrowed and has to stay alive for the duration of the call.
std::vector<DrawOp> recordItem (LookAndFeelContextMenu& lf, juce::Rectangle<int> area, bool separator, bool active,
                                bool highlighted, bool ticked, bool subMenu, const juce::String& text,
                                const juce::String& shortcut = {}, const juce::Drawable* icon = nullptr)
{
    return RecordingGraphicsContext::record (
        [&] (juce::Graphics& g) {
            lf.drawPopupMenuItem (g, area, separator, active, highlighted, ticked, subMenu, text, shortcut, icon,
                                  nullptr);
        });
}

// Pure red differs from the black, grey and white expected of the menu itself, so a red fill can
// be put down to the icon.
std::unique_ptr<juce::DrawablePath> redSquareIcon()
{
    auto icon = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    icon->setPath (p);
    icon->setFill (juce::Colours::red);
    return icon;
}
} // namespace

TEST (LookAndFeelContextMenuTest, ASeparatorIsADarkAndALightHairlineInTheMiddle)
{
    LookAndFeelContextMenu lf;

    // The dark row is y + height / 2 - 1 in whole numbers: 20 + 5 - 1 = 24 for the second case.
    // The height of 3 shows the rounding, as 3 / 2 gives 1 and the row is 0, not 0.5.
    const struct
    {
        juce::Rectangle<int> area;
        float darkY;
    } cases[] = { { { 0, 0, 100, 10 }, 4.0f }, { { 7, 20, 60, 10 }, 24.0f }, { { 0, 0, 100, 3 }, 0.0f } };

    for (const auto& c : cases)
    {
        const auto fills = fillsOf (recordItem (lf, c.area, true, true, false, false, false, {}));
        ASSERT_EQ (fills.size(), 2u);
        // The hairlines stop 4 pixels short of both ends: the second case starts at 7 + 4 = 11 and
        // is 60 - 8 = 52 wide.
        const float left = (float) c.area.getX() + 4.0f;
        const float width = (float) c.area.getWidth() - 8.0f;
        EXPECT_EQ (fills[0].rect, juce::Rectangle<float> (left, c.darkY, width, 1.0f));
        EXPECT_EQ (fills[0].colour().getARGB(), 0x20000000u);
        EXPECT_EQ (fills[1].rect, juce::Rectangle<float> (left, c.darkY + 1.0f, width, 1.0f));
        EXPECT_EQ (fills[1].colour().getARGB(), 0x10ffffffu);
    }
}

TEST (LookAndFeelContextMenuTest, IdealItemSizesFollowTheScaledMenuFont)
{
    // The heights equal one and a half font heights, rounded: 14 gives 21, 17.5 gives 26 and 21
    // gives 32. A standard height does not set the result directly but caps the font at that
    // height / 1.3, so 20 gives a font of 15.38 and an item of 23. The cap of 30.8 from 40 is
    // above 14 and changes nothing.
    const struct
    {
        float scale;
        int standardHeight, height;
    } cases[] = { { 1.0f, 0, 21 }, { 1.25f, 0, 26 }, { 1.5f, 0, 32 }, { 1.5f, 20, 23 }, { 1.0f, 40, 21 } };

    for (const auto& c : cases)
    {
        LookAndFeelContextMenu lf;
        lf.scale = c.scale;
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize ("Save As Default State", false, c.standardHeight, w, h);
        EXPECT_EQ (h, c.height) << c.scale << " / " << c.standardHeight;

        auto font = getRegularFont (14.0f * c.scale);
        if (c.standardHeight > 0 && font.getHeight() > (float) c.standardHeight / 1.3f)
            font.setHeight ((float) c.standardHeight / 1.3f);
        // The width adds twice the resulting item height to the text, so a standard height that
        // shrinks the font narrows the item twice over.
        EXPECT_EQ (w, (int) std::ceil (font.getStringWidthFloat ("Save As Default State")) + 2 * c.height);
    }

    LookAndFeelContextMenu lf;
    int w = 0, h = 0;
    // A separator ignores the text: it is 50 by 10 without a standard height, and half the
    // standard height when there is one, here 24 / 2 = 12.
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (50, 10));
    lf.getIdealPopupMenuItemSize ({}, true, 24, w, h);
    EXPECT_EQ (h, 12);
}

TEST (LookAndFeelContextMenuTest, AnInactiveItemIsDimmedButItsIconIsNot)
{
    LookAndFeelContextMenu lf;
    const auto icon = redSquareIcon();
    const auto ops =
        recordItem (lf, { 0, 0, 200, 21 }, false, false, false, false, true, "Paste", "Ctrl+V", icon.get());

    const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
    // Without this check the loop below would pass on an item that drew no text. The glyphs
    // include those of the shortcut, which has to be dimmed like the item text.
    ASSERT_FALSE (glyphs.empty());
    for (const auto& glyph : glyphs)
        EXPECT_EQ (glyph.colour().getARGB(), juce::Colours::black.withAlpha (0.3f).getARGB());

    const auto fills = fillsOf (ops);
    ASSERT_EQ (fills.size(), 2u); // the icon, then the submenu arrow
    EXPECT_EQ (fills[0].colour().getARGB(), 0xffff0000u);
    EXPECT_EQ (fills[1].colour().getARGB(), juce::Colours::black.withAlpha (0.3f).getARGB());
}

TEST (LookAndFeelContextMenuTest, AHighlightedItemGetsTheGreyFillOnePixelInside)
{
    LookAndFeelContextMenu lf;
    const auto ops = recordItem (lf, { 0, 10, 120, 21 }, false, true, true, false, false, "Copy State");
    const auto fills = fillsOf (ops);
    ASSERT_FALSE (fills.empty());
    // The area (0, 10, 120, 21) shrinks by one pixel on each side to (1, 11, 118, 19). The
    // highlight is expected as the first fill, so that it lies under whatever is drawn later.
    EXPECT_EQ (fills[0].rect, juce::Rectangle<float> (1.0f, 11.0f, 118.0f, 19.0f));
    EXPECT_EQ (fills[0].colour().getARGB(), 0xffe0e0e0u);

    for (const auto& glyph : opsOfKind (ops, DrawOp::Kind::drawGlyph))
        EXPECT_EQ (glyph.colour().getARGB(), 0xff000000u);
}

TEST (LookAndFeelContextMenuTest, ATickedItemWithAnIconShowsOnlyTheIcon)
{
    LookAndFeelContextMenu lf;
    const auto icon = redSquareIcon();
    const auto withIcon =
        fillsOf (recordItem (lf, { 0, 0, 200, 21 }, false, true, false, true, false, "A", {}, icon.get()));
    // A count of one is what proves that the tick is left out; the colour then shows that the
    // remaining fill is the icon.
    ASSERT_EQ (withIcon.size(), 1u);
    EXPECT_EQ (withIcon[0].colour().getARGB(), 0xffff0000u);

    // Without the icon the tick is scaled into the icon area: (1 + 4, 1 + 4, 23 - 8, 19 - 8).
    const auto tick = fillsOf (recordItem (lf, { 0, 0, 200, 21 }, false, true, false, true, false, "A"));
    ASSERT_EQ (tick.size(), 1u);
    // The area's centre is (5 + 7.5, 5 + 5.5) = (12.5, 10.5). Containment and centring are checked
    // rather than equal bounds, so the test leaves open whether the tick fills the area in both
    // directions.
    const auto bounds = tick[0].path.getBounds();
    EXPECT_TRUE (juce::Rectangle<float> (5.0f, 5.0f, 15.0f, 11.0f).expanded (0.01f).contains (bounds));
    EXPECT_NEAR (bounds.getCentreX(), 12.5f, 0.01f);
    EXPECT_NEAR (bounds.getCentreY(), 10.5f, 0.01f);
}

TEST (LookAndFeelContextMenuTest, ANarrowItemLeavesAnEmptyTextRectangle)
{
    LookAndFeelContextMenu lf;
    // Icon column 18 of an 18-wide item: the arrow takes what is left (nothing) and the text nothing.
    const auto ops = recordItem (lf, { 0, 0, 20, 21 }, false, true, false, false, true, "Long text");
    EXPECT_TRUE (opsOfKind (ops, DrawOp::Kind::drawGlyph).empty());
}

TEST (LookAndFeelContextMenuTest, ItemTextSitsRightOfTheIconColumn)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        LookAndFeelContextMenu lf;
        lf.scale = scale;
        const int h = juce::roundToInt (21.0f * scale);
        const auto ops = recordItem (lf, { 0, 0, 240, h }, false, true, false, false, false, "Share State...");
        // Integer division matters here: at scale 1 the height is 21 and the column 19 * 5 / 4 =
        // 23, and at scale 1.5 it is 30 * 5 / 4 = 37. The text area at scale 1 is then (24, 1,
        // 212, 19), with 3 pixels kept free at the right.
        const int iconWidth = ((h - 2) * 5) / 4;
        const juce::Rectangle<int> textArea (1 + iconWidth, 1, 238 - iconWidth - 3, h - 2);
        auto font = getRegularFont (14.0f * scale);
        // The same font cap as in the size calculation. At these scales the nominal size stays
        // under it, for example 14 against 21 / 1.3 = 16.15.
        if (font.getHeight() > (float) h / 1.3f)
            font.setHeight ((float) h / 1.3f);
        EXPECT_TRUE (
            sameGlyphPlaces (opsOfKind (ops, DrawOp::Kind::drawGlyph),
                             fittedTextGlyphs (font, "Share State...", textArea, juce::Justification::centredLeft, 1)))
            << scale;
    }
}

TEST (LookAndFeelContextMenuTest, TooltipsArePlacedAtTheOrigin)
{
    LookAndFeelContextMenu lf;
    // The pointer is close to the bottom right of the parent area, where a tooltip placed by the
    // pointer would be far from (0, 0). The size is checked loosely because it depends on the
    // font's metrics.
    const auto bounds = lf.getTooltipBounds ("Undo the last change", { 500, 400 }, { 0, 0, 600, 450 });
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (0, 0));
    EXPECT_GT (bounds.getWidth(), 6);
    EXPECT_GT (bounds.getHeight(), 6);
}

TEST (LookAndFeelContextMenuTest, TextButtonsShowWhiteTextOverAShadowDimmedWhenDisabled)
{
    LookAndFeelContextMenu lf;
    juce::TextButton button ("b");
    button.setButtonText ("OK");
    button.setSize (60, 24);
    button.setLookAndFeel (&lf);

    for (const bool enabled : { true, false })
    {
        button.setEnabled (enabled);
        const auto ops = RecordingGraphicsContext::record (
            [&] (juce::Graphics& g)
            {
                // The background is asked for in red, highlighted and pressed, and still has to
                // leave no fill.
                lf.drawButtonBackground (g, button, juce::Colours::red, true, true);
                lf.drawButtonText (g, button, false, false);
            });
        EXPECT_TRUE (fillsOf (ops).empty());
        const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
        // Two letters drawn twice: glyphs 0 and 1 are the shadow, 2 and 3 the text. The shadow
        // lies one pixel right and down and keeps its alpha when the button is disabled, while the
        // text goes from 0xff to 0x80.
        ASSERT_EQ (glyphs.size(), 4u);
        EXPECT_EQ (glyphs[0].colour().getARGB(), 0x55000000u);
        EXPECT_EQ (glyphs[2].colour().getARGB(), enabled ? 0xffffffffu : 0x80ffffffu);
        EXPECT_NEAR (glyphs[0].glyphOrigin().x - glyphs[2].glyphOrigin().x, 1.0f, 0.01f);
        EXPECT_NEAR (glyphs[0].glyphOrigin().y - glyphs[2].glyphOrigin().y, 1.0f, 0.01f);
    }

    // The button does not own its look, so it lets go of it before lf is destroyed.
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeelContextMenuTest, SectionHeadersAreSemiBoldAtTheScaledSize)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        LookAndFeelContextMenu lf;
        lf.scale = scale;
        const juce::Rectangle<int> area (0, 0, 200, 30);
        const auto ops = RecordingGraphicsContext::record ([&] (juce::Graphics& g)
                                                           { lf.drawPopupMenuSectionHeader (g, area, "Presets"); });
        // The offset and the width reduction are truncated separately: scale 1.25 gives 5 and 200
        // - 10 = 190, scale 1.5 gives 6 and 200 - 12 = 188. The height is four fifths of the area,
        // 24 of 30, at each scale.
        const juce::Rectangle<int> textArea ((int) (4.5f * scale), 0, 200 - (int) (8.5f * scale), 24);
        EXPECT_TRUE (sameGlyphPlaces (opsOfKind (ops, DrawOp::Kind::drawGlyph),
                                      fittedTextGlyphs (getSemiBoldFont (14.0f * scale), "Presets", textArea,
                                                        juce::Justification::bottomLeft, 1)));
    }
}

// JUCE 7 draws menus through the ...WithOptions methods; LookAndFeel_V2 forwards them to the classic
// ones these looks override, and V4 does not come between.
TEST (LookAndFeelContextMenuTest, JucesMenuEntryPointsReachTheClassicOverrides)
{
    LookAndFeelContextMenu lf;
    lf.scale = 1.5f;

    juce::PopupMenu::Item item ("Reset to Original State");
    item.itemID = 1;
    item.isTicked = true;
    const juce::PopupMenu::Options options;
    const juce::Rectangle<int> area (0, 0, 240, 32);

    const auto viaOptions = RecordingGraphicsContext::record (
        [&] (juce::Graphics& g)
        {
            lf.drawPopupMenuBackgroundWithOptions (g, 240, 100, options);
            lf.drawPopupMenuItemWithOptions (g, area, true, item, options);
        });
    const auto classic = RecordingGraphicsContext::record (
        [&] (juce::Graphics& g)
        {
            lf.drawPopupMenuBackground (g, 240, 100);
            // These flags spell out what the item above stands for: no separator, active by JUCE's
            // default, highlighted, ticked and without a submenu.
            lf.drawPopupMenuItem (g, area, false, true, true, true, false, item.text, {}, nullptr, nullptr);
        });
    ASSERT_EQ (viaOptions.size(), classic.size());
    // Fill 0 is the white menu background and fill 1 the item's highlight, which shows that both
    // forwarded calls arrived and in which order.
    EXPECT_EQ (fillsOf (viaOptions).at (0).colour().getARGB(), 0xffffffffu);
    EXPECT_EQ (fillsOf (viaOptions).at (1).colour().getARGB(), 0xffe0e0e0u);
    EXPECT_TRUE (sameGlyphPlaces (opsOfKind (viaOptions, DrawOp::Kind::drawGlyph),
                                  opsOfKind (classic, DrawOp::Kind::drawGlyph)));

    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSizeWithOptions ("Reset", false, 0, w, h, options);
    // The same 32 as the size table gives for scale 1.5 without a standard height, so the look's
    // scale is honoured on this route too.
    EXPECT_EQ (h, 32);
}
} // namespace kestrune
