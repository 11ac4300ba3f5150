/*
 * Pins down the geometry, colours and fonts of the toolbar look-and-feels by recording their
 * drawing operations. Most tests call a painter directly and compare recorded fills or glyphs with
 * values worked out from the same fonts and rectangles; the sizing tests for menu items and
 * tooltips only compare returned numbers. Shadows are painted before what they belong to, which
 * fixes the glyph indexes. Where a look is attached to a component, it is detached again before
 * the test ends.
 */
#include "framework/lookandfeel/LookAndFeelToolbar.h"
#include "framework/lookandfeel/IconTypeface.h"
#include "framework/lookandfeel/LookAndFeelToolbarAB.h"
#include "framework/lookandfeel/LookAndFeelToolbarBA.h"
#include "framework/lookandfeel/LookAndFeelToolbarSymbol.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
using namespace kestrune::test;

TEST (LookAndFeelToolbarTest, PopupItemHeightsFollowTheScaleOnly)
{
    // The heights match 21 units scaled and rounded to the nearest pixel: 26.25 gives 26 and 31.5
    // gives 32.
    const struct
    {
        float scale;
        int height;
    } cases[] = { { 1.0f, 21 }, { 1.25f, 26 }, { 1.5f, 32 } };

    for (const auto& c : cases)
        for (const int standard : { 0, 16, 40 })
        {
            LookAndFeelToolbar lf;
            lf.scale = c.scale;
            int w = 0, h = 0;
            // The standard height takes the values 0, 16 and 40, and none of them may change the
            // result.
            lf.getIdealPopupMenuItemSize ("Undo", false, standard, w, h);
            EXPECT_EQ (h, c.height) << c.scale << " / " << standard;
            // The width is the text width, rounded up, plus one item height on either side: 42
            // extra pixels at scale 1.
            EXPECT_EQ (w,
                       (int) std::ceil (getRegularFont (14.0f * c.scale).getStringWidthFloat ("Undo")) + 2 * c.height);
        }

    LookAndFeelToolbar lf;
    int w = 0, h = 0;
    // A separator has no text to measure, so its size is fixed: 50 by 10 at scale 1.
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (50, 10));
}

TEST (LookAndFeelToolbarTest, TheCaptionHasItsShadowOnePixelRightAndBelow)
{
    LookAndFeelToolbar lf;
    juce::TextButton button ("b");
    button.setButtonText ("Undo");
    button.setSize (60, 28);

    const auto glyphs = glyphsOf ([&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
    // Four letters painted twice: glyphs 0 to 3 are the shadow and 4 to 7 the caption.
    ASSERT_EQ (glyphs.size(), 8u);
    const auto font = getRegularFont (14.0f);
    // Both areas are 58 by 20, from a button of 60 by 28 with an indent of 4 above and below. The
    // shadow's area starts at (2, 5) and the caption's at (1, 4).
    EXPECT_TRUE (sameGlyphPlaces (glyphRange (glyphs, 0, 4),
                                  fittedTextGlyphs (font, "Undo", { 2, 5, 58, 20 }, juce::Justification::centred, 2)));
    EXPECT_TRUE (sameGlyphPlaces (glyphRange (glyphs, 4, 4),
                                  fittedTextGlyphs (font, "Undo", { 1, 4, 58, 20 }, juce::Justification::centred, 2)));
    EXPECT_EQ (glyphs[0].colour().getARGB(), 0x55000000u);
    EXPECT_EQ (glyphs[4].colour().getARGB(), 0xffffffffu);

    // On a 10-high button the indent is 3.
    button.setSize (60, 10);
    const auto small = glyphsOf ([&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
    // An indent of 3 above and below leaves 10 - 6 = 4 pixels of height for the text. The first
    // four glyphs, the shadow, are skipped.
    EXPECT_TRUE (sameGlyphPlaces (glyphRange (small, 4, small.size() - 4),
                                  fittedTextGlyphs (font, "Undo", { 1, 3, 58, 4 }, juce::Justification::centred, 2)));
}

TEST (LookAndFeelToolbarTest, TooltipsOpenBelowRightOfThePointer)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        LookAndFeelToolbar lf;
        lf.scale = scale;
        const juce::String text ("Copy the current state to the clipboard");

        // Builds the expected layout with the same font and wrapping width as the look should use,
        // so the size does not depend on hard-coded text metrics.
        juce::AttributedString s;
        s.setJustification (juce::Justification::centred);
        s.append (text, getRegularFont (13.0f * scale), juce::Colours::black);
        juce::TextLayout layout;
        // The width is cut to whole pixels before the layout: 360.5 becomes 360, 450 and 540 at
        // the three scales.
        layout.createLayoutWithBalancedLineLengths (s, (float) (int) (360.5f * scale));

        // Truncated rather than rounded: 10.5, 13.125 and 15.75 become 10, 13 and 15.
        const int t = (int) (10.5f * scale);
        // The pointer is close to the corner of a 600 by 450 area. At scale 1 the tip is expected
        // at (600, 450), so it is not moved back inside the area.
        const auto bounds = lf.getTooltipBounds (text, { 590, 440 }, { 0, 0, 600, 450 });
        EXPECT_EQ (bounds, juce::Rectangle<int> (590 + t, 440 + t, (int) layout.getWidth() + (int) (16.5f * scale),
                                                 (int) layout.getHeight() + (int) (8.5f * scale)))
            << scale;
    }

    LookAndFeelToolbar lf;
    // An empty parent area gives the same offset of 10 in both directions.
    const auto bounds = lf.getTooltipBounds ("Help", { 100, 50 }, {});
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (110, 60));
}

TEST (LookAndFeelToolbarTest, AComboBoxPassesItsPopupColourToTheNextMenu)
{
    LookAndFeelToolbar lf;
    juce::ComboBox box;
    box.setSize (120, 24);
    box.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::red);

    // Recorded before the combo box is painted, to show the look's own background colour.
    const auto before = fillsOf (
        RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 100, 80); }));
    ASSERT_FALSE (before.empty());
    EXPECT_EQ (before[0].colour().getARGB(), 0xff323232u);

    // The recording is thrown away. The call matters for what it leaves in lf, which is why the
    // same look has to paint the menu before and after.
    RecordingGraphicsContext::record ([&] (juce::Graphics& g)
                                      { lf.drawComboBox (g, 120, 24, false, 96, 0, 24, 24, box); });

    const auto after = fillsOf (
        RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 100, 80); }));
    ASSERT_FALSE (after.empty());
    EXPECT_EQ (after[0].colour().getARGB(), 0xffff0000u);
}

TEST (LookAndFeelToolbarTest, TheButtonShapeLayersFromTheBaseColour)
{
    LookAndFeelToolbar lf;
    // Returns the fills of one 60 by 28 button in paint order. The indexes used below depend on
    // that order: 0 is the outer shape, 1 the bevel and 2 the inner face.
    const auto layersOf = [&] (bool down, bool enabled, juce::Colour base)
    {
        return fillsOf (RecordingGraphicsContext::record (
            [&] (juce::Graphics& g) { lf.drawToolbarButtonShape (g, down, enabled, base, 60.0f, 28.0f); }));
    };

    const auto plain = layersOf (false, true, juce::Colour (0xff666666));
    ASSERT_EQ (plain.size(), 3u);
    EXPECT_TRUE (plain[0].path == roundedRectangle (1.0f, 1.0f, 58.0f, 27.0f, 3.0f));
    EXPECT_TRUE (plain[1].path == roundedRectangle (1.0f, 1.0f, 56.0f, 26.0f, 3.0f));
    EXPECT_TRUE (plain[2].path == roundedRectangle (2.0f, 2.0f, 56.0f, 25.0f, 3.0f));
    EXPECT_EQ (plain[1].fill.gradient->getColour (0).getARGB(), 0xff666666u); // the bevel top is the base itself
    // The outer gradient runs down to y = 27, the height of the outer shape.
    EXPECT_EQ (plain[0].fill.gradient->point2, juce::Point<float> (0.0f, 27.0f));

    // With a black base both gradient ends must stay black, so shades have to come from scaling
    // the base's brightness and not from adding light to it.
    for (const auto& layer : layersOf (true, false, juce::Colours::black))
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (layer.fill.gradient->getColour (i).getBrightness(), 0.0f);

    // A translucent base keeps its alpha; disabled, only the outer top is halved again.
    const auto translucent = layersOf (false, false, juce::Colour (0x80666666));
    // 0x80 halved is 0x40. The other end of the same gradient and the inner face keep 0x80.
    EXPECT_EQ (translucent[0].fill.gradient->getColour (0).getAlpha(), 0x40);
    EXPECT_EQ (translucent[0].fill.gradient->getColour (1).getAlpha(), 0x80);
    EXPECT_EQ (translucent[2].fill.gradient->getColour (0).getAlpha(), 0x80);

    // Pressed and disabled: darkened by 0.7 first, then halved.
    const juce::Colour base (0xff808080);
    const auto pressedDisabled = layersOf (true, false, base);
    // Written as two steps because a Colour keeps eight bits per channel and each step rounds; a
    // single factor of 0.35 could be off by one.
    EXPECT_EQ (pressedDisabled[1].fill.gradient->getColour (0).getARGB(),
               base.withMultipliedBrightness (0.7f).withMultipliedBrightness (0.5f).getARGB());
}

TEST (LookAndFeelToolbarTest, AToggledOnButtonIsPressedButATextButtonIsNot)
{
    LookAndFeelToolbar lf;
    juce::ToggleButton toggle ("t");
    toggle.setSize (40, 28);
    toggle.setToggleState (true, juce::dontSendNotification);
    juce::TextButton button ("b");
    button.setSize (40, 28);
    button.setToggleState (true, juce::dontSendNotification);

    // Attached so that colours looked up through the buttons are resolved by this look.
    toggle.setLookAndFeel (&lf);
    button.setLookAndFeel (&lf);
    // Reads the first colour of the second fill, the bevel, which is where the darkening for a
    // pressed button shows.
    const auto bevelTop = [] (const std::vector<DrawOp>& ops)
    { return fillsOf (ops).at (1).fill.gradient->getColour (0); };
    const auto grey = juce::Colour (0xff666666);

    // The painter is told that the button is neither hovered nor pressed, so the 0.7 darkening can
    // only come from the toggle state.
    EXPECT_EQ (bevelTop (RecordingGraphicsContext::record ([&] (juce::Graphics& g)
                                                           { lf.drawToggleButton (g, toggle, false, false); }))
                   .getARGB(),
               grey.withMultipliedBrightness (0.7f).getARGB());
    // This button is on as well, yet it keeps the plain grey. The red passed as its background
    // colour must not show either.
    EXPECT_EQ (bevelTop (RecordingGraphicsContext::record (
                             [&] (juce::Graphics& g)
                             { lf.drawButtonBackground (g, button, juce::Colours::red, true, false); }))
                   .getARGB(),
               grey.getARGB());
    toggle.setLookAndFeel (nullptr);
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeelToolbarTest, ASeparatorSitsInTheMiddleOfItsItem)
{
    LookAndFeelToolbar lf;
    const auto fills = fillsOf (RecordingGraphicsContext::record (
        [&] (juce::Graphics& g) {
            lf.drawPopupMenuItem (g, { 0, 0, 100, 3 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        }));
    ASSERT_EQ (fills.size(), 2u);
    // The lines are inset by 15 on both sides, 100 - 30 = 70. In an item 3 high they fill rows 0
    // and 1, the dark one above the light one.
    EXPECT_EQ (fills[0].rect, juce::Rectangle<float> (15.0f, 0.0f, 70.0f, 1.0f));
    EXPECT_EQ (fills[0].colour().getARGB(), 0x33000000u);
    EXPECT_EQ (fills[1].rect, juce::Rectangle<float> (15.0f, 1.0f, 70.0f, 1.0f));
    EXPECT_EQ (fills[1].colour().getARGB(), 0x22ffffffu);
}

TEST (LookAndFeelToolbarTest, SymbolHeightsPerGlyph)
{
    // The heights are scaled ones: 12.5 is 10 × 1.25 and 19.5 is 13 × 1.5. Empty text falls back
    // to 12.4 units, and so do two arrows together, so the choice depends on the whole text and
    // not on its first character.
    const struct
    {
        juce::String text;
        float scale, height;
    } cases[] = {
        { juce::String::charToString (0xf0d8), 1.25f, 12.5f },
        { juce::String::charToString (0xf060), 1.0f, 10.0f },
        { juce::String::charToString (0xf27e), 1.5f, 19.5f },
        { juce::String::charToString (0xf004), 1.0f, 10.0f },
        { {}, 1.0f, 12.4f },
        { {}, 1.5f, 12.4f * 1.5f },
        { juce::String::charToString (0xf060) + juce::String::charToString (0xf061), 1.25f, 12.4f * 1.25f },
    };

    for (const auto& c : cases)
    {
        LookAndFeelToolbarSymbol lf;
        lf.scale = c.scale;
        juce::ToggleButton toggle ("t");
        toggle.setButtonText (c.text);
        toggle.setSize (30, 28);

        float height = 0.0f;
        // The font is read from the context after painting instead of from a glyph, because the
        // cases with empty text have no symbol to record. This relies on the painter leaving its
        // font set.
        RecordingGraphicsContext::record (
            [&] (juce::Graphics& g)
            {
                lf.drawToggleButton (g, toggle, false, false);
                height = g.getCurrentFont().getHeight();
                EXPECT_EQ (g.getCurrentFont().getTypefacePtr().get(), getIconTypeface().get());
            });
        EXPECT_FLOAT_EQ (height, c.height) << c.scale;
    }
}

TEST (LookAndFeelToolbarTest, ASymbolToggleThatIsOnIsNotPressedAndShowsItsOnColour)
{
    LookAndFeelToolbarSymbol lf;
    juce::ToggleButton toggle ("t");
    toggle.setButtonText (juce::String::charToString (0xf004));
    toggle.setSize (30, 28);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setColour (juce::TextButton::textColourOnId, juce::Colours::orange);
    toggle.setLookAndFeel (&lf);

    const auto ops =
        RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); });
    // Detached straight after recording, because a failing ASSERT below would leave the test early
    // and skip anything placed at its end.
    toggle.setLookAndFeel (nullptr);
    // The bevel keeps the undarkened grey, whereas a plain toolbar toggle that is on gets it
    // multiplied by 0.7.
    EXPECT_EQ (fillsOf (ops).at (1).fill.gradient->getColour (0).getARGB(), 0xff666666u);
    const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
    // The black shadow comes first, then the symbol in the colour set for the on state.
    ASSERT_EQ (glyphs.size(), 2u);
    EXPECT_EQ (glyphs[0].colour().getARGB(), 0x99000000u);
    EXPECT_EQ (glyphs[1].colour().getARGB(), juce::Colours::orange.getARGB());
}

TEST (LookAndFeelToolbarTest, ABLettersSitEitherSideOfTheCentre)
{
    // The offsets match 5 units scaled and rounded: 6.25 gives 6 and 7.5 gives 8.
    const struct
    {
        float scale;
        int off;
    } cases[] = { { 1.0f, 5 }, { 1.25f, 6 }, { 1.5f, 8 } };

    for (const auto& c : cases)
    {
        LookAndFeelToolbarAB ab;
        LookAndFeelToolbarBA ba;
        ab.scale = ba.scale = c.scale;
        juce::ToggleButton toggle ("t");
        // This text must not appear: the four glyphs expected below are A and B, each with its
        // shadow.
        toggle.setButtonText ("ignored");
        toggle.setSize (50, 28);

        const auto font = juce::Font (14.0f * c.scale);
        // Places one letter in an area of 48 by 20, the caption area of a button of 50 by 28,
        // moved to the given corner.
        const auto at = [&] (const char* letter, int x, int y) {
            return fittedTextGlyphs (font, letter, { x, y, 48, 20 }, juce::Justification::centred, 2);
        };

        const auto abGlyphs = glyphsOf ([&] (juce::Graphics& g) { ab.drawToggleButton (g, toggle, false, false); });
        ASSERT_EQ (abGlyphs.size(), 4u);
        // At scale 1 the A's area starts at x = -4 and the B's at x = 6, so the letters are
        // centred 10 pixels apart. Each shadow is one pixel right of its letter and one below.
        EXPECT_TRUE (sameGlyphPlaces ({ abGlyphs[0] }, at ("A", 2 - c.off, 5)));
        EXPECT_TRUE (sameGlyphPlaces ({ abGlyphs[1] }, at ("A", 1 - c.off, 4)));
        EXPECT_TRUE (sameGlyphPlaces ({ abGlyphs[2] }, at ("B", c.off + 2, 5)));
        EXPECT_TRUE (sameGlyphPlaces ({ abGlyphs[3] }, at ("B", c.off + 1, 4)));

        const auto baGlyphs = glyphsOf ([&] (juce::Graphics& g) { ba.drawToggleButton (g, toggle, false, false); });
        ASSERT_EQ (baGlyphs.size(), 4u);
        EXPECT_TRUE (sameGlyphPlaces ({ baGlyphs[0] }, at ("A", 1 - c.off, 5))); // straight below
        EXPECT_TRUE (sameGlyphPlaces ({ baGlyphs[3] }, at ("B", c.off + 1, 4)));
    }
}

TEST (LookAndFeelToolbarTest, ABAlphasMarkTheSourceAndTheDisabledState)
{
    // One letter is opaque and the other has alpha 0x7f; which is which depends on the look.
    // Disabling halves both, rounding up: 0xff gives 0x80 and 0x7f gives 0x40.
    const struct
    {
        bool ab, enabled;
        juce::uint8 a, b;
    } cases[] = {
        { true, true, 0xff, 0x7f },
        { true, false, 0x80, 0x40 },
        { false, true, 0x7f, 0xff },
        { false, false, 0x40, 0x80 },
    };

    for (const auto& c : cases)
    {
        LookAndFeelToolbarAB ab;
        LookAndFeelToolbarBA ba;
        juce::ToggleButton toggle ("t");
        toggle.setSize (50, 28);
        toggle.setEnabled (c.enabled);
        // The toggle is on and has a red on-colour, but the letters are expected to stay white, so
        // neither may affect them.
        toggle.setToggleState (true, juce::dontSendNotification);
        toggle.setColour (juce::TextButton::textColourOnId, juce::Colours::red);

        const auto glyphs = glyphsOf (
            [&] (juce::Graphics& g)
            {
                if (c.ab)
                    ab.drawToggleButton (g, toggle, true, false);
                else
                    ba.drawToggleButton (g, toggle, true, false);
            });
        ASSERT_EQ (glyphs.size(), 4u);
        // The shadow keeps its alpha of 0x55 in the disabled cases too. Glyphs 1 and 3 are the
        // letters A and B, each painted after its own shadow.
        EXPECT_EQ (glyphs[0].colour().getARGB(), 0x55000000u);
        EXPECT_EQ (glyphs[1].colour().getARGB(), juce::Colours::white.withAlpha (c.a).getARGB()) << c.ab << c.enabled;
        EXPECT_EQ (glyphs[3].colour().getARGB(), juce::Colours::white.withAlpha (c.b).getARGB()) << c.ab << c.enabled;
    }
}
} // namespace kestrune
