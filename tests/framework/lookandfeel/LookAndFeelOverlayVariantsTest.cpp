/*
 * Checks what the overlay family of look-and-feels paints by reading drawing operations instead of
 * pixels. Each test sets up a JUCE component, calls a painter directly inside
 * RecordingGraphicsContext::record and filters the recorded list with fillsOf or opsOfKind. The
 * list is read in paint order, so a fixed index picks out a shadow, a white copy or the mark
 * itself. The components are not attached to the look under test; they only supply state, size,
 * text and colours.
 */
#include "framework/lookandfeel/IconTypeface.h"
#include "framework/lookandfeel/LfBubbleTextEditor.h"
#include "framework/lookandfeel/LfTextEditor.h"
#include "framework/lookandfeel/LookAndFeelOverlayCheckbox.h"
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

TEST (LookAndFeelOverlayVariantsTest, TheCheckboxDrawsAnOverlayBoxAndACentredCheckMark)
{
    LookAndFeelOverlayCheckbox lf;
    juce::ToggleButton toggle ("t");
    toggle.setSize (200, 24);
    toggle.setToggleState (true, juce::dontSendNotification);

    const auto ops =
        RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); });
    const auto fills = fillsOf (ops);
    // The count must be exact because the indexes below rely on it: the box's path comes first and
    // its gradient last. ASSERT leaves the test before a shorter list could be read out of range.
    ASSERT_EQ (fills.size(), 4u);
    EXPECT_TRUE (fills[0].path == roundedRectangle (0.0f, 5.0f, 15.0f, 14.0f, 3.0f)); // box (0, 5, 15, 15), raised
    ASSERT_TRUE (fills[3].fill.isGradient());
    EXPECT_EQ (fills[3].fill.gradient->getColour (0).getARGB(), 0xfff9f9f9u); // drawn hovered

    // Two check marks then the label's two copies; the marks centred at (9.5, 11.5) and (8.5, 10.5).
    const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
    // At least two rather than exactly two, because the label's glyphs follow the marks in the
    // same list.
    ASSERT_GE (glyphs.size(), 2u);
    EXPECT_EQ (glyphs[0].colour().getARGB(), 0x22000000u);
    EXPECT_EQ (glyphs[1].colour().getARGB(), 0xff000000u);
    const auto shadow = glyphBounds ({ glyphs[0] });
    const auto mark = glyphBounds ({ glyphs[1] });
    // The expected place comes from centring the glyph in a 35 by 35 area: -9 + 17.5 gives 8.5
    // across and -7 + 17.5 gives 10.5 down.
    EXPECT_TRUE (sameGlyphPlaces ({ glyphs[1] },
                                  textGlyphs (getIconFont (13.0f), juce::String::charToString (0xf00c),
                                              { -9.0f, -7.0f, 35.0f, 35.0f }, juce::Justification::centred, false)));
    // The tolerances are loose because a glyph's outline need not be centred in its text cell. The
    // shadow offset below can be strict, since both copies have the same shape and that error
    // cancels out.
    EXPECT_NEAR (mark.getCentreX(), 8.5f, 1.0f);
    EXPECT_NEAR (mark.getCentreY(), 10.5f, 1.5f);
    EXPECT_NEAR (shadow.getCentreX() - mark.getCentreX(), 1.0f, 0.01f);
    EXPECT_NEAR (shadow.getCentreY() - mark.getCentreY(), 1.0f, 0.01f);
}

TEST (LookAndFeelOverlayVariantsTest, ADisabledCheckboxIsDimmedMarkAndAll)
{
    LookAndFeelOverlayCheckbox lf;
    juce::ToggleButton toggle ("t");
    toggle.setSize (200, 24);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setEnabled (false);

    // Calling drawTickBox directly leaves out the label, so the glyph count below can be exactly
    // two. The flags mean ticked, disabled, hovered and not pressed.
    const auto ops = RecordingGraphicsContext::record (
        [&] (juce::Graphics& g) { lf.drawTickBox (g, toggle, 0.0f, 2.0f, 15.0f, 15.0f, true, false, true, false); });
    const auto layers = opsOfKind (ops, DrawOp::Kind::beginLayer);
    ASSERT_EQ (layers.size(), 1u);
    EXPECT_FLOAT_EQ (layers[0].layerOpacity, 0.5f);
    const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
    ASSERT_EQ (glyphs.size(), 2u);
    // Both alphas are half of those on an enabled box: 0x22 becomes 0x11, and 0xff becomes 0x80
    // because 127.5 rounds up.
    EXPECT_EQ (glyphs[0].colour().getARGB(), 0x11000000u);
    EXPECT_EQ (glyphs[1].colour().getARGB(), 0x80000000u);
}

TEST (LookAndFeelOverlayVariantsTest, SymbolTogglesPickTheArrowHeight)
{
    // The heights are already scaled by 1.5: the first three glyphs stand for 10 units and the
    // last two for 11.
    const struct
    {
        juce::juce_wchar glyph;
        float height;
    } cases[] = { { 0xf063, 15.0f }, { 0xf060, 15.0f }, { 0xf0d8, 15.0f }, { 0xf00d, 16.5f }, { 0xf013, 16.5f } };

    // One look serves all the cases, so the height has to be chosen from the button text at each
    // paint and not kept from an earlier one.
    LookAndFeelOverlaySymbol lf;
    lf.scale = 1.5f;
    juce::ToggleButton toggle ("t");
    toggle.setSize (30, 30);

    for (const auto& c : cases)
    {
        toggle.setButtonText (juce::String::charToString (c.glyph));
        const auto glyphs = opsOfKind (RecordingGraphicsContext::record (
                                           [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); }),
                                       DrawOp::Kind::drawGlyph);
        ASSERT_EQ (glyphs.size(), 1u); // no white copy
        EXPECT_FLOAT_EQ (glyphs[0].font.getHeight(), c.height) << juce::String::toHexString ((int) c.glyph);
        EXPECT_EQ (glyphs[0].font.getTypefacePtr().get(), getIconTypeface().get());
    }
}

TEST (LookAndFeelOverlayVariantsTest, APressedSymbolButtonMovesDownAndAToggleDoesNot)
{
    LookAndFeelOverlaySymbol lf;
    juce::TextButton button ("b");
    button.setButtonText (juce::String::charToString (0xf00d));
    button.setSize (30, 30);
    juce::ToggleButton toggle ("t");
    toggle.setButtonText (juce::String::charToString (0xf00d));
    toggle.setSize (30, 30);

    // Records one paint and returns the baseline height of the glyph at the given index. A missing
    // glyph makes at() throw, which fails the test.
    const auto glyphY = [] (const std::function<void (juce::Graphics&)>& paint, size_t index)
    {
        const auto glyphs = opsOfKind (RecordingGraphicsContext::record (paint), DrawOp::Kind::drawGlyph);
        return glyphs.at (index).glyphOrigin().y;
    };

    // Index 1 is the symbol itself, as the white copy is painted first. Y grows downwards, so a
    // pressed button gives the larger value.
    const auto up = glyphY ([&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); }, 1);
    const auto down = glyphY ([&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, true); }, 1);
    EXPECT_NEAR (down - up, 1.0f, 0.01f);

    // The white copy lies one unit below the symbol.
    const auto white = glyphY ([&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); }, 0);
    EXPECT_NEAR (white - up, 1.0f, 0.01f);

    // A toggle paints no white copy, so its symbol is at index 0.
    const auto toggleUp = glyphY ([&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); }, 0);
    const auto toggleDown = glyphY ([&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, true, true); }, 0);
    EXPECT_FLOAT_EQ (toggleUp, toggleDown);
}

TEST (LookAndFeelOverlayVariantsTest, TextEditorFieldsAreFlatOrWhiteWithNoOutline)
{
    juce::TextEditor editor;
    editor.setSize (100, 24);

    LfTextEditor flat;
    LfBubbleTextEditor bubble;

    const auto flatOps = RecordingGraphicsContext::record (
        [&] (juce::Graphics& g)
        {
            flat.fillTextEditorBackground (g, 100, 24, editor);
            flat.drawTextEditorOutline (g, 100, 24, editor);
        });
    ASSERT_FALSE (flatOps.empty());
    EXPECT_EQ (flatOps[0].rect, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 24.0f));
    EXPECT_EQ (flatOps[0].colour().getARGB(), 0xffeeeeeeu);
    // Operation 0 is the background. Whatever the outline call adds after it must be fully
    // transparent.
    for (size_t i = 1; i < flatOps.size(); ++i)
        EXPECT_EQ (flatOps[i].colour().getAlpha(), 0) << "no visible outline or bevel";

    const auto bubbleOps = RecordingGraphicsContext::record (
        [&] (juce::Graphics& g)
        {
            bubble.fillTextEditorBackground (g, 100, 24, editor);
            bubble.drawTextEditorOutline (g, 100, 24, editor);
        });
    // One operation for both calls together means that the outline call adds nothing here.
    ASSERT_EQ (bubbleOps.size(), 1u);
    EXPECT_EQ (bubbleOps[0].colour().getARGB(), 0xffffffffu);
}

TEST (LookAndFeelOverlayVariantsTest, LabelTextIsSqueezedOnlyByTheTextEditorLook)
{
    juce::Label label ("l", "A rather long label text that does not fit");
    label.setSize (80, 20);
    // Allows the text to be squeezed to half its width. The plain overlay look must ignore this,
    // while the text editor look must stay between 0.5 and 1.
    label.setMinimumHorizontalScale (0.5f);

    LookAndFeelOverlay overlay;
    LfTextEditor textEditor;

    // Returns the narrowest horizontal scale among the recorded glyphs, or 1 if there are none.
    const auto minScaleOf = [&] (juce::LookAndFeel& lf)
    {
        float smallest = 1.0f;
        for (const auto& glyph :
             opsOfKind (RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawLabel (g, label); }),
                        DrawOp::Kind::drawGlyph))
            smallest = juce::jmin (smallest, glyph.font.getHorizontalScale());
        return smallest;
    };

    EXPECT_FLOAT_EQ (minScaleOf (overlay), 1.0f);
    EXPECT_LT (minScaleOf (textEditor), 1.0f);
    EXPECT_GE (minScaleOf (textEditor), 0.5f);
}

TEST (LookAndFeelOverlayVariantsTest, BubbleLabelsAreOpaqueBlackWhateverTheirColourAndState)
{
    LfBubbleTextEditor lf;
    juce::Label label ("l", "Help");
    label.setSize (80, 20);
    // Red text, a blue background and the disabled state are each chosen to show up in the
    // recording if the painter were to use them.
    label.setColour (juce::Label::textColourId, juce::Colours::red);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::blue);
    label.setEnabled (false);

    const auto ops = RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    for (const auto& glyph : opsOfKind (ops, DrawOp::Kind::drawGlyph))
        EXPECT_EQ (glyph.colour().getARGB(), 0xff000000u);
    for (const auto& fill : fillsOf (ops))
        EXPECT_NE (fill.colour().getARGB(), 0xff0000ffu) << "no background";
    // Besides checking the height, at(0) throws when no glyph was recorded, so the colour loop
    // above cannot pass on an empty list.
    EXPECT_FLOAT_EQ (opsOfKind (ops, DrawOp::Kind::drawGlyph).at (0).font.getHeight(), 15.0f);
}
} // namespace kestrune
