/*
 * Paints the product's looks into images and saves one file per UI scale for viewing by eye. The
 * first test fills a Sheet, which owns its controls and the looks they use, from design
 * coordinates that it scales itself, and then takes a snapshot of it. The second calls the band
 * knob's drawing function directly through an enlarging transform. Controls must be added before
 * their captions, because a caption is placed from the bounds its control already has.
 */
#include "product/editor/GlowingComboBox.h"
#include "product/editor/LookAndFeelCustom3.h"
#include "product/editor/LookAndFeelNakedButton.h"
#include "product/editor/LookAndFeelSmallSlider.h"

#include "ProductLookTestSupport.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/PaintBench.h"

#include <gtest/gtest.h>

#include <memory>

// The product's looks at the three UI scales, written to the build's snapshot folder for a person
// to review: knobs at three values, the bar slider, the selectors at three glow levels, captions,
// a band label, the trim button, a toggle and a popup menu. The checks here are coarse; the
// geometry is tested painter by painter elsewhere.

namespace kestrune
{
using namespace kestrune::test;
using productlook::scaled;

namespace
{
// One set of the four looks at a common scale, which must be set before anything is drawn with
// them.
struct Looks
{
    explicit Looks (float s)
    {
        // The casts give the list a single pointer type; the looks are of different classes, so it
        // could not be deduced otherwise.
        for (kestrune::ScalableLookAndFeel* lf :
             { (kestrune::ScalableLookAndFeel*) &custom, (kestrune::ScalableLookAndFeel*) &small,
               (kestrune::ScalableLookAndFeel*) &naked, (kestrune::ScalableLookAndFeel*) &custom3 })
            lf->scale = s;
    }

    LookAndFeelCustom custom;
    LookAndFeelSmallSlider small;
    LookAndFeelNakedButton naked;
    LookAndFeelCustom3 custom3;
};

// The component that is painted. It keeps its controls alive for the snapshot and hands out
// references to them, which stay valid until the sheet is destroyed.
struct Sheet final : juce::Component
{
    explicit Sheet (float scale) : s (scale), looks (scale) {}

    ~Sheet() override
    {
        // Components hold their look without owning it, so they let go of it before any member is
        // destroyed.
        for (auto& c : controls)
            c->setLookAndFeel (nullptr);
    }

    template <typename C>
    C& add (std::unique_ptr<C> c, juce::LookAndFeel& lf, int x, int y, int w, int h)
    {
        // Taken before the pointer is moved into the list. Growth of that list moves the pointers,
        // not the controls, so the reference stays good.
        auto& ref = *c;
        c->setLookAndFeel (&lf);
        // Position and size are rounded separately: at 1.25 a design width of 50 is 62.5 and
        // becomes 63.
        c->setBounds (scaled (x, s), scaled (y, s), scaled (w, s), scaled (h, s));
        addAndMakeVisible (*c);
        controls.push_back (std::move (c));
        return ref;
    }

    juce::Slider& knob (juce::LookAndFeel& lf, int x, int y, int w, int h, int textBoxWidth, double value)
    {
        auto& k = add (std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow),
                       lf, x, y, w, h);
        // The range comes before the value, since a slider limits a value to the range it has at
        // that moment.
        k.setRange (0.0, 1.0);
        k.setValue (value, juce::dontSendNotification);
        k.setTextBoxStyle (juce::Slider::TextBoxBelow, false, scaled (textBoxWidth, s), scaled (21, s));
        return k;
    }

    void caption (const juce::String& text, juce::Component& control)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), text);
        label->setFont (getRegularFont (std::floor (12.5f * s + 0.5f)));
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (0xfff2f2f2));
        auto& ref = *label;
        label->setLookAndFeel (&looks.naked);
        const auto c = control.getBounds();
        // The caption extends past its control on both sides, leaving room for text wider than the
        // control. These lengths are cut off, not rounded as in scaled: at 1.25 the margin is 13,
        // the offset 26 and the height 25, so the caption ends one pixel above the control.
        const auto d = (int) (10.5f * s);
        label->setBounds (c.getX() - d, c.getY() - (int) (21.5f * s), c.getWidth() + 2 * d, (int) (20.5f * s));
        addAndMakeVisible (ref);
        controls.push_back (std::move (label));
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff44505c));

        // A popup menu of the selectors, drawn by the look directly.
        const auto item = scaled (21, s);
        // Five rows plus 5 pixels above and 5 below, matching the offset at which the rows are
        // drawn. The padding does not scale: at 1.0 the height is 5 x 21 + 10 = 115.
        const auto menu = juce::Rectangle<int> (scaled (560, s), scaled (30, s), scaled (140, s), 5 * item + 10);
        // Restores the origin at the end of the scope, so the move to the menu's corner does not
        // outlast the menu.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (menu.getPosition());
        looks.custom.drawPopupMenuBackground (g, menu.getWidth(), menu.getHeight());
        const char* names[] = { "American", "British", "German*", "", "Soviet" };

        for (int i = 0; i < 5; ++i)
        {
            const auto isSeparator = juce::String (names[i]).isEmpty();
            // The rows are all active; the second is drawn highlighted and the third ticked, so
            // one menu shows the different states.
            looks.custom.drawPopupMenuItem (g, { 0, 5 + i * item, menu.getWidth(), item }, isSeparator, true, i == 1,
                                            i == 2, false, names[i], {}, nullptr, nullptr);
        }
    }

    float s;
    // Declared before the controls, so it is destroyed after them.
    Looks looks;
    std::vector<std::unique_ptr<juce::Component>> controls;
};
} // namespace

TEST (ProductLookSnapshotTest, EveryLookAtTheThreeScales)
{
    for (const auto s : productlook::scales)
    {
        Sheet sheet (s);
        sheet.setSize (scaled (720, s), scaled (260, s));

        auto& hp = sheet.knob (sheet.looks.small, 20, 110, 50, 72, 50, 0.2);
        // The three band knobs stand at the minimum, middle and maximum, the positions where
        // errors in the value arc show best.
        auto& lowGain = sheet.knob (sheet.looks.custom, 100, 35, 70, 90, 56, 0.0);
        auto& lowFreq = sheet.knob (sheet.looks.custom, 190, 35, 70, 90, 56, 0.5);
        auto& midGain = sheet.knob (sheet.looks.custom, 280, 35, 70, 90, 56, 1.0);

        auto& drive =
            sheet.add (std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox),
                       sheet.looks.custom, 380, 35, 24, 90);
        drive.setRange (0.0, 1.0);
        drive.setValue (0.4, juce::dontSendNotification);

        // Off, half and full glow, one per selector from top to bottom.
        const float glows[] = { 0.0f, 0.5f, 1.0f };

        for (int i = 0; i < 3; ++i)
        {
            auto& combo = sheet.add (std::make_unique<GlowingComboBox>(), sheet.looks.custom, 430, 40 + i * 40, 84, 21);
            combo.addItem ("Linear", 1);
            combo.addItem ("Mellow", 2);
            combo.setSelectedId (2, juce::dontSendNotification);
            combo.setJustificationType (juce::Justification::centred);
            // Replaces the scaled height with that of the field image. They differ only at 1.5,
            // where 21 rounds to 32 but the image is 31 high.
            combo.setSize (combo.getWidth(), productlook::fieldHeight (s));
            // Set directly, so the glow does not depend on frames having run.
            combo.glowLevel = glows[i];
        }

        // Placed last because each caption reads the bounds of the control it belongs to.
        sheet.caption ("HP FREQ", hp);
        sheet.caption ("GAIN", lowGain);
        sheet.caption ("FREQ", lowFreq);
        sheet.caption ("GAIN", midGain);
        sheet.caption ("CALIBRATE", drive);

        auto& band =
            sheet.add (std::make_unique<juce::Label> (juce::String(), "LOW"), sheet.looks.naked, 100, 170, 80, 30);
        // Rounded down, unlike the caption font: 18 x 1.25 = 22.5 becomes 22.
        band.setFont (getRegularFont (std::floor (18.0f * s)));
        band.setColour (juce::Label::textColourId, juce::Colour (0xfff2f2f2));

        auto& trim = sheet.add (std::make_unique<juce::TextButton> ("-6.0 dB"), sheet.looks.custom3, 200, 180, 55, 21);
        trim.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
        sheet.add (std::make_unique<juce::TextButton> ("no audio"), sheet.looks.custom3, 270, 180, 55, 21)
            .setColour (juce::TextButton::textColourOnId, juce::Colour (0xff40e0d0));
        sheet.add (std::make_unique<juce::TextButton> ("MID"), sheet.looks.naked, 340, 180, 60, 24);

        auto& toggle =
            sheet.add (std::make_unique<juce::ToggleButton> ("Toggle"), sheet.looks.custom, 430, 180, 100, 20);
        toggle.setToggleState (true, juce::dontSendNotification);

        const auto image = PaintBench::snapshot (sheet);
        PaintBench::saveSnapshot (image, "product_lookandfeel", "sheet", s);
        EXPECT_GT (PaintBench::countPaintedPixels (image, image.getBounds()), 0);
    }
}

TEST (ProductLookSnapshotTest, BandKnobThreeTimesEnlarged)
{
    for (const auto s : productlook::scales)
    {
        LookAndFeelCustom lf;
        lf.scale = s;
        // The slider is only passed to the drawing function and never painted itself; it has no
        // text box, so its whole square belongs to the knob.
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.3, juce::dontSendNotification);
        const auto side = scaled (70, s);
        knob.setSize (side, side);

        // The image is three times the knob's side, so the enlarged knob just fills it: at 1.25
        // the side is 88 and the image 264 pixels.
        const auto image = PaintBench::paint (
            3 * side, 3 * side,
            [&] (juce::Graphics& g)
            {
                // Enlarges the drawing commands, not finished pixels, so the knob keeps the
                // geometry of its own scale while edges and small offsets become visible.
                g.addTransform (juce::AffineTransform::scale (3.0f));
                lf.drawRotarySlider (g, 0, 0, side, side, 0.3f, 0.0f, 1.0f, knob);
            },
            juce::Colour (0xff44505c));
        PaintBench::saveSnapshot (image, "product_lookandfeel", "band_knob_x3", s);
        EXPECT_GT (PaintBench::countPaintedPixels (image, image.getBounds()), 0);
    }
}
} // namespace kestrune
