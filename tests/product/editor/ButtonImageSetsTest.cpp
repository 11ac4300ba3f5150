/*
 * Checks which embedded image a button gets for a model and a UI scale, and which of its pixels
 * then accept a click. The expected image is fetched by resource name and compared with the one
 * the button holds. juce::Image equality tests for shared pixel data, not equal colours, so these
 * comparisons need the store to hand out one shared image per resource. The editor tests set a
 * model parameter first and then trigger a reload, while others call loadButtonImages directly to
 * reach a scale or a name that is out of the ordinary.
 */
#include "ProductEditorFixture.h"

#include "framework/embedded/EmbeddedResources.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"
#include "product/ProductParameterIndex.h"
#include "product/editor/ButtonImageSets.h"
#include "support/PaintBench.h"

namespace kestrune::test
{
namespace
{
// Gives a null image for an unknown name. Two null images compare equal, so a comparison proves
// something only where the name is known to exist.
juce::Image resourceImage (const juce::String& name)
{
    int size = 0;
    const char* data = findEmbeddedResource (name.toRawUTF8(), size);
    return data != nullptr ? EmbeddedImageStore::get (data, size) : juce::Image();
}

/** Whether a click at (x, y) reaches the component, as JUCE asks it. */
bool hits (juce::Component& c, int x, int y)
{
    return c.hitTest (x, y);
}
} // namespace

// A name is the base, the up or down state, the scale in percent and an optional skin suffix. Skin
// 3 gives s2, 1 gives s3 and 0 gives s4, while 2 and the out-of-range 7 and -1 add no suffix. A
// scale of 1.2 is named 100, not the nearer 125.
TEST (ButtonImageNames, ScaleAndSkinSuffixes)
{
    struct Case
    {
        const char* base;
        bool down;
        float scale;
        int skin;
        const char* name;
    };
    for (const auto& c :
         { Case{ "bypass", false, 1.25f, 3, "bypass_up_125_s2_png" },
           Case{ "bypass", true, 1.25f, 3, "bypass_down_125_s2_png" },
           Case{ "eqsat", false, 1.0f, 2, "eqsat_up_100_png" }, Case{ "bell", false, 1.2f, 0, "bell_up_100_s4_png" },
           Case{ "on", true, 1.5f, 1, "on_down_150_s3_png" }, Case{ "auto", false, 1.5f, 7, "auto_up_150_png" },
           Case{ "left", false, 1.0f, -1, "left_up_100_png" } })
    {
        EXPECT_EQ (buttonImageName (c.base, c.down, c.scale, c.skin), c.name);
        // A well-formed name is not enough: it must also lead to an image that decodes.
        EXPECT_TRUE (resourceImage (c.name).isValid()) << c.name;
    }
}

// Walks through three model and scale pairs. Model value 3 takes the s2 set, 2 the set without a
// suffix and 1 the s3 set.
TEST_F (ProductEditorTest, ButtonsTakeTheImagesOfTheModelAndScale)
{
    auto& e = openEditor ("1.25");
    setNormalised (8, param (8).valueToNormalised (3.0)); // Soviet
    // This step asks for the reload itself, whereas the two below change the model and rely on
    // setUIScale to bring in the new images.
    updateButtonImageSets (e);
    EXPECT_EQ (e.bypassButton.getNormalImage(), resourceImage ("bypass_up_125_s2_png"));
    // Hovering does not change the look, so the over image is the up image.
    EXPECT_EQ (e.bypassButton.getOverImage(), resourceImage ("bypass_up_125_s2_png"));
    EXPECT_EQ (e.bypassButton.getDownImage(), resourceImage ("bypass_down_125_s2_png"));

    setNormalised (8, param (8).valueToNormalised (2.0)); // German
    e.setUIScale (1.0f);
    EXPECT_EQ (e.eqSatButton.getNormalImage(), resourceImage ("eqsat_up_100_png"));
    EXPECT_EQ (e.eqSatButton.getDownImage(), resourceImage ("eqsat_down_100_png"));

    struct Row
    {
        juce::ImageButton* button;
        const char* base;
    };
    setNormalised (8, param (8).valueToNormalised (1.0)); // British
    e.setUIScale (1.5f);
    // Several buttons share a base, such as both bells and the three band switches, so the table
    // goes by button and not by name. The low shelf, for example, must show
    // lowshelf_up_150_s3_png.
    for (const auto& r :
         { Row{ &e.lowShelfButton, "lowshelf" }, Row{ &e.highShelfButton, "highshelf" },
           Row{ &e.lowBellButton, "bell" }, Row{ &e.highBellButton, "bell" }, Row{ &e.eqSatButton, "eqsat" },
           Row{ &e.modelNextButton, "right" }, Row{ &e.modelPrevButton, "left" }, Row{ &e.outStagePrevButton, "up" },
           Row{ &e.outStageNextButton, "down" }, Row{ &e.bypassButton, "bypass" }, Row{ &e.autoGainButton, "auto" },
           Row{ &e.lowOnButton, "on" }, Row{ &e.midOnButton, "on" }, Row{ &e.highOnButton, "on" } })
    {
        SCOPED_TRACE (r.base);
        EXPECT_EQ (r.button->getNormalImage(), resourceImage (juce::String (r.base) + "_up_150_s3_png"));
        EXPECT_EQ (r.button->getDownImage(), resourceImage (juce::String (r.base) + "_down_150_s3_png"));
    }
}

// The switches are bound to bypass parameters, so a toggled button means that the band is off and
// its symbol dark.
TEST_F (ProductEditorTest, ABandSwitchShowsItsPowerSymbolLitWhileTheBandWorks)
{
    // The lit symbol is bright and tinted with the model's light; the dark one is printed in a
    // neutral grey, and the key's plastic is darker than either.
    const auto litPixels = [] (const juce::Image& image)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto high = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
                const auto low = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
                // Counts a pixel that is mostly opaque, bright and tinted. An opaque (200, 190,
                // 170) passes with a spread of 30, while a grey (200, 200, 190) fails with 10.
                count += c.getAlpha() > 128 && high > 150 && high - low > 24 ? 1 : 0;
            }

        return count;
    };

    auto& e = openEditor();
    const std::pair<int, juce::ImageButton*> switches[] = { { ParamIndex::lowBandBypass, &e.lowOnButton },
                                                            { ParamIndex::midBandBypass, &e.midOnButton },
                                                            { ParamIndex::highBandBypass, &e.highOnButton } };

    for (int model = 0; model < 4; ++model)
        for (const auto scale : { 1.0f, 1.25f, 1.5f })
        {
            setNormalised (ParamIndex::eqModel, param (ParamIndex::eqModel).valueToNormalised (model));
            e.setUIScale (scale);

            for (const auto& [index, button] : switches)
            {
                SCOPED_TRACE (juce::String (model) + " " + juce::String (scale) + " " + param (index).getId());
                int lit[2] = {};

                for (const bool off : { false, true })
                {
                    setNormalised (index, off ? 1.0f : 0.0f);
                    // The toggle state is read only after a frame update, which carries the
                    // parameter's new value to the button.
                    e.frameUpdate();
                    ASSERT_EQ (button->getToggleState(), off);
                    lit[off ? 1 : 0] = litPixels (button->createComponentSnapshot (button->getLocalBounds()));
                }

                // Index 0 holds the count for the working band and index 1 for the bypassed one.
                // The lit state needs more than 20 pixels, so a few stray tinted ones cannot pass
                // for a symbol.
                EXPECT_GT (lit[0], 20);
                EXPECT_EQ (lit[1], 0);
            }
        }
}

TEST_F (ProductEditorTest, AScaleBetweenTheThreeTakesTheHundredPercentSet)
{
    auto& e = openEditor();
    // 1.2 lies close to 1.25 but matches none of the three scales exactly, so it is not rounded to
    // the nearest set.
    loadButtonImages ("bell", e.lowBellButton, 0, 1.2f);
    EXPECT_EQ (e.lowBellButton.getNormalImage(), resourceImage ("bell_up_100_s4_png"));
}

// Covers both starting states: a button with images keeps them, and a blank one stays blank. The
// validity check comes first because two null images would compare equal.
TEST_F (ProductEditorTest, AMissingImageNameKeepsTheOldImages)
{
    auto& e = openEditor();
    const auto before = e.bypassButton.getNormalImage();
    ASSERT_TRUE (before.isValid());
    loadButtonImages ("nosuchbase", e.bypassButton, 0, 1.0f);
    EXPECT_EQ (e.bypassButton.getNormalImage(), before);

    juce::ImageButton blank;
    loadButtonImages ("nosuchbase", blank, 0, 1.0f);
    EXPECT_FALSE (blank.getNormalImage().isValid());
}

TEST_F (ProductEditorTest, AClickCountsOnlyWhereTheImageIsMoreThanHalfOpaque)
{
    juce::ImageButton button;
    loadButtonImages ("bypass", button, 2, 1.25f);
    const auto image = button.getNormalImage();
    ASSERT_TRUE (image.isValid());

    // A button 4 px larger than its image each way: the image sits centred at (2, 2).
    button.setBounds (0, 0, image.getWidth() + 4, image.getHeight() + 4);
    PaintBench::snapshot (button); // the button learns where its image lies when it paints

    int opaque = 0, clear = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto alpha = image.getPixelAt (x, y).getAlpha();
            // The offset of 2 turns image coordinates into button coordinates.
            const bool hit = hits (button, x + 2, y + 2);
            if (alpha > 128)
                opaque += hit ? 1 : 0;
            else if (alpha < 127)
                clear += hit ? 0 : 1;
            // Alpha 127 and 128 sit at the half-way mark and are left out, so the test does not
            // settle which side they fall on.
            if (alpha > 128 || alpha < 127)
            {
                EXPECT_EQ (hit, alpha > 128) << x << "," << y << " alpha " << (int) alpha;
            }
        }
    }
    // Shows that the loop met at least one opaque pixel that took the click.
    EXPECT_GT (opaque, 0);
    // Outside the image nothing counts.
    EXPECT_FALSE (hits (button, 0, 0));
    // Both corners lie in the 2 px margin around the image.
    EXPECT_FALSE (hits (button, button.getWidth() - 1, button.getHeight() - 1));
}
} // namespace kestrune::test
