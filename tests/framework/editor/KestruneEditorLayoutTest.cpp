/*
 * Pins the editor's geometry: where the toolbar puts its buttons, how large the window gets, how
 * wide the preset selector may grow, and which child lies above which. The expected pixels are
 * written out as numbers and not computed, so a change in rounding shows as a failure. A scale
 * change lays everything out at once, while a limit or inset set on the toolbar takes effect with
 * the next resized(). The last test paints the editor at each scale and saves the pictures.
 */
#include "EditorTestSupport.h"

#include "support/PaintBench.h"

namespace kestrune::test
{
namespace
{
// What one scale should give, in pixels. The figures fit lengths that are scaled and rounded one
// by one, then added: at 1.25 the 14 px gap is 17.5, rounded to 18, so the selector starts at 35 +
// 30 + 18 = 83.
struct LayoutCase
{
    float scale;
    juce::Rectangle<int> undo, redo;
    // Only the horizontal part; the selector's top and height must equal those of the undo button.
    int comboX, comboWidth;
    // Previous and next are stacked, each half a button high and rounded alone: at 1.5 each is 11
    // x 1.5 = 16.5, so 17, and together they are 34 high beside a button of 33. The last two
    // rectangles serve the A and the B button alike.
    juce::Rectangle<int> previous, next, stateA, copy;
    // Left edges only. At scale 1 they step by 24 + 1, and 372 + 24 + 4 px of margin ends at 400.
    int help, settings, productPage;
    // The toolbar's height: 28 times the scale, so 35 and 42.
    int toolbar;
};

// At 1: buttons 24 x 22, 3 px from the top and left, 4 px from the right, 1 px within a group,
// 14 px between groups.
const LayoutCase layoutCases[] = {
    { 1.0f,
      { 3, 3, 24, 22 },
      { 28, 3, 24, 22 },
      66,
      129,
      { 196, 3, 24, 11 },
      { 196, 14, 24, 11 },
      { 234, 3, 36, 22 },
      { 271, 3, 36, 22 },
      322,
      347,
      372,
      28 },
    { 1.25f,
      { 4, 4, 30, 28 },
      { 35, 4, 30, 28 },
      83,
      159,
      { 243, 4, 30, 14 },
      { 243, 18, 30, 14 },
      { 291, 4, 45, 28 },
      { 337, 4, 45, 28 },
      403,
      434,
      465,
      35 },
    { 1.5f,
      { 5, 5, 36, 33 },
      { 43, 5, 36, 33 },
      100,
      191,
      { 293, 5, 36, 17 },
      { 293, 22, 36, 17 },
      { 350, 5, 54, 33 },
      { 406, 5, 54, 33 },
      481,
      519,
      557,
      42 },
};
} // namespace

TEST_F (EditorTest, ToolbarLayoutAtTheThreeScales)
{
    auto& e = openEditor();

    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (c.scale);
        e.setUIScale (c.scale);

        EXPECT_EQ (e.getToolbarHeight(), c.toolbar);
        EXPECT_EQ (e.getToolbar().undoButton.getBounds(), c.undo);
        EXPECT_EQ (e.getToolbar().redoButton.getBounds(), c.redo);
        EXPECT_EQ (e.presetComboBox.getX(), c.comboX);
        EXPECT_EQ (e.presetComboBox.getWidth(), c.comboWidth);
        EXPECT_EQ (e.presetComboBox.getY(), c.undo.getY());
        EXPECT_EQ (e.presetComboBox.getHeight(), c.undo.getHeight());
        EXPECT_EQ (e.getToolbar().previousPresetButton.getBounds(), c.previous);
        EXPECT_EQ (e.getToolbar().nextPresetButton.getBounds(), c.next);
        EXPECT_EQ (e.getToolbar().stateAButton.getBounds(), c.stateA);
        // Both state buttons occupy one place, and so do both copy buttons below.
        EXPECT_EQ (e.getToolbar().stateBButton.getBounds(), c.stateA);
        EXPECT_EQ (e.getToolbar().copyAToBButton.getBounds(), c.copy);
        EXPECT_EQ (e.getToolbar().copyBToAButton.getBounds(), c.copy);
        EXPECT_EQ (e.helpButton.getX(), c.help);
        EXPECT_EQ (e.settingsButton.getX(), c.settings);
        EXPECT_EQ (e.getToolbar().productPageButton.getX(), c.productPage);
        // Moving both to the origin leaves just the sizes to compare.
        EXPECT_EQ (e.getToolbar().productPageButton.getBounds().withPosition (0, 0), c.undo.withPosition (0, 0));
        EXPECT_EQ (e.presetComboBox.scale, c.scale);
        EXPECT_EQ (e.getDialogHost().curtain.getBounds(), e.getLocalBounds());
    }
}

TEST_F (EditorTest, WindowSizeIsTheScaledContentPlusTheToolbar)
{
    struct Case
    {
        int contentWidth, contentHeight;
        float scale;
        // Content and toolbar both scale: 400 x 300 at 1.25 gives a width of 500 and a height of
        // 375 + 35 = 410.
        int width, height;
    };

    for (const auto& c : { Case{ 400, 300, 1.0f, 400, 328 }, Case{ 400, 300, 1.25f, 500, 410 },
                           Case{ 400, 300, 1.5f, 600, 492 }, Case{ 700, 200, 1.25f, 875, 285 } })
    {
        SCOPED_TRACE (juce::String (c.contentWidth) + "x" + juce::String (c.contentHeight) + "@" +
                      juce::String (c.scale));
        auto& e = openEditor (c.contentWidth, c.contentHeight);
        e.setUIScale (c.scale);
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
    }
}

TEST_F (EditorTest, PresetSelectorTakesAtMostItsLimit)
{
    struct Case
    {
        float scale;
        // The limit scales too: 214 x 1.25 = 267.5, rounded to 268, and 214 x 1.5 = 321.
        int width;
    };

    // A wide editor leaves more room than the selector may take.
    for (const auto& c : { Case{ 1.0f, 214 }, Case{ 1.25f, 268 }, Case{ 1.5f, 321 } })
    {
        SCOPED_TRACE (c.scale);
        auto& e = openEditor (715, 193);
        e.setUIScale (c.scale);
        EXPECT_EQ (e.presetComboBox.getWidth(), c.width);
    }

    // With an explicit limit the smaller of limit and room wins.
    auto& e = openEditor (715, 193);
    e.getToolbar().presetComboMaxWidth = 100;
    // Assigning the limit moves nothing by itself; the layout has to run again.
    e.resized();
    EXPECT_EQ (e.presetComboBox.getWidth(), 100);
}

TEST_F (EditorTest, InsetsMoveTheOuterGroups)
{
    auto& e = openEditor (715, 193);
    e.getToolbar().toolbarLeftInset = 10;
    e.getToolbar().toolbarRightInset = 20;
    e.resized();
    // The inset adds to the 3 px margin and does not replace it, as the right inset adds to its 4
    // px.
    EXPECT_EQ (e.getToolbar().undoButton.getX(), 13);
    EXPECT_EQ (e.getToolbar().productPageButton.getRight(), 715 - 4 - 20);
}

TEST_F (EditorTest, ChildrenInTheirOrderWithTheCurtainOnTop)
{
    auto& e = openEditor();
    // From back to front, as JUCE orders children. The curtain must come last to cover the others.
    const juce::Component* expected[] = { &e.getToolbar().undoButton,
                                          &e.getToolbar().redoButton,
                                          &e.helpButton,
                                          &e.settingsButton,
                                          &e.getToolbar().productPageButton,
                                          &e.getToolbar().stateAButton,
                                          &e.getToolbar().stateBButton,
                                          &e.getToolbar().copyAToBButton,
                                          &e.getToolbar().copyBToAButton,
                                          &e.presetComboBox,
                                          &e.getToolbar().previousPresetButton,
                                          &e.getToolbar().nextPresetButton,
                                          &e.getDialogHost().curtain };

    // Also catches a child too many, which the loop below would never reach.
    ASSERT_EQ (e.getNumChildComponents(), (int) std::size (expected));

    for (int i = 0; i < (int) std::size (expected); ++i)
        EXPECT_EQ (e.getChildComponent (i), expected[i]) << i;

    // A private-use character, which shows as a sign only in a font that has one for it; hence the
    // check of this button's own look-and-feel below.
    EXPECT_EQ (e.getToolbar().undoButton.getButtonText(), juce::String::charToString (0xf060));
    EXPECT_EQ (e.getToolbar().copyAToBButton.getButtonText(), "A > B");
    EXPECT_EQ (e.getToolbar().copyBToAButton.getTooltip(), "Copy B to A");
    EXPECT_EQ (e.getToolbar().stateAButton.getTooltip(), "State A");
    // Compares addresses: the button must use this very object, not one like it.
    EXPECT_EQ (&e.getToolbar().undoButton.getLookAndFeel(), &e.getToolbar().toolbarSymbolLookAndFeel);
    EXPECT_EQ (&e.getToolbar().stateBButton.getLookAndFeel(), &e.getToolbar().stateBLookAndFeel);
    EXPECT_EQ (e.helpButton.findColour (juce::TextButton::textColourOnId), juce::Colour (0xffffa500));
    EXPECT_TRUE (e.isOpaque());
}

TEST_F (EditorTest, SnapshotsAtTheThreeScales)
{
    auto& e = openEditor();
    runFrames (e, 4);

    for (float scale : { 1.0f, 1.25f, 1.5f })
    {
        e.setUIScale (scale);
        const auto image = PaintBench::snapshot (e);
        // One image pixel for each editor pixel, so a button's bounds can be used on the image as
        // they are.
        EXPECT_EQ (image.getWidth(), e.getWidth());
        // The toolbar's buttons draw over the black ground.
        EXPECT_GT (PaintBench::countPaintedPixels (image, e.getToolbar().undoButton.getBounds()), 0);
        PaintBench::saveSnapshot (image, "editor", "toolbar", scale);
    }
}
} // namespace kestrune::test
