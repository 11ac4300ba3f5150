/*
 * Checks the toolbar without an editor around it: its controls are added to a plain owner, then
 * operated as a click would operate them. The effects show up in three places: the callbacks the
 * test sets, the follow-up log of the recording product, and the active preset index in the
 * product's state controller.
 */
#include "EditorTestSupport.h"

#include "framework/editor/EditorToolbar.h"

namespace kestrune::test
{
namespace
{
/** A toolbar on a plain component, as an editor holds it. */
class EditorToolbarTest : public TempHomeTest
{
protected:
    EditorToolbarTest() { toolbar.addTo (owner); }

    RecordingProduct product;
    juce::Component owner;
    // Built from the product and added to the owner, so it is declared after both and destroyed
    // before them.
    EditorToolbar toolbar{ product };
};
} // namespace

TEST_F (EditorToolbarTest, AddsItsControlsToTheOwnerInTheirOrder)
{
    const juce::Component* expected[] = {
        &toolbar.undoButton,        &toolbar.redoButton,     &toolbar.helpButton,           &toolbar.settingsButton,
        &toolbar.productPageButton, &toolbar.stateAButton,   &toolbar.stateBButton,         &toolbar.copyAToBButton,
        &toolbar.copyBToAButton,    &toolbar.presetComboBox, &toolbar.previousPresetButton, &toolbar.nextPresetButton
    };

    // Has to stop the test on a mismatch, as the loop below indexes the expected array by the
    // owner's child count.
    ASSERT_EQ (owner.getNumChildComponents(), (int) std::size (expected));
    for (int i = 0; i < owner.getNumChildComponents(); ++i)
        EXPECT_EQ (owner.getChildComponent (i), expected[i]) << i;
}

TEST_F (EditorToolbarTest, HearsItsOwnControlsOnceAndHandsHelpSettingsAndPageOn)
{
    juce::StringArray handedOn;
    toolbar.onHelp = [&] (bool on) { handedOn.add (on ? "help on" : "help off"); };
    toolbar.onSettings = [&] { handedOn.add ("settings"); };
    toolbar.onProductPage = [&] { handedOn.add ("page"); };

    // A/B flushes once per click: nobody else acts on the toolbar's buttons.
    toolbar.stateAButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (product.followUps, juce::StringArray ("flush"));

    // Synchronous notification runs the callbacks before each call returns, so no message loop is
    // needed. Help reports its new state, on or off, while settings and page report only that they
    // were chosen.
    toolbar.helpButton.setToggleState (true, juce::sendNotificationSync);
    toolbar.settingsButton.setToggleState (true, juce::sendNotificationSync);
    toolbar.productPageButton.setToggleState (true, juce::sendNotificationSync);
    toolbar.helpButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (handedOn, juce::StringArray ({ "help on", "settings", "page", "help off" }));

    // Choosing preset id 5 selects index 4, then flushes and tells the listeners.
    product.followUps.clear();
    toolbar.presetComboBox.setSelectedId (5, juce::sendNotificationSync);
    // Combo box ids start at 1 because JUCE reserves 0 for no selection, hence the difference of
    // one from the index.
    EXPECT_EQ (product.stateController.getManager().activeIndex, 4);
    EXPECT_EQ (product.followUps, juce::StringArray ({ "flush", "notify" }));
}
} // namespace kestrune::test
