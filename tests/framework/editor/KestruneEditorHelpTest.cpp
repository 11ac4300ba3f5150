/*
 * Switches the editor's help mode on and off, mostly through the help button, and checks the
 * overlay, the tooltips and the tips that result. Each switch-on builds an overlay and reads the
 * user's help file; later frames refill the regions from the current layout and leave the file
 * alone. So the tests switch off and on to have the file read again, and run a frame after a scale
 * change before they look at regions. Tips are brought up with hoverAt, and message boxes land in
 * the fake platform, where they can be counted.
 */
#include "EditorTestSupport.h"
#include "framework/overlays/HoverTick.h"
#include "support/FakePlatform.h"

namespace kestrune::test
{
namespace
{
class EditorHelpTest : public EditorTest
{
protected:
    // The synchronous notification makes the editor react before this returns, so a test can look
    // at the overlay at once. JUCE notifies only on a change: setting the state the button already
    // has does nothing.
    void setHelpButton (KestruneEditor& e, bool on) { e.helpButton.setToggleState (on, juce::sendNotificationSync); }

    // GoogleTest builds a new fixture for each test, so the box counts start afresh with it.
    FakePlatform platform;
};

juce::Rectangle<int> unionOf (std::initializer_list<const juce::Component*> components)
{
    // Starting empty is harmless, as JUCE's union ignores an empty rectangle and does not stretch
    // the result to the origin. Undo (3, 3, 24, 22) and redo (28, 3, 24, 22) give (3, 3, 49, 22).
    juce::Rectangle<int> area;
    for (auto* c : components)
        area = area.getUnion (c->getBounds());
    return area;
}
} // namespace

TEST_F (EditorHelpTest, HelpOnLaysAFreshOverlayOverTheWholeEditorAndSilencesTooltips)
{
    auto& e = openEditor (715, 400);
    setHelpButton (e, true);

    auto* overlay = e.helpOverlay.get();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, e.getWidth(), e.getHeight()));
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getParentComponent(), &e);
    EXPECT_EQ (overlay->getTimerInterval(), 100);
    EXPECT_FALSE (e.tooltipWindow.isEnabled());
    EXPECT_EQ (overlay->getScale(), e.getUIScale());

    // Above every child but those kept always on top (the curtain).
    const int index = e.getIndexOfChildComponent (overlay);
    for (int i = index + 1; i < e.getNumChildComponents(); ++i)
        EXPECT_TRUE (e.getChildComponent (i)->isAlwaysOnTop()) << i;

    // Switching on again builds a new overlay in place of the old.
    setHelpButton (e, false);
    setHelpButton (e, true);
    // Read from the editor again: the pointer taken above belonged to the overlay that switching
    // off removed.
    EXPECT_NE (e.helpOverlay, nullptr);
    // The curtain stays last, so the overlay is last but one: with 13 children of the editor's own
    // it makes 14 and sits at index 12.
    EXPECT_EQ (e.getIndexOfChildComponent (e.helpOverlay.get()), e.getNumChildComponents() - 2);
}

TEST_F (EditorHelpTest, HelpOffRemovesTheOverlayAndRestoresTooltipsOffWithoutOneDoesNothing)
{
    auto& e = openEditor();
    setHelpButton (e, true);
    // Counted with the overlay in place, hence one fewer after switching off.
    const int children = e.getNumChildComponents();

    setHelpButton (e, false);
    EXPECT_EQ (e.helpOverlay, nullptr);
    EXPECT_EQ (e.getNumChildComponents(), children - 1);
    EXPECT_TRUE (e.tooltipWindow.isEnabled());

    e.tooltipWindow.setEnabled (false);
    // Called directly, since the button is already off and would send no notification. Tooltips
    // disabled by hand must stay so: with no overlay to remove there is nothing to restore.
    e.setHelpMode (false);
    EXPECT_FALSE (e.tooltipWindow.isEnabled());
}

TEST_F (EditorHelpTest, ToolbarRegionsInOrderBelowTheirButtonsAndFollowingTheLayout)
{
    auto& e = openEditor();
    setHelpButton (e, true);

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        // Away from the regions, so the last tip goes before the layout changes.
        hoverAt (*e.helpOverlay, { -5, -5 });
        e.setUIScale (scale);
        e.frameUpdate();

        const auto& regions = e.helpOverlay->getHelpRegions();
        // Must stop the test on a mismatch, as the loop below uses the region's index for the five
        // expected entries too.
        ASSERT_EQ (regions.size(), 5u);

        // In the order of the regions, and rebuilt for each scale because the bounds move. The A/B
        // entry names one button of each pair, as the B buttons share the bounds of the A buttons.
        const struct
        {
            const char* id;
            juce::Rectangle<int> area;
            const char* title;
        } expected[] = {
            { "undoRedo", unionOf ({ &e.getToolbar().undoButton, &e.getToolbar().redoButton }), "Undo/Redo" },
            { "presetManagement",
              unionOf ({ &e.presetComboBox, &e.getToolbar().previousPresetButton, &e.getToolbar().nextPresetButton }),
              "Preset management" },
            { "abStates", unionOf ({ &e.getToolbar().copyAToBButton, &e.getToolbar().stateAButton }), "A/B States" },
            { "settings", e.settingsButton.getBounds(), "Settings" },
            { "help", e.helpButton.getBounds(), "Dynamic help mode" },
        };

        for (size_t i = 0; i < regions.size(); ++i)
        {
            EXPECT_EQ (regions[i].helpId, expected[i].id) << scale;
            EXPECT_EQ (regions[i].area, expected[i].area) << expected[i].id << " at " << scale;
            EXPECT_EQ (regions[i].tipSide, 0);

            // Every toolbar button shows its own tip.
            hoverAt (*e.helpOverlay, regions[i].area.getCentre());
            // The hover point may lie between buttons: at scale 1 the centre of undo and redo is x
            // = 3 + 49 / 2 = 27, the one pixel between them, and the tip must show there too.
            EXPECT_TRUE (e.helpOverlay->tip.isVisible()) << expected[i].id << " at " << scale;
            EXPECT_EQ (e.helpOverlay->tip.title, expected[i].title) << scale;
        }
    }
}

TEST_F (EditorHelpTest, EveryStartReadsTheUserFileAgainAndReportsABrokenOneOnce)
{
    auto& e = openEditor();
    const auto file = e.getUserHelpFile();
    EXPECT_EQ (file.getParentDirectory(), tempHome.configFolder().getChildFile ("Kestrune"));
    EXPECT_EQ (file.getFileName(), e.getProcessor().getName() + "_help.json");

    ASSERT_TRUE (file.create().wasOk());
    // Cut off after a key, so it cannot be parsed.
    ASSERT_TRUE (file.replaceWithText (R"({ "help": { "settings": )"));
    setHelpButton (e, true);
    EXPECT_EQ (platform.messageBoxes.boxes.size(), 1u);
    ASSERT_NE (e.helpOverlay, nullptr);

    // Frames refill the regions; they read nothing again.
    e.frameUpdate();
    e.frameUpdate();
    EXPECT_EQ (platform.messageBoxes.boxes.size(), 1u);

    ASSERT_TRUE (
        file.replaceWithText (R"({ "help": { "settings": { "title": "My settings", "description": "Mine" } } })"));
    hoverAt (*e.helpOverlay, e.settingsButton.getBounds().getCentre());
    // The file is whole by now, but this overlay began with the broken one and keeps the built-in
    // text until help starts again.
    EXPECT_EQ (e.helpOverlay->tip.title, "Settings");

    setHelpButton (e, false);
    setHelpButton (e, true);
    // Still the one box from the first start: a readable file adds none.
    EXPECT_EQ (platform.messageBoxes.boxes.size(), 1u);
    hoverAt (*e.helpOverlay, e.settingsButton.getBounds().getCentre());
    EXPECT_EQ (e.helpOverlay->tip.title, "My settings");
    EXPECT_EQ (e.helpOverlay->tip.textEditor.getText(), "Mine");

    ASSERT_TRUE (file.replaceWithText (R"([)"));
    setHelpButton (e, false);
    setHelpButton (e, true);
    // A file broken anew is reported again at the next start.
    EXPECT_EQ (platform.messageBoxes.boxes.size(), 2u);
    EXPECT_EQ (platform.messageBoxes.boxes.back().title, "Help.json Error");
}
} // namespace kestrune::test
