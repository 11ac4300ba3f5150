/*
 * Checks the look-and-feel variants by recording their drawing operations and comparing glyph
 * places, fills, images and colours with expected ones, without comparing pixels. The button tests
 * go through one helper that draws the background and then the text, while labels and sliders are
 * recorded by direct calls. Several tests step through the product's scales, since some looks
 * follow the scale and others must ignore it.
 */
#include "product/editor/LookAndFeelCustom3.h"
#include "product/editor/LookAndFeelNakedButton.h"
#include "product/editor/LookAndFeelSmallSlider.h"

#include "ProductLookTestSupport.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{

// Background operations come before text operations in the result. The red passed as background
// colour is not expected in any recording, so a look that used it would show up.
std::vector<DrawOp> recordButton (juce::LookAndFeel& lf, juce::TextButton& button, bool over, bool down)
{
    return RecordingGraphicsContext::record (
        [&] (juce::Graphics& g)
        {
            lf.drawButtonBackground (g, button, juce::Colours::red, over, down);
            lf.drawButtonText (g, button, over, down);
        });
}
} // namespace

// The text box is the 60 by 24 button less 1 px at the sides and 4 px at top and bottom, giving 58
// by 16. The box and the 14 px font stay the same while the scale changes.
TEST (DerivedLookAndFeelsTest, NakedButtonIsRightAlignedFourteenPixelTextAtEveryScale)
{
    LookAndFeelNakedButton lf;
    juce::TextButton button ("MID");
    button.setBounds (0, 0, 60, 24);
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffeeddcc));

    for (const auto s : productlook::scales)
    {
        lf.scale = s;
        const auto ops = recordButton (lf, button, true, true);
        const auto expected =
            fittedTextGlyphs (getRegularFont (14.0f), "MID", { 1, 4, 58, 16 }, juce::Justification::centredRight, 2);
        EXPECT_TRUE (fillsOf (ops).empty()) << "no background at " << s;
        EXPECT_TRUE (sameGlyphPlaces (opsOfKind (ops, DrawOp::Kind::drawGlyph), expected)) << s;
        EXPECT_EQ (ops.front().colour(), juce::Colour (0xffeeddcc)) << "the on colour, whatever the toggle state";
    }
}

// The border leaves a text box of 80 by 18 at (5, 1), and the shadow uses the same box moved one
// pixel right and down.
TEST (DerivedLookAndFeelsTest, CaptionShadowAndTextSitInsideTheLabelBorder)
{
    LookAndFeelNakedButton lf;
    // The expected boxes and the 13 px font are unscaled, so a caption that followed this scale
    // would fail.
    lf.scale = 1.5f;
    juce::Label caption ({}, "OUT GAIN");
    caption.setBounds (0, 0, 90, 20);
    caption.setBorderSize ({ 1, 5, 1, 5 });
    caption.setFont (getRegularFont (13.0f));
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, juce::Colour (0xfff2f2f2));

    for (const auto enabled : { true, false })
    {
        caption.setEnabled (enabled);
        const auto glyphs =
            opsOfKind (RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawLabel (g, caption); }),
                       DrawOp::Kind::drawGlyph);
        const auto font = caption.getFont();
        const auto shadow =
            fittedTextGlyphs (font, "OUT GAIN", { 6, 2, 80, 18 }, juce::Justification::centred, 1, 1.0f);
        const auto text = fittedTextGlyphs (font, "OUT GAIN", { 5, 1, 80, 18 }, juce::Justification::centred, 1, 1.0f);

        // The sizes must agree before the recording is split: the shadow's glyphs come first, then
        // the text's, so the text covers its shadow.
        ASSERT_EQ (glyphs.size(), shadow.size() + text.size());
        EXPECT_TRUE (sameGlyphPlaces (glyphRange (glyphs, 0, shadow.size()), shadow));
        EXPECT_TRUE (sameGlyphPlaces (glyphRange (glyphs, shadow.size(), text.size()), text));
        // Disabling halves both alphas: 0x80 becomes 0x40 for the shadow and 0xff becomes 0x80 for
        // the text.
        EXPECT_EQ (glyphs.front().colour(), juce::Colour ((juce::uint32) (enabled ? 0x80000000 : 0x40000000)));
        EXPECT_EQ (glyphs.back().colour(), juce::Colour ((juce::uint32) (enabled ? 0xfff2f2f2 : 0x80f2f2f2)));
    }
}

// Being pressed takes precedence over hovering, so both pressed cases expect the same alpha.
TEST (DerivedLookAndFeelsTest, TrimButtonOutlineAlphaFollowsTheMouse)
{
    struct Case
    {
        bool over, down;
        juce::uint8 alpha;
    };

    // The text colour's own alpha (0x40) shows only while pressed.
    const Case cases[] = { { false, false, 0x7f }, { true, false, 0xcc }, { true, true, 0x40 }, { false, true, 0x40 } };
    LookAndFeelCustom3 lf;
    juce::TextButton trim ("-6.0 dB");
    trim.setBounds (0, 0, 82, 31);
    trim.setColour (juce::TextButton::textColourOnId, juce::Colour (0x40ff8000));

    for (const auto s : productlook::scales)
    {
        lf.scale = s;

        for (const auto& c : cases)
        {
            const auto ops = recordButton (lf, trim, c.over, c.down);
            const auto fills = fillsOf (ops);
            ASSERT_EQ (fills.size(), 1u) << "the outline is the only fill";
            // withAlpha replaces the alpha rather than multiplying it, so the idle outline has
            // 0x7f whatever alpha the text colour carries.
            EXPECT_EQ (fills.front().colour(), juce::Colour (0x40ff8000).withAlpha (c.alpha));
            // The field is drawn as a left cap, a middle and a right cap.
            EXPECT_EQ (opsOfKind (ops, DrawOp::Kind::drawImage).size(), 3u) << "on the field image";

            // Stroked along the edges with a line of s pixels: its outer edge is half a line outside.
            const auto outline = fills.front().path.getBounds();
            // At a scale of 1.5 the outline reaches from -0.75 to 82.75, since the button keeps
            // its width of 82 while the line thickens.
            EXPECT_NEAR (outline.getX(), -0.5f * s, 0.05f);
            EXPECT_NEAR (outline.getRight(), 82.0f + 0.5f * s, 0.05f);
        }

        const auto glyphs = opsOfKind (recordButton (lf, trim, false, false), DrawOp::Kind::drawGlyph);
        // Here the font does follow the scale, 21 px at 1.5, while the insets stay at 1 and 4 px
        // and leave 80 by 23 of the 82 by 31 button.
        EXPECT_TRUE (sameGlyphPlaces (glyphs, fittedTextGlyphs (getRegularFont (14.0f * s), "-6.0 dB", { 1, 4, 80, 23 },
                                                                juce::Justification::centred, 2)));
    }
}

// The label is disabled on purpose: its text must still be opaque white, unlike the caption above,
// which loses half its alpha.
TEST (DerivedLookAndFeelsTest, TrimLabelIsNeverDimmed)
{
    LookAndFeelCustom3 lf;
    juce::Label label ({}, "no audio");
    label.setBounds (0, 0, 55, 21);
    label.setEnabled (false);

    const auto ops = RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    EXPECT_EQ (opsOfKind (ops, DrawOp::Kind::drawImage).size(), 3u);
    const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
    ASSERT_FALSE (glyphs.empty());
    EXPECT_EQ (glyphs.front().colour(), juce::Colours::white);
}

// The small look is compared with the custom one by the number of operations only, not by their
// content.
TEST (DerivedLookAndFeelsTest, OnlyTheSmallSliderLookDrawsAKnob)
{
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 50, 50);
    LookAndFeelCustom custom;
    LookAndFeelSmallSlider small;
    LookAndFeelCustom2 custom2;
    LookAndFeelCustom3 custom3;

    const auto record = [&] (juce::LookAndFeel& lf)
    {
        return RecordingGraphicsContext::record ([&] (juce::Graphics& g)
                                                 { lf.drawRotarySlider (g, 0, 0, 50, 50, 0.5f, -2.0f, 2.0f, slider); });
    };

    EXPECT_EQ (record (small).size(), record (custom).size());
    // Two empty recordings would also be equal in size, so the knob must be seen to draw
    // something.
    EXPECT_FALSE (record (small).empty());
    EXPECT_TRUE (record (custom2).empty());
    EXPECT_TRUE (record (custom3).empty());
}
} // namespace kestrune
