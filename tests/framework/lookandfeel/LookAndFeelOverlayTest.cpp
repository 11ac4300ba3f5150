/*
 * Checks LookAndFeelOverlay: its boxes, tick boxes, combo boxes, menu items, alert boxes, title
 * bar button, labels and sizes. Most tests record a paint call and compare the fills, lines or
 * glyphs by position in the list, which makes the painting order, from the bottom layer up, part
 * of the expectation. expectRounded and expectGradient check one recorded fill each, the shape and
 * the colours respectively. Where overlapping layers decide the outcome, the tests paint into an
 * image and read pixels instead.
 */
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// Compares the path exactly, without a tolerance, so the look has to arrive at the same float
// coordinates. A path is hard to read in a failure message, hence the printed bounds.
void expectRounded (const DrawOp& op, float x, float y, float w, float h, float corner, juce::uint32 argb)
{
    EXPECT_EQ (op.kind, DrawOp::Kind::fillPath);
    EXPECT_TRUE (op.path == roundedRectangle (x, y, w, h, corner))
        << "drawn " << op.path.getBounds().toString() << ", expected " << x << " " << y << " " << w << " " << h
        << " corner " << corner;

    // For a gradient fill argb is not looked at. Callers that expect a gradient pass 0 and check
    // the colours with expectGradient.
    if (op.fill.isColour())
    {
        EXPECT_EQ (op.colour().getARGB(), argb);
    }
}

// Expects a vertical linear gradient at x = 0 and compares its first two colour stops.
void expectGradient (const DrawOp& op, juce::uint32 from, float y0, juce::uint32 to, float y1)
{
    // Guards the dereference below, as a solid fill has no gradient object. A failure leaves this
    // helper, but the calling test carries on.
    ASSERT_TRUE (op.fill.isGradient());
    const auto& gradient = *op.fill.gradient;
    EXPECT_FALSE (gradient.isRadial);
    EXPECT_EQ (gradient.getColour (0).getARGB(), from);
    EXPECT_EQ (gradient.getColour (1).getARGB(), to);
    EXPECT_EQ (gradient.point1, juce::Point<float> (0.0f, y0));
    EXPECT_EQ (gradient.point2, juce::Point<float> (0.0f, y1));
}
} // namespace

TEST (LookAndFeelOverlayTest, ARaisedBoxHasTwoShadowsARimAndTheGreyGradient)
{
    LookAndFeelOverlay lf;
    const auto fills = fillsOf (RecordingGraphicsContext::record (
        [&] (juce::Graphics& g) { lf.drawOverlayBox (g, false, false, true, 0.0f, 0.0f, 80.0f, 20.0f); }));
    ASSERT_EQ (fills.size(), 4u);
    // A raised box gives up one unit of height, so 80 by 20 becomes 80 by 19. The second shadow is
    // shifted by half a unit with a larger corner, the white rim is inset by 1 (78 by 17) and the
    // face by 2 (76 by 15). The gradient runs from 2 to 20 - 4 = 16.
    expectRounded (fills[0], 0.0f, 0.0f, 80.0f, 19.0f, 3.0f, 0x33000000);
    expectRounded (fills[1], 0.5f, 0.5f, 80.0f, 19.0f, 4.0f, 0x33000000);
    expectRounded (fills[2], 1.0f, 1.0f, 78.0f, 17.0f, 3.0f, 0xffffffff);
    expectRounded (fills[3], 2.0f, 2.0f, 76.0f, 15.0f, 3.0f, 0);
    expectGradient (fills[3], 0xffeaeaea, 2.0f, 0xffdddddd, 16.0f);
}

TEST (LookAndFeelOverlayTest, APressedBoxHasOneShadowAndIsOneUnitTaller)
{
    LookAndFeelOverlay lf;
    const auto fills = fillsOf (RecordingGraphicsContext::record (
        [&] (juce::Graphics& g) { lf.drawOverlayBox (g, true, true, true, 0.0f, 0.0f, 80.0f, 20.0f); }));
    // The shifted shadow is missing and the full height of 20 is used, so rim and face are 18 and
    // 16 high. The gradient has darker colours than on the raised box but the same end points.
    ASSERT_EQ (fills.size(), 3u);
    expectRounded (fills[0], 0.0f, 0.0f, 80.0f, 20.0f, 3.0f, 0x33000000);
    expectRounded (fills[1], 1.0f, 1.0f, 78.0f, 18.0f, 3.0f, 0xffffffff);
    expectRounded (fills[2], 2.0f, 2.0f, 76.0f, 16.0f, 3.0f, 0);
    expectGradient (fills[2], 0xffe7e7e7, 2.0f, 0xffd9d9d9, 16.0f);
}

TEST (LookAndFeelOverlayTest, TheBoxCornersScale)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        LookAndFeelOverlay lf;
        lf.scale = scale;
        const auto fills = fillsOf (RecordingGraphicsContext::record (
            [&] (juce::Graphics& g) { lf.drawOverlayBox (g, true, false, true, 10.0f, 5.0f, 80.0f, 30.0f); }));
        // With the first flag set and the second clear there are still four fills, so it is the
        // second flag that takes a shadow away.
        ASSERT_EQ (fills.size(), 4u);
        // The corner grows with the scale, from 4 to 6 at 1.5, while the half-unit shift and the
        // one unit of height stay fixed. The gradient ends depend on the height alone: 2 and 30 -
        // 4 = 26.
        expectRounded (fills[1], 10.5f, 5.5f, 80.0f, 29.0f, 4.0f * scale, 0x33000000);
        expectGradient (fills[3], 0xfff9f9f9, 2.0f, 0xffebebeb, 26.0f);
    }
}

// Settled here: a disabled box or tick box is drawn at half opacity, in a transparency layer, so
// that its own opaque colours cannot undo the dimming.
TEST (LookAndFeelOverlayTest, DisabledBoxesAndTickBoxesAreDrawnAtHalfOpacity)
{
    LookAndFeelOverlay lf;
    juce::ToggleButton toggle ("t");
    toggle.setSize (100, 20);

    for (const bool enabled : { true, false })
    {
        const auto ops = RecordingGraphicsContext::record (
            [&] (juce::Graphics& g)
            {
                lf.drawOverlayBox (g, false, false, enabled, 0.0f, 0.0f, 80.0f, 20.0f);
                lf.drawTickBox (g, toggle, 0.0f, 2.0f, 15.0f, 15.0f, true, enabled, true, false);
            });
        const auto layers = opsOfKind (ops, DrawOp::Kind::beginLayer);
        // One layer for the box and one for the tick box. Each has to be closed again, or later
        // painting in the same context would be dimmed as well, which is why the endLayer count is
        // compared.
        ASSERT_EQ (layers.size(), enabled ? 0u : 2u);
        for (const auto& layer : layers)
            EXPECT_FLOAT_EQ (layer.layerOpacity, 0.5f);
        EXPECT_EQ (opsOfKind (ops, DrawOp::Kind::endLayer).size(), layers.size());
    }

    // Reads the middle of the box, where shadows, rim and face overlap. If each fill were dimmed
    // by itself the alpha would build up, two half-opaque fills already giving about 191; one
    // layer around them gives 255 / 2, about 128.
    const auto pixelAlpha = [&] (bool enabled)
    {
        const auto image = PaintBench::paint (
            80, 20,
            [&] (juce::Graphics& g) { lf.drawOverlayBox (g, false, false, enabled, 0.0f, 0.0f, 80.0f, 20.0f); });
        return image.getPixelAt (40, 10).getAlpha();
    };
    EXPECT_EQ (pixelAlpha (true), 255);
    EXPECT_NEAR (pixelAlpha (false), 128, 1);
}

// Settled here: a combo box's box covers the combo box itself, not the arrow button's corner.
TEST (LookAndFeelOverlayTest, AComboBoxBoxCoversTheComboBox)
{
    LookAndFeelOverlay lf;
    juce::ComboBox box;
    box.setSize (120, 22);
    // The arrow button is passed as (98, 0, 22, 22), so a box drawn from its corner would start at
    // x = 98. The expected box starts at 0 and spans 120, with the raised box's one unit less in
    // height.
    const auto fills = fillsOf (RecordingGraphicsContext::record (
        [&] (juce::Graphics& g) { lf.drawComboBox (g, 120, 22, false, 98, 0, 22, 22, box); }));
    ASSERT_EQ (fills.size(), 4u);
    expectRounded (fills[0], 0.0f, 0.0f, 120.0f, 21.0f, 3.0f, 0x33000000);
}

// The box is pale: its text is dark, unless the combo box carries its own text colour.
TEST (LookAndFeelOverlayTest, AComboBoxShowsDarkTextOnItsPaleBox)
{
    LookAndFeelOverlay lf;
    juce::ComboBox box;
    // Attaching the look makes the combo box build its text label through that look, so the label
    // found below has the colours the look gave it.
    box.setLookAndFeel (&lf);
    box.setSize (120, 22);
    box.addItem ("First", 1);
    box.setSelectedId (1, juce::dontSendNotification);

    const auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff111111u));

    box.setColour (juce::ComboBox::textColourId, juce::Colours::red);
    // The label is fetched again because JUCE rebuilds it when a colour of the combo box changes,
    // which leaves the earlier pointer dangling.
    label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::red);
    box.setLookAndFeel (nullptr);
}

// Settled here: the overlay's own menu-item painter draws as LookAndFeel_V4 does, in this look's colours.
TEST (LookAndFeelOverlayTest, TheOverlayMenuItemPainterDrawsAsV4InTheOverlayColours)
{
    LookAndFeelOverlay lf;
    const juce::Rectangle<int> area (0, 0, 160, 24);
    const auto ours = RecordingGraphicsContext::record (
        [&] (juce::Graphics& g)
        { lf.drawOverlayPopupMenuItem (g, area, false, true, true, true, true, "Item", "Ctrl+I", nullptr, nullptr); });
    const auto v4 = RecordingGraphicsContext::record (
        [&] (juce::Graphics& g)
        {
            // The qualified name bypasses virtual dispatch, so V4's own painter runs on the same
            // object. Colours and the menu font are still looked up in lf, which makes the two
            // recordings comparable.
            lf.juce::LookAndFeel_V4::drawPopupMenuItem (g, area, false, true, true, true, true, "Item", "Ctrl+I",
                                                        nullptr, nullptr);
        });
    // The number of operations and the glyph places are compared with V4. Colours are not compared
    // one by one; the highlight stands for them.
    ASSERT_EQ (ours.size(), v4.size());
    const auto fills = fillsOf (ours);
    ASSERT_FALSE (fills.empty());
    EXPECT_EQ (fills[0].colour().getARGB(), 0x99222222u); // the overlay's highlight
    EXPECT_TRUE (sameGlyphPlaces (opsOfKind (ours, DrawOp::Kind::drawGlyph), opsOfKind (v4, DrawOp::Kind::drawGlyph)));
}

TEST (LookAndFeelOverlayTest, TheAlertBoxHasItsTitleBandAndSeparatorLinesPerScale)
{
    const struct
    {
        float scale;
        size_t lines;
        float bandHeight;
    } cases[] = { { 1.0f, 4, 40.0f }, { 1.25f, 5, 50.0f }, { 1.5f, 5, 60.0f } };

    for (const auto& c : cases)
    {
        // Names the scale in failures reported from within expectRounded too.
        SCOPED_TRACE (c.scale);
        LookAndFeelOverlay lf;
        lf.scale = c.scale;
        // An empty layout adds no text to the recording.
        juce::TextLayout layout;

        const auto ops = RecordingGraphicsContext::record (
            [&] (juce::Graphics& g) {
                lf.paintAlertBox (g, 300, 160, { 10, 50, 280, 60 }, layout);
            });
        const auto lines = opsOfKind (ops, DrawOp::Kind::drawLine);
        ASSERT_EQ (lines.size(), c.lines);

        // The separator's height follows the scale but the 2.5 does not, giving 34.5, 42.5 and
        // 50.5. The white line is drawn last, from 2.5 to 300 - 2.5, with the dark one a pixel
        // below it drawn first. The lines between them are checked by number only.
        const float y0 = 32.0f * c.scale + 2.5f;
        EXPECT_EQ (lines.back().line, juce::Line<float> (2.5f, y0, 297.5f, y0));
        EXPECT_EQ (lines.back().colour().getARGB(), 0xffffffffu);
        EXPECT_EQ (lines[0].line, juce::Line<float> (3.0f, y0 + 1.0f, 296.5f, y0 + 1.0f));
        EXPECT_EQ (lines[0].colour().getARGB(), 0x55000000u);

        const auto fills = fillsOf (ops);
        ASSERT_GE (fills.size(), 4u);
        // The title band is inset by 3, so it is 300 - 6 = 294 wide. Its height and corner both
        // grow with the scale.
        expectRounded (fills[3], 3.0f, 3.0f, 294.0f, c.bandHeight, 4.0f * c.scale, 0);
    }
}

// JUCE puts every top-level window on the desktop with flags of its own first; while another
// window stays on top (our dialog) it puts an alert box there again with those, asserting that
// they equal the look's alert box flags.
TEST (LookAndFeelOverlayTest, AlertBoxFlagsAreThoseEveryTopLevelWindowStartsWith)
{
    // The flags method is protected in TopLevelWindow, so the using declaration makes it callable
    // from the test. Passing false keeps the window off the desktop.
    struct Window : juce::TopLevelWindow
    {
        Window() : juce::TopLevelWindow ("box", false) {}
        using juce::TopLevelWindow::getDesktopWindowStyleFlags;
    } window;

    LookAndFeelOverlay lf;
    EXPECT_EQ (lf.getAlertBoxWindowFlags(), window.getDesktopWindowStyleFlags());
}

TEST (LookAndFeelOverlayTest, TheDialogCloseButtonSitsAtTheRightOfTheTitleBar)
{
    LookAndFeelOverlay lf;
    // The look returns a raw pointer that the caller has to own. For the other two button types it
    // returns null, so a dialog gets a close button and nothing else.
    std::unique_ptr<juce::Button> close (lf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "close");
    EXPECT_EQ (lf.createDocumentWindowButton (juce::DocumentWindow::minimiseButton), nullptr);
    EXPECT_EQ (lf.createDocumentWindowButton (juce::DocumentWindow::maximiseButton), nullptr);

    juce::DocumentWindow window ("Dialog", juce::Colours::white, 0, false);
    lf.positionDocumentWindowButtons (window, 0, 0, 400, 24, nullptr, nullptr, close.get(), false);
    // The right edge is 371 + 21 = 392, 8 pixels short of the 400 wide title bar, and the top is 8
    // pixels down as well. The two null buttons have to be accepted.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (371, 8, 21, 9));
}

TEST (LookAndFeelOverlayTest, ButtonTextHasAWhiteCopyBelowAndDimsOnlyTheTextWhenDisabled)
{
    LookAndFeelOverlay lf;
    juce::TextButton button ("b");
    button.setButtonText ("Cancel");
    button.setSize (80, 24);
    button.setLookAndFeel (&lf);
    // A toggle button's text dims the same way; its white copy lies above it.
    juce::ToggleButton toggle ("t");
    toggle.setButtonText ("Cancel");
    toggle.setSize (200, 24);
    // With the look attached, the findColour call below falls back to this look's colours for an
    // ID the toggle has not set itself.
    toggle.setLookAndFeel (&lf);

    for (const bool enabled : { true, false })
    {
        button.setEnabled (enabled);
        toggle.setEnabled (enabled);
        const auto glyphs = opsOfKind (
            RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); }),
            DrawOp::Kind::drawGlyph);
        // "Cancel" has six letters, so glyphs 0 to 5 are the white copy and 6 to 11 the text. When
        // disabled, the copy stays opaque.
        ASSERT_EQ (glyphs.size(), 12u);
        EXPECT_EQ (glyphs[0].colour().getARGB(), 0xffffffffu);
        EXPECT_EQ (glyphs[6].colour().getARGB(), enabled ? 0xff111111u : 0x80111111u);
        EXPECT_NEAR (glyphs[0].glyphOrigin().y - glyphs[6].glyphOrigin().y, 1.0f, 0.01f);

        const auto font = getRegularFont (14.0f);
        // The 80 by 24 button shrinks by 1 at the sides and 4 at the top and bottom to 78 by 16,
        // and the text then moves up by 2, hence 4 - 2.
        EXPECT_TRUE (
            sameGlyphPlaces ({ glyphs.begin() + 6, glyphs.end() },
                             fittedTextGlyphs (font, "Cancel", { 1, 4 - 2, 78, 16 }, juce::Justification::centred, 2)));

        const auto toggleGlyphs =
            opsOfKind (RecordingGraphicsContext::record ([&] (juce::Graphics& g)
                                                         { lf.drawToggleButton (g, toggle, false, false); }),
                       DrawOp::Kind::drawGlyph);
        ASSERT_EQ (toggleGlyphs.size(), 12u);
        EXPECT_EQ (toggleGlyphs[0].colour().getARGB(), 0xffffffffu);
        // Unlike the button's fixed colour, the toggle's text takes the colour registered for
        // toggles and halves its alpha when disabled.
        EXPECT_EQ (toggleGlyphs[6].colour(),
                   toggle.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (enabled ? 1.0f : 0.5f));
    }

    button.setLookAndFeel (nullptr);
    toggle.setLookAndFeel (nullptr);
}

TEST (LookAndFeelOverlayTest, AToggleButtonsTickBoxAndTextPlacement)
{
    LookAndFeelOverlay lf;
    juce::ToggleButton toggle ("t");
    toggle.setButtonText ("Check for updates");
    toggle.setSize (200, 24);
    toggle.setToggleState (true, juce::dontSendNotification);

    const auto ops =
        RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); });
    const auto fills = fillsOf (ops);
    ASSERT_EQ (fills.size(), 6u);
    // The tick box's white ellipse: (X + 2, Y + 2, Wt - 4, Ht - 4) with (X, Y, Wt, Ht) = (0, 3, 17, 17).
    EXPECT_TRUE (fills[2].path == ellipse (2.0f, 5.0f, 13.0f, 13.0f));
    // The last fill is the mark of the ticked state, inset by 6 in the same rectangle: (0 + 6, 3 +
    // 6, 17 - 12, 17 - 12).
    EXPECT_TRUE (fills[5].path == ellipse (6.0f, 9.0f, 5.0f, 5.0f));
    EXPECT_EQ (fills[5].colour().getARGB(), 0xff000000u);

    const auto glyphs = opsOfKind (ops, DrawOp::Kind::drawGlyph);
    // The text begins at 22, which leaves 5 pixels after the 17 wide tick box, and may wrap to ten
    // lines.
    const auto expected = fittedTextGlyphs (getRegularFont (14.0f), "Check for updates", { 22, 1, 182, 24 },
                                            juce::Justification::centredLeft, 10);
    ASSERT_EQ (glyphs.size(), 2 * expected.size());
    EXPECT_TRUE (sameGlyphPlaces ({ glyphs.begin() + (long) expected.size(), glyphs.end() }, expected));
}

TEST (LookAndFeelOverlayTest, MetricsAtEachScale)
{
    LookAndFeelOverlay lf;
    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (50, 10));
    lf.scale = 1.5f;
    lf.getIdealPopupMenuItemSize ({}, true, 24, w, h);
    // The separator's width scales, 50 * 1.5 = 75, but a height taken from the standard height
    // does not: 24 / 2 = 12.
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (75, 12));

    juce::ComboBox box;
    box.setSize (100, 20);
    // The font is 0.85 of the box height with a limit of 15: a height of 20 would give 17 and is
    // capped, while 16 gives 13.6.
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 15.0f);
    box.setSize (100, 16);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 13.6f);

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        lf.scale = scale;
        juce::Slider slider;
        std::unique_ptr<juce::Label> label (lf.createSliderTextBox (slider));
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 14.0f);
        EXPECT_EQ (lf.getTooltipBounds ("Some help text", { 300, 200 }, { 0, 0, 400, 300 }).getPosition(),
                   juce::Point<int> (0, 0));
        // Truncation makes this 22, 28 and 33 for the three scales. The slider font above stays at
        // 14 whatever the scale.
        EXPECT_EQ (lf.getAlertWindowButtonHeight(), (int) (22.5f * scale));
    }

    // The loop leaves the scale at 1.5, and the width expected below is the one for scale 1.
    lf.scale = 1.0f;
    juce::ToggleButton toggle ("t");
    toggle.setButtonText ("Wide enough");
    toggle.setBounds (5, 6, 10, 40);
    lf.changeToggleButtonWidthToFitText (toggle);
    const juce::Font font (13.0f);
    // The toggle grows from 10 to the text width, rounded up, plus 32. Its position and height
    // have to stay as they were.
    EXPECT_EQ (toggle.getBounds(),
               juce::Rectangle<int> (5, 6, 8 + 24 + (int) std::ceil (font.getStringWidthFloat ("Wide enough")), 40));
}

TEST (LookAndFeelOverlayTest, ALabelNotBeingEditedHasABlackFrameWhateverItsOutline)
{
    LookAndFeelOverlay lf;
    juce::Label label ("l", "Name");
    label.setSize (80, 20);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    label.setLookAndFeel (&lf);

    const auto fills =
        fillsOf (RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawLabel (g, label); }));
    // The frame's four sides are the last four fills. The assertion also keeps the unsigned
    // subtraction in the loop from wrapping round when there are fewer.
    ASSERT_GE (fills.size(), 4u);
    for (size_t i = fills.size() - 4; i < fills.size(); ++i)
        EXPECT_EQ (fills[i].colour().getARGB(), 0xff000000u);

    label.setLookAndFeel (nullptr);
}

// JUCE's alert boxes hold their message in such a label, for screen readers, over the text.
TEST (LookAndFeelOverlayTest, ALabelWithEveryColourSeeThroughDrawsNothing)
{
    LookAndFeelOverlay lf;
    juce::Label label ("l", "The local data package has been exported.");
    label.setSize (300, 40);
    for (const auto id : { juce::Label::textColourId, juce::Label::backgroundColourId, juce::Label::outlineColourId })
        label.setColour (id, juce::Colours::transparentBlack);
    label.setLookAndFeel (&lf);

    // Starts fully transparent, so a pixel with any alpha comes from the label. Pixels are read
    // instead of operations because a see-through fill may be recorded without showing, whereas
    // the white text copy or the black frame would show.
    juce::Image image (juce::Image::ARGB, 300, 40, true);
    {
        // The graphics context is gone at the end of this block, before the pixels are read.
        juce::Graphics g (image);
        lf.drawLabel (g, label);
    }
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    label.setLookAndFeel (nullptr);
}
} // namespace kestrune
