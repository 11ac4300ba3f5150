/*
 * Draws icon glyphs into an image and into a recorder of drawing operations, then checks where
 * they land, which font they use and when nothing is drawn. The image shows what is seen, while
 * the recorded operations give exact glyph origins. The last test ties LookAndFeelOverlaySymbol to
 * the typeface object that getIconTypeface returns, the same one that drawIconGlyph leaves set in
 * the first.
 */
#include "framework/lookandfeel/IconTypeface.h"
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"
#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

TEST (IconTypefaceTest, TheCheckMarkIsCentredInTheAreaAndTheIconFontStaysSet)
{
    // The centre is at 30, 35. The pixel checks measure from it, and so does the glyph origin
    // further down, which must be at 30 - 7 = 23.
    const juce::Rectangle<float> area (10.0f, 20.0f, 40.0f, 30.0f);
    // Starts at height 1, so the later check for 14 can pass only if the lambda has replaced it.
    juce::Font left (1.0f);

    const auto image = PaintBench::paint (60, 60,
                                          [&] (juce::Graphics& g)
                                          {
                                              g.setColour (juce::Colours::black);
                                              drawIconGlyph (g, 0xf00c, 14.0f, area);
                                              // The Graphics object belongs to the paint call, so
                                              // the font it is left with is copied out here.
                                              left = g.getCurrentFont();
                                          });
    PaintBench::saveSnapshot (image, "IconTypeface", "checkmark", 1.0f);

    EXPECT_EQ (left.getTypefacePtr().get(), getIconTypeface().get());
    EXPECT_FLOAT_EQ (left.getHeight(), 14.0f);

    // The glyph's pixels: centred in the area within a pixel both ways, in the current colour.
    const auto painted = PaintBench::paintedBounds (image).toFloat();
    // An empty rectangle has a centre too, so the test stops before comparing a meaningless one.
    ASSERT_FALSE (painted.isEmpty());
    EXPECT_NEAR (painted.getCentreX(), area.getCentreX(), 1.0f);
    EXPECT_NEAR (painted.getCentreY(), area.getCentreY(), 1.5f);
    EXPECT_TRUE (area.contains (painted));

    // The same placement as JUCE's own centred single-line layout, in the icon face.
    const auto ops =
        RecordingGraphicsContext::record ([&] (juce::Graphics& g) { drawIconGlyph (g, 0xf00c, 14.0f, area); });
    const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
    ASSERT_EQ (glyphs.size(), 1u);
    EXPECT_TRUE (sameGlyphPlaces (glyphs, textGlyphs (getIconFont (14.0f), juce::String::charToString (0xf00c), area,
                                                      juce::Justification::centred, false)));
    // Advance 14 at height 14: the box's left edge is the area's centre minus 7.
    EXPECT_NEAR (glyphs[0].glyphOrigin().x, area.getCentreX() - 7.0f, 0.01f);
}

TEST (IconTypefaceTest, AnAreaTooNarrowForTheGlyphDrawsNothing)
{
    const auto ops = RecordingGraphicsContext::record (
        [&] (juce::Graphics& g) {
            // The area is 2 wide, while the glyph's advance at this height is 14.
            drawIconGlyph (g, 0xf00c, 14.0f, { 10.0f, 10.0f, 2.0f, 30.0f });
        });
    EXPECT_TRUE (opsOfKind (ops, DrawOp::Kind::drawGlyph).empty());
}

TEST (IconTypefaceTest, ACodePointAboveTheBasicPlaneIsEncodedInFourBytes)
{
    // Code points above 0xFFFF take four bytes in UTF-8, yet text[0] must give back the whole
    // character.
    const auto text = juce::String::charToString (0x1f600);
    EXPECT_EQ (text.getNumBytesAsUTF8(), 4u);
    EXPECT_EQ (text[0], (juce::juce_wchar) 0x1f600);
}

TEST (IconTypefaceTest, TheSymbolLookAndTheGlyphFunctionDrawWithOneTypeface)
{
    LookAndFeelOverlaySymbol lf;
    juce::TextButton button ("x");
    button.setButtonText (juce::String::charToString (0xf00d));
    button.setSize (30, 30);

    const auto ops =
        RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
    const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
    ASSERT_FALSE (glyphs.empty());
    // Compares typeface pointers, not names, so a second instance of the same face would fail.
    EXPECT_EQ (glyphs[0].font.getTypefacePtr().get(), getIconTypeface().get());
    EXPECT_EQ (getIconTypeface()->getName(), "FontAwesome");
}
} // namespace kestrune
