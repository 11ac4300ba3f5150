/*
 * Checks the product editor's stored scale, layout, captions, selectors, parameter bindings and
 * painted background against fixed numbers. A test opens an editor through the fixture, often with
 * a given stored scale, then reads the component tree directly or paints into an image and reads
 * pixels. Many tests switch the scale on the open editor with setUIScale(), so a layout must come
 * out right after a change and not just on opening. Lengths at scale s are expected as floor(v x s
 * + 0.5), with the toolbar's height added to y for the content area. The last test also saves
 * pictures of the whole editor.
 */
#include "ProductEditorFixture.h"

#include "KestruneArt.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"
#include "framework/params/SharedSettings.h"
#include "support/GeneratedLocale.h"
#include "support/PaintBench.h"

#include <cmath>

namespace kestrune::test
{
namespace
{
using Editor = KestruneTemplateAudioProcessorEditor;

constexpr float scales[] = { 1.0f, 1.25f, 1.5f };

/** The parameter index the editor bound to the control (the host asks for it only while the
    editor shows, which it never does here), or -1. */
int boundIndex (const Editor& e, const juce::Component& control)
{
    // Controls are matched by address, so the caller passes a member of this same editor, not an
    // equal looking control of another one.
    for (const auto& [c, index] : e.controlBindings)
        if (c == &control)
            return index;
    return -1;
}

/** A design rectangle of the 715 x 195 content area (y from the toolbar's bottom) at scale s. */
juce::Rectangle<int> designAt (float s, int toolbar, int x, int y, int w, int h)
{
    // Halves round up, and position and size are rounded separately: at 1.25 a width of 70 is 87.5
    // and becomes 88. The right edge is therefore x plus the rounded width, which can differ by a
    // pixel from the rounded edge. The toolbar is already in real pixels and is added unscaled.
    const auto r = [s] (int v) { return (int) std::floor ((float) v * s + 0.5f); };
    return { r (x), r (y) + toolbar, r (w), r (h) };
}

} // namespace

//==============================================================================
TEST_F (ProductEditorTest, WindowAndToolbarFollowTheStoredScale)
{
    // One stored text, the window it must lead to, and the text that the settings must hold once
    // the editor is open.
    struct Case
    {
        const char* stored;
        float scale;
        int width, height, toolbar;
        const char* storedAfter;
    };

    // The content is 715 x 195 below a toolbar of 28. At 1.5 the width 1072.5 rounds up to 1073,
    // and 292.5 to 293, which with a toolbar of 42 gives 335. A text that is no supported scale,
    // such as 1.2 or junk, opens at 1 and is replaced by 1.00 in the settings.
    for (const auto& c : { Case{ "1.00", 1.0f, 715, 223, 28, "1.00" }, Case{ "1.25", 1.25f, 894, 279, 35, "1.25" },
                           Case{ "1.50", 1.5f, 1073, 335, 42, "1.50" }, Case{ "1.2", 1.0f, 715, 223, 28, "1.00" },
                           Case{ "junk", 1.0f, 715, 223, 28, "1.00" } })
    {
        SCOPED_TRACE (c.stored);
        auto& e = openEditor (c.stored);
        EXPECT_EQ (e.getUIScale(), c.scale);
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (e.getToolbarHeight(), c.toolbar);
        EXPECT_EQ (storedScale(), c.storedAfter);
    }
}

TEST_F (ProductEditorTest, AWantedScaleOfOnePointThreeIsOneAndTheSettingIsWrittenOnlyWhenItChanges)
{
    auto& e = openEditor ("1.25");
    ASSERT_EQ (e.getWidth(), 894);

    // 1.3 lies closest to 1.25, yet the result is 1: an unsupported scale falls back and is not
    // rounded to a neighbour. The editor starts at 1.25 so that this shows as a change.
    e.setUIScale (1.3f);
    EXPECT_EQ (e.getUIScale(), 1.0f);
    EXPECT_EQ (e.getToolbarHeight(), 28);
    EXPECT_EQ (e.getWidth(), 715);
    EXPECT_EQ (e.getHeight(), 223);
    EXPECT_EQ (storedScale(), "1.00");

    // The same scale again: the text is the same, so the file is not written.
    const int changes = SharedSettings::getChangeCount();
    // 1.3 ends up as 1.00 again, so both calls ask for the text that is already stored, and the
    // change count has to stand still.
    e.setUIScale (1.3f);
    e.setUIScale (1.0f);
    EXPECT_EQ (SharedSettings::getChangeCount(), changes);

    e.setUIScale (1.5f);
    EXPECT_NE (SharedSettings::getChangeCount(), changes);
    EXPECT_EQ (storedScale(), "1.50");
}

TEST_F (ProductEditorTest, TheScaleIsStoredAndReadTheSameInEveryLocale)
{
    // glibc's ps_AF writes U+066B as the decimal separator ("1\u066b25"), as the host's own
    // LC_NUMERIC may have it.
    const ScopedGeneratedLocale numbers (LC_NUMERIC, "ps_AF");

    if (!numbers.found)
        GTEST_SKIP() << "localedef could not make ps_AF here";

    // Makes sure the locale really changes the decimal separator in formatted text. If it did not,
    // the checks below would pass without testing anything.
    ASSERT_NE (juce::String::formatted ("%.*f", 2, 1.25), "1.25");

    auto& e = openEditor ("1.00");
    e.setUIScale (1.25f);
    EXPECT_EQ (storedScale(), "1.25");
    // Opened without a scale, the editor has to read back the text that setUIScale() stored a
    // moment ago.
    EXPECT_EQ (openEditor().getUIScale(), 1.25f);

    // What earlier builds wrote in such locales reads as they meant it.
    for (const auto& stored : { juce::String ("1,25"), juce::String::fromUTF8 ("1\xd9\xab"
                                                                               "25") })
    {
        // The second text is written as two literals because a hex escape takes in every hex digit
        // that follows, so the digits 25 would become part of it.
        SCOPED_TRACE (stored);
        // The editor from the previous step is closed before the setting changes, so the new text
        // is read by a fresh one.
        closeEditor();
        makeProcessor().stateController.setSharedSetting ("ui_scale", "scale", stored);
        EXPECT_EQ (openEditor().getUIScale(), 1.25f);
    }
}

TEST_F (ProductEditorTest, EveryControlSitsWhereTheLayoutTableSaysAtEachScale)
{
    auto& e = openEditor();
    using namespace ProductControlTable;
    const auto at = [] (float s, int t, const DesignRect& r) { return designAt (s, t, r.x, r.y, r.w, r.h); };

    // Rows placed elsewhere are skipped in the loop below. Counting the content rows first means
    // that a table that lost rows, or a changed placement, fails here and does not just shrink the
    // test. A control added to the content area changes the 33.
    int contentRows = 0;
    for (const auto& row : rows())
        contentRows += row.placement == Placement::content ? 1 : 0;
    ASSERT_EQ (contentRows, 33);

    // The trim button takes the output gain slider's place.
    const auto* outGain = find (&Editor::outGainSlider);
    ASSERT_NE (outGain, nullptr);

    for (const float s : scales)
    {
        SCOPED_TRACE (s);
        // The same editor is laid out anew for each scale, so nothing may depend on the bounds of
        // the scale before.
        e.setUIScale (s);
        const int t = e.getToolbarHeight();

        for (const auto& row : rows())
        {
            if (row.placement != Placement::content)
                continue;

            auto& c = control (e, row);
            // Gives the row's index in the table for the failure message. The subtraction is valid
            // because rows() hands out the same array on each call.
            SCOPED_TRACE (&row - rows().data());
            EXPECT_EQ (c.getBounds(), at (s, t, row.design));
        }
        EXPECT_EQ (e.trimButton.getBounds(), at (s, t, outGain->design));

        // The toolbar strip, right to left from the help button, without the toolbar offset.
        const auto r = [s] (float v) { return (int) std::floor (v * s + 0.5f); };
        // The help button's position is taken as found, and the others are measured leftwards from
        // it. At 1.25 the steps 64, 68 and 56 become 80, 85 and 70, so the bypass button starts 80
        // px left of the help button, the mode selector 165 and the quality selector 235. Each
        // step is rounded before the sum.
        const int help = e.helpButton.getX();
        EXPECT_EQ (e.bypassButton.getBounds(), juce::Rectangle<int> (help - r (64), r (4), r (55), r (23)));
        EXPECT_EQ (e.modeCombo.getBounds(), juce::Rectangle<int> (help - r (64) - r (68), r (3), r (55), r (22)));
        EXPECT_EQ (e.qualityCombo.getBounds(),
                   juce::Rectangle<int> (help - r (64) - r (68) - r (56), r (3), r (55), r (22)));
    }
}

TEST_F (ProductEditorTest, KnobsAndButtonsAtTheScalesTheirRoundingNeeds)
{
    auto& e = openEditor ("1.25");
    // Follows from the design rectangle 192, 35, 70, 90: x is 240, y is 43.75 rounded to 44 plus
    // the toolbar's 35, the width 87.5 becomes 88 and the height 112.5 becomes 113.
    EXPECT_EQ (e.lowGainKnob.getBounds(), juce::Rectangle<int> (240, 79, 88, 113));
    EXPECT_EQ (e.lowGainKnob.getTextBoxWidth(), 70);
    EXPECT_EQ (e.lowGainKnob.getTextBoxHeight(), 26);
    EXPECT_EQ (e.lowGainKnob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (e.lowGainKnob.isTextBoxEditable());

    e.setUIScale (1.5f);
    // 55 x 1.5 = 82.5 and 23 x 1.5 = 34.5 both round up, to 83 and 35. Truncating would lose a
    // pixel in each direction.
    EXPECT_EQ (e.bypassButton.getWidth(), 83);
    EXPECT_EQ (e.bypassButton.getHeight(), 35);
    EXPECT_EQ (e.bypassButton.getX(), e.helpButton.getX() - 96);
    EXPECT_EQ (e.bypassButton.getY(), 6);

    struct Box
    {
        // A pointer to member, joined with the open editor by e.*(b.slider) in the loop.
        BetterSlider Editor::*slider;
        juce::Slider::TextEntryBoxPosition position;
        int width100, width150;
    };
    for (const auto& b : { Box{ &Editor::hpFreqKnob, juce::Slider::TextBoxBelow, 50, 75 },
                           Box{ &Editor::highFreqKnob, juce::Slider::TextBoxBelow, 56, 84 },
                           Box{ &Editor::outDriveSlider, juce::Slider::TextBoxAbove, 56, 84 },
                           Box{ &Editor::outGainSlider, juce::Slider::TextBoxBelow, 56, 84 } })
    {
        auto& slider = e.*(b.slider);
        SCOPED_TRACE (slider.getName());
        EXPECT_EQ (slider.getTextBoxPosition(), b.position);
        EXPECT_EQ (slider.getTextBoxWidth(), b.width150);
        EXPECT_EQ (slider.getTextBoxHeight(), 32); // floor(21 x 1.5 + 0.5)
        // Goes down to 1 and back up to 1.5, because the next case begins with the values for 1.5.
        // It also shows that the text boxes are resized in both directions.
        e.setUIScale (1.0f);
        EXPECT_EQ (slider.getTextBoxWidth(), b.width100);
        EXPECT_EQ (slider.getTextBoxHeight(), 21);
        e.setUIScale (1.5f);
    }
}

TEST_F (ProductEditorTest, TenCaptionsInChildOrderAboveTheirControls)
{
    auto& e = openEditor();
    const juce::Component* captioned[] = { &e.hpFreqKnob,    &e.lowGainKnob,  &e.lowFreqKnob,  &e.midGainKnob,
                                           &e.midFreqKnob,   &e.highGainKnob, &e.highFreqKnob, &e.outDriveSlider,
                                           &e.outGainSlider, &e.outStageCombo };
    const char* texts[] = { "HP FREQ", "GAIN", "FREQ",      "GAIN",     "FREQ",
                            "GAIN",    "FREQ", "CALIBRATE", "OUT GAIN", "OUT STAGE" };

    // An ASSERT, as the loop below indexes the captions up to 9.
    ASSERT_EQ (e.controlLabels.size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        auto* caption = e.controlLabels[i];
        SCOPED_TRACE (texts[i]);
        EXPECT_EQ (caption->control, captioned[i]);
        EXPECT_EQ (caption->getText(), texts[i]);
        EXPECT_EQ (caption->getParentComponent(), &e);
        // Both start as true so that the call has to clear them. A caption reaches 10 px past its
        // control on each side, and one that took clicks could keep them from what lies beneath.
        bool self = true, children = true;
        caption->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
        EXPECT_EQ (caption->findColour (juce::Label::textColourId), juce::Colour (242, 242, 242));
        EXPECT_EQ (caption->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (&caption->getLookAndFeel(), &e.nakedButtonLookAndFeel);

        // At scale 1: 20 high, its bottom 1 px above the control, 10 px over each side.
        const auto c = captioned[i]->getBounds();
        EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (c.getX() - 10, c.getY() - 21, c.getWidth() + 20, 20));
    }

    // The captions lie above every control.
    EXPECT_EQ (e.getIndexOfChildComponent (e.controlLabels[0]), e.getIndexOfChildComponent (&e.highOnButton) + 1);

    // Expected fonts and caption geometry for one scale, in real pixels.
    struct Case
    {
        float scale;
        float captionFont, bandFont;
        int captionHeight, captionRise, overhang;
    };
    // The two fonts do not round alike: 13 x 1.5 = 19.5 gives 19, while 18 x 1.25 = 22.5 gives 23.
    // The rise and the overhang round halves up, 31.5 to 32 and 12.5 to 13, so at 1.5 the gap
    // between caption and control is 32 - 30 = 2 px.
    for (const auto& c : { Case{ 1.0f, 13.0f, 18.0f, 20, 21, 10 }, Case{ 1.25f, 16.0f, 23.0f, 25, 26, 13 },
                           Case{ 1.5f, 19.0f, 27.0f, 30, 32, 15 } })
    {
        SCOPED_TRACE (c.scale);
        e.setUIScale (c.scale);
        for (auto* caption : e.controlLabels)
        {
            EXPECT_EQ (caption->getFont().getHeight(), c.captionFont);
            const auto b = caption->control->getBounds();
            EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (b.getX() - c.overhang, b.getY() - c.captionRise,
                                                                   b.getWidth() + 2 * c.overhang, c.captionHeight));
        }
        for (auto* label : { &e.lowBandLabel, &e.midBandLabel, &e.highBandLabel })
            EXPECT_EQ (label->getFont().getHeight(), c.bandFont);
    }
}

TEST_F (ProductEditorTest, ModelItemsShowCustomNamesAndMarkExpressions)
{
    struct Case
    {
        const char* name;
        const char* expression;
        const char* item;
    };

    // An empty custom name keeps the built-in one, and a non-empty expression adds a star to
    // whichever name is shown. The four cases cover each combination.
    for (const auto& c : { Case{ "", "", "British" }, Case{ "Vintage", "", "Vintage" }, Case{ "", "g", "British*" },
                           Case{ "Vintage", "g", "Vintage*" } })
    {
        SCOPED_TRACE (juce::String (c.name) + "/" + c.expression);
        auto& manager = makeProcessor().stateController.getManager();
        // The properties are set before the editor opens, so the items must be right from the
        // start, with no later refresh. Just model 1 is changed, and models 0 and 3 must keep
        // their names.
        manager.setProperty ("CUSTOM_MODEL_British_NAME", c.name);
        manager.setProperty ("CUSTOM_MODEL_British_EXPRESSION", c.expression);

        auto& e = openEditor();
        ASSERT_EQ (e.eqModelCombo.getNumItems(), 4);
        EXPECT_EQ (e.eqModelCombo.getItemText (0), "American");
        EXPECT_EQ (e.eqModelCombo.getItemText (1), c.item);
        EXPECT_EQ (e.eqModelCombo.getItemText (3), "Soviet");
        EXPECT_EQ (Editor::modelItemText (manager, 1), c.item);
    }
}

TEST_F (ProductEditorTest, SelectorsHoldTheirParametersTextsWithIdsValuePlusOne)
{
    auto& e = openEditor();
    struct Case
    {
        juce::ComboBox* combo;
        juce::StringArray texts;
        int parameter;
    };
    // Item ids are the parameter value plus one because a JUCE ComboBox uses id 0 for no
    // selection, so value 0 could not be selected under its own number.
    for (const auto& c : { Case{ &e.eqModelCombo, { "American", "British", "German", "Soviet" }, 8 },
                           Case{ &e.outStageCombo, { "Linear", "Silky", "Mellow", "Deep", "Funky" }, 11 },
                           Case{ &e.modeCombo, { "Mono", "Stereo", "Sum", "Diff", "Left", "Right" }, 15 },
                           Case{ &e.qualityCombo, { "Full", "Eco", "Live" }, 20 } })
    {
        SCOPED_TRACE (c.texts[0]);
        ASSERT_EQ (c.combo->getNumItems(), c.texts.size());
        for (int i = 0; i < c.texts.size(); ++i)
        {
            EXPECT_EQ (c.combo->getItemText (i), c.texts[i]);
            EXPECT_EQ (c.combo->getItemId (i), i + 1);
        }
        EXPECT_EQ (boundIndex (e, *c.combo), c.parameter);
        EXPECT_FALSE (c.combo->getWantsKeyboardFocus());
    }
    // The output stage's name is also the text of its caption, while the model selector has
    // neither a name nor a caption.
    EXPECT_EQ (e.eqModelCombo.getName(), "");
    EXPECT_EQ (e.outStageCombo.getName(), "OUT STAGE");
    EXPECT_EQ (&e.modeCombo.getLookAndFeel(), &e.toolbarLookAndFeel);
    EXPECT_EQ (&e.eqModelCombo.getLookAndFeel(), &e.customLookAndFeel);
}

TEST_F (ProductEditorTest, ControlsAreBoundStyledAndStackedAsBuilt)
{
    auto& e = openEditor();

    struct Binding
    {
        juce::Component* control;
        int parameter;
    };
    // An index of -1 means the control has no binding of its own. The bell button carries
    // parameter 2 for the low band's shape, so the shelf button beside it, the arrow buttons and
    // the LEDs are expected unbound.
    for (const auto& b :
         { Binding{ &e.hpFreqKnob, 10 },      Binding{ &e.lowGainKnob, 0 },     Binding{ &e.lowFreqKnob, 1 },
           Binding{ &e.midGainKnob, 3 },      Binding{ &e.midFreqKnob, 4 },     Binding{ &e.highGainKnob, 5 },
           Binding{ &e.highFreqKnob, 6 },     Binding{ &e.outDriveSlider, 12 }, Binding{ &e.outGainSlider, 13 },
           Binding{ &e.lowBellButton, 2 },    Binding{ &e.highBellButton, 7 },  Binding{ &e.eqSatButton, 9 },
           Binding{ &e.bypassButton, 14 },    Binding{ &e.autoGainButton, 19 }, Binding{ &e.lowOnButton, 16 },
           Binding{ &e.midOnButton, 17 },     Binding{ &e.highOnButton, 18 },   Binding{ &e.lowShelfButton, -1 },
           Binding{ &e.modelNextButton, -1 }, Binding{ &e.lowShelfLed, -1 } })
        EXPECT_EQ (boundIndex (e, *b.control), b.parameter) << b.control->getName();

    // Knob rulers: 36 intervals for the high pass, 42 for the bands; the gains mark their centre.
    EXPECT_EQ (e.hpFreqKnob.ruler.tickIntervals, 36);
    EXPECT_EQ (e.hpFreqKnob.ruler.getParentComponent(), &e.hpFreqKnob);
    EXPECT_EQ (e.lowFreqKnob.ruler.tickIntervals, 42);
    EXPECT_LT (e.lowFreqKnob.ruler.markValue, 0.0f);
    EXPECT_FLOAT_EQ (e.midGainKnob.ruler.markValue, 0.5f);
    EXPECT_EQ (e.outGainSlider.getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (e.lowGainKnob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (&e.hpFreqKnob.getLookAndFeel(), &e.smallSliderLookAndFeel);
    // The seven knobs plus the drive and output gain sliders.
    EXPECT_EQ (e.registeredSliders.size(), 9);

    EXPECT_TRUE (e.bypassButton.getClickingTogglesState());
    EXPECT_FALSE (e.modelNextButton.getClickingTogglesState());
    EXPECT_EQ (e.overloadLed.colourRow, 1);
    EXPECT_EQ (e.lowBellLed.colourRow, 0);

    // The trim button waits outside the editor; the LEDs lie under every other product control.
    EXPECT_EQ (e.trimButton.getParentComponent(), nullptr);
    EXPECT_EQ (e.trimButton.getButtonText(), "no audio");
    // JUCE paints children in index order, so a lower index lies further back. The three checks
    // follow the stack from LEDs to band labels, then knobs and selectors, then buttons.
    EXPECT_LT (e.getIndexOfChildComponent (&e.autoGainLed), e.getIndexOfChildComponent (&e.lowBandLabel));
    EXPECT_LT (e.getIndexOfChildComponent (&e.highBandLabel), e.getIndexOfChildComponent (&e.hpFreqKnob));
    EXPECT_LT (e.getIndexOfChildComponent (&e.qualityCombo), e.getIndexOfChildComponent (&e.lowBellButton));
}

//==============================================================================
namespace
{
/** The panel centre of the content area at scale 1, clear of every control. */
constexpr int probeX = 357, probeY = 96;

// Calls paint() directly, which draws the editor's own background without its child components,
// then reads one pixel. At 1.25 the point is 446 across and 120 + 35 = 155 down.
juce::Colour probe (Editor& e)
{
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (image);
    e.paint (g);
    const float s = e.getUIScale();
    return image.getPixelAt ((int) std::floor (probeX * s + 0.5f),
                             (int) std::floor (probeY * s + 0.5f) + e.getToolbarHeight());
}

// Straight-line distance in RGB from 0 to about 442, with alpha ignored. The channels are
// subtracted as floats, so a negative difference does not wrap.
float distance (juce::Colour a, juce::Colour b)
{
    const float dr = (float) a.getRed() - b.getRed(), dg = (float) a.getGreen() - b.getGreen(),
                db = (float) a.getBlue() - b.getBlue();
    return std::sqrt (dr * dr + dg * dg + db * db);
}
} // namespace

TEST_F (ProductEditorTest, TheBackgroundIsTheModelsImageUnderTheToolbar)
{
    auto& e = openEditor ("1.25");

    // Painted with the model the editor opens with, to be compared at the end with the picture
    // after the switch.
    juce::Image painted (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        // The block ends the Graphics before any pixel is read, so its drawing is complete by
        // then.
        juce::Graphics g (painted);
        e.paint (g);
    }
    const auto german =
        EmbeddedImageStore::get (KestruneArt::backgroundGerman125_png, KestruneArt::backgroundGerman125_pngSize);
    ASSERT_EQ (german.getWidth(), 894);
    ASSERT_EQ (german.getHeight(), 244);

    // Parameter 8 is the EQ model and value 2 is German. The fixture call takes a normalised
    // value, hence the conversion.
    setNormalised (8, param (8).valueToNormalised (2.0));
    juce::Image german125 (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (german125);
        e.paint (g);
    }
    // Black above the image, the image pixel for pixel from 35 px down.
    EXPECT_EQ (german125.getPixelAt (10, 34), juce::Colours::black);
    // The points include the first and the last pixel of the 894 x 244 image, so a shifted or
    // rescaled picture fails. Equality is exact because the image made for this scale is drawn
    // unscaled.
    for (const auto& [x, y] : { std::pair (0, 0), std::pair (446, 122), std::pair (893, 243), std::pair (100, 5) })
        EXPECT_EQ (german125.getPixelAt (x, y + 35), german.getPixelAt (x, y)) << x << "," << y;
    // The same spot as image pixel 446, 122, moved down by the toolbar's 35. It has to differ from
    // the first picture, or the model change would not have reached paint().
    EXPECT_NE (painted.getPixelAt (446, 157), german125.getPixelAt (446, 157));
}

TEST_F (ProductEditorTest, PanelCentreProbesTellTheFourModelsApart)
{
    // The panel colours near the middle, as the artwork draws them.
    const juce::Colour expected[] = { { 91, 43, 103 }, { 127, 62, 21 }, { 35, 65, 111 }, { 112, 33, 33 } };
    auto& e = openEditor();

    for (const float s : scales)
    {
        e.setUIScale (s);
        for (int model = 0; model < 4; ++model)
        {
            SCOPED_TRACE (juce::String (s) + " model " + juce::String (model));
            // The test runs no frameUpdate() between this change and the painting in probe().
            setNormalised (8, param (8).valueToNormalised (model));
            const auto c = probe (e);
            for (int other = 0; other < 4; ++other)
            {
                if (other != model)
                {
                    // The nearest colour decides, because the limit of 40 below is not enough
                    // alone: British and Soviet are just about 35 apart, so a colour could be
                    // within 40 of both.
                    EXPECT_LT (distance (c, expected[model]), distance (c, expected[other]));
                }
            }
            // Catches a colour that is nearest to the right model but still far from it, such as a
            // blank panel.
            EXPECT_LT (distance (c, expected[model]), 40.0f) << c.toDisplayString (false);
        }
    }
}

TEST_F (ProductEditorTest, SnapshotsOfTheWholeEditorForEveryModelAndScale)
{
    const char* names[] = { "American", "British", "German", "Soviet" };
    auto& e = openEditor();
    // Past the curtain of the first frames.
    for (int i = 0; i < 4; ++i)
        e.frameUpdate();

    for (const float s : scales)
    {
        e.setUIScale (s);
        for (int model = 0; model < 4; ++model)
        {
            setNormalised (8, param (8).valueToNormalised (model));
            // Lets the controls take up the new model before the picture is made, since the
            // snapshot includes them as well as the background.
            e.frameUpdate();
            const auto image = PaintBench::snapshot (e);
            EXPECT_EQ (image.getWidth(), e.getWidth());
            PaintBench::saveSnapshot (image, "product_editor", juce::String ("editor_") + names[model], s);
            // Compares the full picture, children included, with the background painted alone.
            // Channels are whole numbers, so a distance below 1 means equal colours: nothing, such
            // as the curtain or a control, covers the probe point.
            EXPECT_LT (distance (image.getPixelAt ((int) std::floor (probeX * s + 0.5f),
                                                   (int) std::floor (probeY * s + 0.5f) + e.getToolbarHeight()),
                                 probe (e)),
                       1.0f);
        }
    }
}
} // namespace kestrune::test
