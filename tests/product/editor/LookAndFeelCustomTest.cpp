/*
 * Checks the product's looks by calling their JUCE drawing and factory methods directly, without
 * opening an editor. Most results are read from a recording of the paint calls, which gives glyph
 * places, fonts, paths and colours; the popup colours are read from real pixels because they come
 * from blending. The looks carry a public scale that the tests set before a call, so sizes have to
 * follow the value it has at that moment. Colours are compared with a written-out table, and a
 * last group runs the same checks over five looks through their common base class.
 */
#include "product/editor/LookAndFeelCustom3.h"
#include "product/editor/LookAndFeelNakedButton.h"
#include "product/editor/LookAndFeelSmallSlider.h"

#include "ProductLookTestSupport.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;
using productlook::LookScope;

namespace
{

// Alpha has to match exactly; the tolerance is for the colour channels, where blending may round
// either way.
void expectChannelsNear (juce::Colour actual, juce::Colour expected, int tolerance, const char* what)
{
    EXPECT_EQ (actual.getAlpha(), expected.getAlpha()) << what;
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
}
} // namespace

TEST (LookAndFeelCustomTest, PopupItemsAreOneAndAHalfFontHeightsHigh)
{
    LookAndFeelCustom lf;
    // 1.5 x 17.5 = 26.25 gives 26, and 1.5 x 21 = 31.5 gives 32.
    const int expectedHeights[] = { 21, 26, 32 }; // 1.5 x 14, 17.5 and 21 px, rounded

    for (int i = 0; i < 3; ++i)
    {
        lf.scale = productlook::scales[i];
        // The expected width is measured with the font at the same scale, since text width grows
        // with the font.
        const auto font = getRegularFont (14.0f * lf.scale);

        // The height comes from the font alone: 0, 17 and 40 must all give the same result.
        for (const auto standardHeight : { 0, 17, 40 })
        {
            int w = 0, h = 0;
            lf.getIdealPopupMenuItemSize ("German", false, standardHeight, w, h);
            EXPECT_EQ (h, expectedHeights[i]) << "whatever the standard height " << standardHeight;
            // The text width is rounded up so that the last glyph is not cut, then two item
            // heights are added: 42 px at the first scale.
            EXPECT_EQ (w, (int) std::ceil (font.getStringWidthFloat ("German")) + 2 * h);
        }

        int w = 0, h = 0;
        // A separator does not follow the scale: the same 50 x 20 is expected on each pass of the
        // loop. With a standard height of 0, half of it would be nothing, so 10 is expected
        // instead.
        lf.getIdealPopupMenuItemSize ({}, true, 40, w, h);
        EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (50, 20)) << "separator: half the standard height";
        lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
        EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (50, 10)) << "separator without a standard height";
    }
}

TEST (LookAndFeelCustomTest, PopupItemFontShrinksToFitALowItem)
{
    LookAndFeelCustom lf;
    lf.scale = 1.5f;

    // The three heights lie on both sides of the limit: 15 / 1.3 = 11.5 and 27 / 1.3 = 20.8 shrink
    // the font, while 40 / 1.3 = 30.8 is capped at the normal 21 px (14 x 1.5).
    for (const auto areaHeight : { 15, 27, 40 })
    {
        const auto ops = RecordingGraphicsContext::record (
            [&] (juce::Graphics& g)
            {
                // The flags are separator, active, highlighted, ticked and submenu, in that order:
                // this is a plain active item.
                lf.drawPopupMenuItem (g, { 0, 0, 200, areaHeight }, false, true, false, false, false, "Soviet", {},
                                      nullptr, nullptr);
            });
        const auto glyphs = glyphsOf (ops);
        // Stops the test here when nothing was drawn, because front() on an empty list is
        // undefined.
        ASSERT_FALSE (glyphs.empty());
        const auto expected = juce::jmin (21.0f, (float) areaHeight / 1.3f);
        EXPECT_NEAR (glyphs.front().font.getHeight(), expected, 1.0e-4f) << "area " << areaHeight;
    }
}

TEST (LookAndFeelCustomTest, PopupMenuColoursAsPixels)
{
    LookAndFeelCustom lf;
    const auto image = PaintBench::paint (
        120, 60,
        [&] (juce::Graphics& g)
        {
            // The background has to come first: the separator's rows are translucent and their
            // expected colours are blends with it.
            lf.drawPopupMenuBackground (g, 120, 60);
            // The text is empty so that no glyph can cover the pixel read from the middle of the
            // item.
            lf.drawPopupMenuItem (g, { 0, 4, 120, 21 }, false, true, true, false, false, {}, {}, nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 0, 30, 120, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });

    // Row 50 lies below both items, which end at rows 25 and 40, so it shows the background alone.
    EXPECT_EQ (image.getPixelAt (60, 50).getARGB(), 0xff151515u) << "menu background";
    EXPECT_EQ (image.getPixelAt (60, 14).getARGB(), 0xff323232u) << "highlighted item";

    // The separator's two rows lie half its height less one row down: 0x22 black, then 0x10 white.
    expectChannelsNear (image.getPixelAt (60, 34), juce::Colour (0xff121212), 1, "separator's dark row");
    // The separator is 10 px high from row 30, so its rows are 30 + 5 - 1 = 34 and 35. Black at
    // 0x22 / 255 takes the background's 0x15 (21) down to 18.2, about 0x12; white at 0x10 / 255
    // lifts it to 35.7, which the tolerance of 1 lets match 0x23.
    expectChannelsNear (image.getPixelAt (60, 35), juce::Colour (0xff232323), 1, "separator's light row");
    EXPECT_EQ (image.getPixelAt (2, 34).getARGB(), 0xff151515u) << "the separator leaves 5 px free at the sides";
}

TEST (LookAndFeelCustomTest, SliderTextBoxesAreCreatedAtTheScaledSize)
{
    struct Case
    {
        float scale;
        int width, height;
    };

    // The base size is 50 x 20. At 1.25 the width is 62.5, rounded up to 63.
    const Case cases[] = { { 1.0f, 50, 20 }, { 1.25f, 63, 25 }, { 1.5f, 75, 30 } };
    LookAndFeelCustom lf;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    // Declared after the slider and the look, so it is destroyed before either of them.
    LookScope scope (slider, lf);
    // A colour found nowhere in the look's table, so finding it on the box shows that it was taken
    // from this slider and not from the look.
    slider.setColour (juce::Label::textColourId, juce::Colour (0xff123456));

    for (const auto& c : cases)
    {
        lf.scale = c.scale;
        // The caller owns the returned label. It is not added to the slider here, so it cannot
        // inherit the slider's colours as a child; they have to be set on the box itself.
        std::unique_ptr<juce::Label> box (lf.createSliderTextBox (slider));
        EXPECT_EQ (box->getWidth(), c.width) << c.scale;
        EXPECT_EQ (box->getHeight(), c.height) << c.scale;
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f * c.scale);
        EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colour (0xff123456))
            << "the slider's label colour";
        EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId), juce::Colours::white);
    }

    // A bar slider shows its value on top of the bar, so the label has no background and the
    // editor's white is let through at 0.7. The rotary style above gets opaque white.
    slider.setSliderStyle (juce::Slider::LinearBar);
    std::unique_ptr<juce::Label> bar (lf.createSliderTextBox (slider));
    EXPECT_EQ (bar->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (bar->findColour (juce::TextEditor::backgroundColourId), juce::Colours::white.withAlpha (0.7f));
}

TEST (LookAndFeelCustomTest, ComboBoxIsTheFieldAloneWithoutArrowOrOutline)
{
    LookAndFeelCustom lf;
    juce::ComboBox box;

    for (const auto s : productlook::scales)
    {
        lf.scale = s;
        // The numbers after the button state are the arrow button's area, 24 x 21 at x = 60. It is
        // passed as JUCE would pass it, yet must leave no trace in the recording.
        const auto ops = RecordingGraphicsContext::record ([&] (juce::Graphics& g)
                                                           { lf.drawComboBox (g, 84, 21, false, 60, 0, 24, 21, box); });
        EXPECT_EQ (ops.size(), 3u) << "three slices of the field image, nothing else, at " << s;
        // Together with the total of three this leaves no room for an arrow, an outline or text.
        EXPECT_EQ (opsOfKind (ops, DrawOp::Kind::drawImage).size(), 3u);
    }
}

TEST (LookAndFeelCustomTest, PlainLabelIsShadowedTextEditableLabelSitsOnTheField)
{
    LookAndFeelCustom lf;
    lf.scale = 1.25f;
    // 14 px x 1.25, the scale set above. It also serves for the editable label at the end, so the
    // scale must not change in between.
    const auto font = getRegularFont (17.5f);

    for (const auto enabled : { true, false })
    {
        juce::Label label ({}, "FREQ");
        label.setBounds (0, 0, 90, 30);
        label.setJustificationType (juce::Justification::centred);
        label.setEnabled (enabled);

        const auto ops = RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawLabel (g, label); });
        const auto glyphs = glyphsOf (ops);
        // The shadow's area starts one row down and is 30 - 1 - 4 = 25 px high, while the text
        // gets 29. The product 3.5 x 1.25 = 4.375 is cut, not rounded. As the label is centred,
        // the height of each area affects where its glyphs land, so both passes need their own
        // expected glyphs.
        const auto shadowArea = juce::Rectangle<int> (0, 1, 90, 30 - 1 - 4); // (int) (3.5 x 1.25) = 4
        const auto shadow = fittedTextGlyphs (font, "FREQ", shadowArea, juce::Justification::centred, 1, 1.0f);
        const auto text = fittedTextGlyphs (font, "FREQ", { 0, 0, 90, 29 }, juce::Justification::centred, 1, 1.0f);

        // Four letters drawn twice. The size is asserted first because the ranges below take
        // glyphs 0 to 3 and 4 to 7.
        ASSERT_EQ (glyphs.size(), 8u);
        EXPECT_TRUE (opsOfKind (ops, DrawOp::Kind::drawImage).empty()) << "no field behind a plain label";
        // The shadow has to be painted first, or it would lie over the text.
        EXPECT_TRUE (sameGlyphPlaces (glyphRange (glyphs, 0, 4), shadow));
        EXPECT_TRUE (sameGlyphPlaces (glyphRange (glyphs, 4, 4), text));
        // Disabling halves both alphas: the shadow goes from 0x80 to 0x40 and the text from 0xff
        // to 0x80. The first glyph belongs to the shadow, the last to the text.
        EXPECT_EQ (glyphs.front().colour(), juce::Colour ((juce::uint32) (enabled ? 0x80000000 : 0x40000000)));
        EXPECT_EQ (glyphs.back().colour(), juce::Colour ((juce::uint32) (enabled ? 0xffffffff : 0x80ffffff)));
    }

    juce::Label editable ({}, "1.2k");
    editable.setBounds (0, 0, 70, 26);
    // Not editable by a single click but by a double click, which is enough for JUCE to count the
    // label as editable.
    editable.setEditable (false, true);
    const auto ops = RecordingGraphicsContext::record ([&] (juce::Graphics& g) { lf.drawLabel (g, editable); });
    EXPECT_EQ (opsOfKind (ops, DrawOp::Kind::drawImage).size(), 3u) << "the field image behind the value";
    // The value is laid out in the full 70 x 26 area, unlike the plain label, whose text leaves
    // the bottom row free.
    EXPECT_TRUE (sameGlyphPlaces (
        glyphsOf (ops), fittedTextGlyphs (font, "1.2k", { 0, 0, 70, 26 }, editable.getJustificationType(), 1, 1.0f)));
    EXPECT_EQ (glyphsOf (ops).front().colour(), juce::Colours::white);
}

TEST (LookAndFeelCustomTest, ToggleButtonKeepsTwelvePixelTextAndFitsItsTickBox)
{
    LookAndFeelCustom lf;

    for (const auto s : productlook::scales)
    {
        lf.scale = s;
        juce::ToggleButton toggle ("Bypass");
        // The button keeps one size while the scale changes, so a font or tick box that followed
        // the scale would show up as a difference between the passes.
        toggle.setBounds (0, 0, 120, 20);
        toggle.setToggleState (true, juce::dontSendNotification);

        const auto ops = RecordingGraphicsContext::record ([&] (juce::Graphics& g)
                                                           { lf.drawToggleButton (g, toggle, false, false); });
        const auto glyphs = glyphsOf (ops);
        ASSERT_FALSE (glyphs.empty());
        EXPECT_FLOAT_EQ (glyphs.front().font.getHeight(), 12.0f) << "at " << s;

        // The box: a 16 px square (height - 4) at (4, 2), its 6 x 6 design box at (0, 2) of 9 x 9.
        const auto box = fillsOf (ops).front().path.getBounds();
        // The 9 x 9 design is stretched over the 16 px square, so one unit is 1.78 px: the box
        // starts at y = 2 + 3.56 = 5.56 and is 10.67 px wide.
        const auto unit = 16.0f / 9.0f;
        EXPECT_NEAR (box.getX(), 4.0f, 1.0e-3f);
        EXPECT_NEAR (box.getY(), 2.0f + 2.0f * unit, 1.0e-3f);
        EXPECT_NEAR (box.getWidth(), 6.0f * unit, 1.0e-3f);
        // The box has to be the first fill, before the tick that belongs to the switched-on state.
        EXPECT_EQ (fillsOf (ops).front().colour(), juce::Colours::darkgrey);
    }
}

TEST (LookAndFeelCustomTest, EveryTableColourIsTheProductsOwn)
{
    // The product's whole colour table as it was first written, in table order.
    const struct
    {
        int id;
        // Alpha is the top byte, so 0x4c000000 is black at 76 / 255, about 30 %, and 0x00000000 is
        // fully transparent.
        juce::uint32 argb;
    } table[] = {
        { juce::TextButton::buttonColourId, 0xffffffff },
        { juce::TextButton::buttonOnColourId, 0xffffffff },
        { juce::TextButton::textColourOnId, 0xffffffff },
        { juce::TextButton::textColourOffId, 0xffffffff },
        { juce::ToggleButton::textColourId, 0xffffffff },
        { juce::TextEditor::backgroundColourId, 0xffe0e0e0 },
        { juce::TextEditor::textColourId, 0xff000000 },
        { juce::TextEditor::highlightColourId, 0xffaaaaaa },
        { juce::TextEditor::highlightedTextColourId, 0xff000000 },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::TextEditor::shadowColourId, 0x38000000 },
        { juce::CaretComponent::caretColourId, 0xff000000 },
        { juce::Label::backgroundColourId, 0x00000000 },
        { juce::Label::textColourId, 0xffffffff },
        { juce::Label::outlineColourId, 0x00000000 },
        { juce::ScrollBar::backgroundColourId, 0x00000000 },
        { juce::ScrollBar::thumbColourId, 0xffffffff },
        { juce::TreeView::linesColourId, 0x4c000000 },
        { juce::TreeView::backgroundColourId, 0x00000000 },
        { juce::TreeView::dragAndDropIndicatorColourId, 0x80ff0000 },
        { juce::PopupMenu::backgroundColourId, 0xff151515 },
        { juce::PopupMenu::textColourId, 0xffffffff },
        { juce::PopupMenu::headerTextColourId, 0x66ffffff },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff323232 },
        { juce::ComboBox::buttonColourId, 0xffbbbbff },
        { juce::ComboBox::outlineColourId, 0xb2808080 },
        { juce::ComboBox::textColourId, 0xffffffff },
        { juce::ComboBox::backgroundColourId, 0xff000000 },
        { juce::ComboBox::arrowColourId, 0x99000000 },
        { juce::TextPropertyComponent::backgroundColourId, 0xffffffff },
        { juce::TextPropertyComponent::textColourId, 0xff000000 },
        { juce::TextPropertyComponent::outlineColourId, 0xb2808080 },
        { juce::ListBox::backgroundColourId, 0xffffffff },
        { juce::ListBox::outlineColourId, 0xb2808080 },
        { juce::ListBox::textColourId, 0xff000000 },
        { juce::Slider::backgroundColourId, 0x00000000 },
        { juce::Slider::thumbColourId, 0xffffffff },
        { juce::Slider::trackColourId, 0x7fffffff },
        { juce::Slider::rotarySliderFillColourId, 0x7f0000ff },
        { juce::Slider::rotarySliderOutlineColourId, 0x66000000 },
        { juce::Slider::textBoxTextColourId, 0xff000000 },
        { juce::Slider::textBoxBackgroundColourId, 0xffffffff },
        { juce::Slider::textBoxHighlightColourId, 0xffaaaaaa },
        { juce::Slider::textBoxOutlineColourId, 0xb2808080 },
        { juce::ResizableWindow::backgroundColourId, 0xff777777 },
        { juce::AlertWindow::backgroundColourId, 0xffededed },
        { juce::AlertWindow::textColourId, 0xff000000 },
        { juce::AlertWindow::outlineColourId, 0xff666666 },
        { juce::ProgressBar::backgroundColourId, 0xffeeeeee },
        { juce::ProgressBar::foregroundColourId, 0xffaaaaee },
        { juce::TooltipWindow::backgroundColourId, 0xffffffff },
        { juce::TooltipWindow::textColourId, 0xff000000 },
        { juce::TooltipWindow::outlineColourId, 0x4c000000 },
        { juce::TabbedComponent::backgroundColourId, 0x00000000 },
        { juce::TabbedComponent::outlineColourId, 0xff777777 },
        { juce::TabbedButtonBar::tabOutlineColourId, 0x80000000 },
        { juce::TabbedButtonBar::frontOutlineColourId, 0x90000000 },
        { juce::Toolbar::backgroundColourId, 0xfff6f8f9 },
        { juce::Toolbar::separatorColourId, 0x4c000000 },
        { juce::Toolbar::buttonMouseOverBackgroundColourId, 0x4c0000ff },
        { juce::Toolbar::buttonMouseDownBackgroundColourId, 0x800000ff },
        { juce::Toolbar::labelTextColourId, 0xff000000 },
        { juce::Toolbar::editingModeOutlineColourId, 0xffff0000 },
        { juce::DrawableButton::textColourId, 0xff000000 },
        { juce::DrawableButton::textColourOnId, 0xff000000 },
        { juce::DrawableButton::backgroundColourId, 0x00000000 },
        { juce::DrawableButton::backgroundOnColourId, 0xaabbbbff },
        { juce::HyperlinkButton::textColourId, 0xcc1111ee },
        { juce::GroupComponent::outlineColourId, 0x66000000 },
        { juce::GroupComponent::textColourId, 0xff000000 },
        { juce::BubbleComponent::backgroundColourId, 0xeeeeeebb },
        { juce::BubbleComponent::outlineColourId, 0x77000000 },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xffaaaaaa },
        { juce::DirectoryContentsDisplayComponent::textColourId, 0xff000000 },
        { juce::Label::textWhenEditingColourId, 0xff000000 },
        { juce::LassoComponent<int>::lassoFillColourId, 0x66dddddd },
        { juce::LassoComponent<int>::lassoOutlineColourId, 0x99111111 },
        { 0x1005000, 0xffffffff },
        { 0x1005001, 0xff000000 },
        { 0x1005002, 0x66000000 },
        { 0x1005003, 0x80ffff00 },
        { 0x1005004, 0xffb6b600 },
        { 0x1005005, 0xff000000 },
        { 0x1005006, 0xffd3d3d3 },
        { 0x1005007, 0xff000000 },
        { 0x1004500, 0xffffffff },
        { 0x1004502, 0xffaaaaaa },
        { 0x1004503, 0xff000000 },
        { 0x1004504, 0x44999999 },
        { 0x1004505, 0x44000000 },
        { 0x1007000, 0xffe5e5e5 },
        { 0x1007001, 0xffffffff },
        { 0x100ad00, 0x00000000 },
        { 0x100ad01, 0xff000000 },
        { juce::FileSearchPathListComponent::backgroundColourId, 0xffffffff },
        { juce::FileChooserDialogBox::titleTextColourId, 0xff000000 },
    };

    // Freshly built and const, so the colours compared are those its constructor leaves in place.
    const LookAndFeelCustom lf;

    // The id is printed in hexadecimal, as JUCE's headers write it, so a failing row can be found
    // by its number.
    for (const auto& entry : table)
        EXPECT_EQ (lf.findColour (entry.id).getARGB(), entry.argb) << std::hex << entry.id;
}

TEST (LookAndFeelCustomTest, ProductColoursReachTheControls)
{
    LookAndFeelCustom lf;
    struct Case
    {
        int id;
        juce::uint32 argb;
    };

    // The colours the product's controls show.
    const Case cases[] = {
        { juce::Label::textColourId, 0xffffffff },
        { juce::ComboBox::textColourId, 0xffffffff },
        { juce::ToggleButton::textColourId, 0xffffffff },
        { juce::PopupMenu::backgroundColourId, 0xff151515 },
        { juce::PopupMenu::textColourId, 0xffffffff },
        { juce::PopupMenu::headerTextColourId, 0x66ffffff },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff323232 },
        { juce::Slider::backgroundColourId, 0x00000000 },
        { juce::Slider::textBoxTextColourId, 0xff000000 },
        { juce::Slider::textBoxBackgroundColourId, 0xffffffff },
        { juce::Slider::textBoxOutlineColourId, 0xb2808080 },
        { juce::Label::textWhenEditingColourId, 0xff000000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << std::hex << c.id;

    // A bar slider fills itself with its background colour (the product's is transparent) and
    // draws no track or thumb; a plain linear slider gets JUCE's.
    juce::Slider bar (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    // Ties the bar to the product's look, so that colours not set on the slider itself are looked
    // up in the product's table.
    LookScope scope (bar, lf);
    bar.setBounds (0, 0, 30, 80);
    // Paints anew on each call with the bar's present style and colours, so the changes made
    // between the calls below take effect. The position 40 is halfway between the limits 0 and 80.
    const auto paintBar = [&]
    {
        return RecordingGraphicsContext::record (
            [&] (juce::Graphics& g)
            { lf.drawLinearSlider (g, 0, 0, 30, 80, 40.0f, 0.0f, 80.0f, bar.getSliderStyle(), bar); });
    };
    // A transparent background must leave no fill in the recording, not even an invisible one.
    EXPECT_TRUE (fillsOf (paintBar()).empty());

    // A colour set on the slider goes before the look's, so the same bar now has something to
    // paint.
    bar.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff202020));
    const auto filled = fillsOf (paintBar());
    // One fill and no more: a second would be a track or a thumb, which a bar must not have. It
    // also guards front() below.
    ASSERT_EQ (filled.size(), 1u);
    EXPECT_EQ (filled.front().colour(), juce::Colour (0xff202020));

    // Style is the one thing changed here, so the further fills come from the choice between bar
    // and plain slider. The exact number is left open because JUCE draws this one.
    bar.setSliderStyle (juce::Slider::LinearVertical);
    EXPECT_GT (fillsOf (paintBar()).size(), 1u);
}

TEST (LookAndFeelCustomTest, EveryProductLookUsesTheRegularFaceAndCastsNoShadow)
{
    // Held through the common base class, so the calls below go through virtual methods as JUCE's
    // own calls do.
    std::vector<std::unique_ptr<kestrune::ScalableLookAndFeel>> looks;
    looks.push_back (std::make_unique<LookAndFeelCustom>());
    looks.push_back (std::make_unique<LookAndFeelNakedButton>());
    looks.push_back (std::make_unique<LookAndFeelSmallSlider>());
    looks.push_back (std::make_unique<LookAndFeelCustom2>());
    looks.push_back (std::make_unique<LookAndFeelCustom3>());
    // The comparison below is by typeface object, not by name: a look that loaded its own copy of
    // the face would fail.
    const auto regular = getSharedTypefaces().regular;
    juce::Component window;

    for (auto& lf : looks)
    {
        // A new look starts unscaled; whoever uses it has to set the scale.
        EXPECT_FLOAT_EQ (lf->scale, 1.0f);

        // Three requests that would normally give different faces: a bold style, another family
        // and the product's own semi-bold. Each must end at the regular face, so asking for bold
        // through these looks does not change the lettering.
        for (const auto& font : { juce::Font (12.0f, juce::Font::bold), juce::Font ("Arial", 12.0f, juce::Font::plain),
                                  getSemiBoldFont (14.0f) })
            EXPECT_EQ (lf->getTypefaceForFont (font), regular);

        // A null shadower is how a look tells JUCE to give the window no drop shadow.
        EXPECT_EQ (lf->createDropShadowerForComponent (window), nullptr);
        EXPECT_EQ (lf->findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff151515)) << "one table";
    }
}

TEST (LookAndFeelCustomTest, ButtonBackgroundIsASoftRoundedRectangleOutlinedMoreUnderTheMouse)
{
    LookAndFeelCustom lf;
    juce::TextButton button;
    button.setBounds (0, 0, 80, 30);

    for (const auto over : { false, true })
    {
        // The stroke is recorded as a filled path, which is why the outline shows up among the
        // fills and its bounds include the line width.
        const auto fills = fillsOf (RecordingGraphicsContext::record (
            [&] (juce::Graphics& g) { lf.drawButtonBackground (g, button, juce::Colours::red, over, false); }));
        ASSERT_EQ (fills.size(), 2u) << "the body, then its outline";

        // Corner min(32, 12): the body is the rounded rectangle (2, 2, 76, 26).
        const auto body = fills[0].path.getBounds();
        // The body is inset by 2 px on each side: 80 - 4 = 76 and 30 - 4 = 26. That leaves room
        // for the outline's outer half.
        EXPECT_EQ (body, juce::Rectangle<float> (2.0f, 2.0f, 76.0f, 26.0f));
        // Under the mouse the outline rises from 40 % (0x66) to 60 % (0x99) alpha.
        EXPECT_EQ (fills[1].colour().getAlpha(), over ? 0x99 : 0x66);

        // Stroked 2 px under the mouse, 1.4 px otherwise: half of it lies outside the body.
        const auto outline = fills[1].path.getBounds();
        // The outline's left edge is at 2 - 1 = 1 px under the mouse and at 2 - 0.7 = 1.3 px
        // otherwise, so it stays inside the button.
        EXPECT_NEAR (body.getX() - outline.getX(), over ? 1.0f : 0.7f, 0.01f);
    }
}
} // namespace kestrune
