/*
 * Checks how LookAndFeelOverlayButton and LookAndFeelBigLabel draw the text of toggles, buttons
 * and labels. The text is drawn twice, a white copy first and the real text over it, so the first
 * half of the recorded glyphs belongs to the copy and the second half to the text. Most checks
 * rely on that order and on one glyph per letter. The look's draw methods are called directly on
 * components that are not attached to the look.
 */
#include "framework/lookandfeel/LookAndFeelOverlayButton.h"
#include "framework/lookandfeel/LookAndFeelBigLabel.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/JuceAssertionGuard.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

TEST (LookAndFeelOverlayButtonTest, AToggleReadsBlackWhenOnOrHoveredAndGreyOtherwise)
{
    LookAndFeelOverlayButton lf;
    juce::ToggleButton toggle ("t");
    toggle.setButtonText ("Linear");
    toggle.setSize (100, 24);

    // The text is black when the toggle is on or hovered, and grey otherwise. The disabled rows
    // repeat the colours of their enabled counterparts, so disabling does not dim this text.
    const struct
    {
        bool on, hovered, enabled;
        juce::uint32 colour;
    } cases[] = {
        { false, false, true, 0xff999999 }, { true, false, true, 0xff000000 },   { false, true, true, 0xff000000 },
        { true, true, true, 0xff000000 },   { false, false, false, 0xff999999 }, { true, false, false, 0xff000000 },
    };

    for (const auto& c : cases)
    {
        toggle.setToggleState (c.on, juce::dontSendNotification);
        toggle.setEnabled (c.enabled);
        const auto glyphs = glyphsOf ([&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, c.hovered, false); });
        // "Linear" has six letters, so glyph 6 is the first one of the real text.
        ASSERT_EQ (glyphs.size(), 12u);
        EXPECT_EQ (glyphs[0].colour().getARGB(), 0xffffffffu);
        EXPECT_EQ (glyphs[6].colour().getARGB(), c.colour) << c.on << c.hovered << c.enabled;
        EXPECT_FLOAT_EQ (glyphs[6].font.getHeight(), 16.0f);
    }
}

TEST (LookAndFeelOverlayButtonTest, ButtonTextIsDarkWithAWhiteCopyBelowWhateverTheButtonsColours)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        LookAndFeelOverlayButton lf;
        lf.scale = scale;
        juce::TextButton button ("b");
        button.setButtonText ("Ok");
        button.setSize (90, 30);
        // Both colours differ from the expected 0xff111111, so the test fails if the look starts
        // to use the button's own text colours.
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::green);

        for (const bool on : { false, true })
        {
            button.setToggleState (on, juce::dontSendNotification);
            // The second pass combines on, disabled, highlighted and pressed, and expects the same
            // opaque colours as the plain first pass.
            button.setEnabled (!on);
            const auto glyphs = glyphsOf ([&] (juce::Graphics& g) { lf.drawButtonText (g, button, on, on); });
            ASSERT_EQ (glyphs.size(), 4u);
            EXPECT_EQ (glyphs[0].colour().getARGB(), 0xffffffffu);
            EXPECT_EQ (glyphs[2].colour().getARGB(), 0xff111111u);
            // The 90 by 30 button loses 1 pixel at the sides and 4 at the top and bottom, leaving
            // (1, 4, 88, 22). These margins and the one-pixel offset of the white copy stay the
            // same at each scale; the font is what grows.
            EXPECT_TRUE (sameGlyphPlaces ({ glyphs[2], glyphs[3] },
                                          fittedTextGlyphs (getSemiBoldFont (14.0f * scale), "Ok", { 1, 4, 88, 22 },
                                                            juce::Justification::centred, 2)));
            EXPECT_NEAR (glyphs[0].glyphOrigin().y - glyphs[2].glyphOrigin().y, 1.0f, 0.01f);
        }
    }
}

TEST (LookAndFeelOverlayButtonTest, ADisabledLabelHalvesItsTextAlphaButNotTheWhiteCopy)
{
    LookAndFeelOverlayButton lf;
    juce::Label label ("l", "Sensitivity");
    label.setSize (120, 24);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff204060));
    label.setEnabled (false);

    const auto glyphs = glyphsOf ([&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    // "Sensitivity" has eleven letters, so the real text begins at glyph 11. Its alpha drops from
    // 0xff to 0x80 with red, green and blue unchanged.
    ASSERT_EQ (glyphs.size(), 22u);
    EXPECT_EQ (glyphs[0].colour().getARGB(), 0xffffffffu);
    EXPECT_EQ (glyphs[11].colour().getARGB(), 0x80204060u);
}

TEST (LookAndFeelOverlayButtonTest, LabelTextStartsAtTheBorderAndIsNeverSqueezed)
{
    LookAndFeelOverlayButton lf;
    juce::Label label ("l", "A label with a long text");
    label.setSize (60, 24); // JUCE's default border (1, 5, 1, 5)

    const auto glyphs = glyphsOf ([&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    // The area moves by the border's left 5 and top 1 but keeps the label's full 60 by 24. The
    // last argument is the smallest horizontal scale; 1.0 means that text too long for the line is
    // cut short instead of narrowed, so the glyph count is taken from the expected list, not from
    // the string.
    const auto expected = fittedTextGlyphs (getSemiBoldFont (16.0f), label.getText(), { 5, 1, 60, 24 },
                                            label.getJustificationType(), 1, 1.0f);
    ASSERT_EQ (glyphs.size(), 2 * expected.size());
    EXPECT_TRUE (sameGlyphPlaces ({ glyphs.begin() + (long) expected.size(), glyphs.end() }, expected));
    for (const auto& glyph : glyphs)
        EXPECT_FLOAT_EQ (glyph.font.getHorizontalScale(), 1.0f);
}

TEST (LookAndFeelOverlayButtonTest, ALabelBeingEditedFillsOnlyItsBackground)
{
    juce::Component parent;
    LookAndFeelOverlayButton lf;
    juce::Label label ("l", "Name");
    label.setColour (juce::Label::backgroundColourId, juce::Colours::yellow);
    label.setBounds (0, 0, 80, 24);
    parent.addAndMakeVisible (label);
    {
        // Off the desktop the editor cannot take the keyboard focus, which JUCE asserts on.
        const kestrune::test::ExpectJuceAssertions focusNeedsADesktop;
        // The guard ends with this block, so the painting below is not covered by it.
        label.showEditor();
    }
    ASSERT_TRUE (label.isBeingEdited());

    const auto ops = RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    // The operations are counted without a filter, so a stray outline, text or white copy would
    // fail here.
    ASSERT_EQ (ops.size(), 1u);
    EXPECT_EQ (ops[0].colour().getARGB(), 0xffffff00u);
    // Passing true discards the editor's contents and ends the editing before the label is
    // destroyed.
    label.hideEditor (true);
}

TEST (LookAndFeelOverlayButtonTest, ABigLabelIsNeverDimmedAndHasNoBackgroundByDefault)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        LookAndFeelBigLabel lf;
        lf.scale = scale;
        juce::Label label ("l", "Settings");
        label.setSize (200, 40);
        // The red colour and the disabled state are both there to be ignored: the text is still
        // expected in opaque 0xff111111.
        label.setColour (juce::Label::textColourId, juce::Colours::red);
        label.setEnabled (false);

        const auto ops = RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawLabel (g, label); });
        EXPECT_TRUE (fillsOf (ops).empty());
        const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
        // "Settings" has eight letters, drawn twice. The font is 24, 30 and 36 high at the three
        // scales.
        ASSERT_EQ (glyphs.size(), 16u);
        EXPECT_EQ (glyphs[0].colour().getARGB(), 0xffffffffu);
        EXPECT_EQ (glyphs[8].colour().getARGB(), 0xff111111u);
        EXPECT_FLOAT_EQ (glyphs[8].font.getHeight(), 24.0f * scale);
    }
}
} // namespace kestrune
