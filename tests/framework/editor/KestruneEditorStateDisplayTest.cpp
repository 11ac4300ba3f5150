/*
 * Runs copy, paste and the context menu against the real clipboard and desktop. Menus, dialogs and
 * banners open or close through messages, so the tests pump the message loop until a condition
 * holds before they check the outcome.
 */
#include "EditorTestSupport.h"

#include "framework/overlays/AddUserPresetOverlay.h"

namespace kestrune::test
{
/** The real clipboard and real dialog windows: these run under the virtual display. */
class EditorStateDisplayTest : public EditorTest
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so nothing opens a window or touches
        // the clipboard without a display.
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh ctest -L display";
    }
};

TEST_F (EditorStateDisplayTest, StateTravelsThroughTheSystemClipboard)
{
    auto& e = openEditor();
    auto& controller = processor->stateController;
    controller.changeParameter (inputGain, 0.8f);
    // The value is read back and not assumed to be 0.8; the later comparison has a tolerance
    // because the state travels as text.
    const double copied = controller.getManager().getParameter (inputGain).getValue();

    e.keyPressed (juce::KeyPress ('C', juce::ModifierKeys::commandModifier, 0), &e);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), e.getStateText());

    // Moves the parameter away, so that only a working paste can bring the copied value back.
    controller.changeParameter (inputGain, 0.1f);
    e.keyPressed (juce::KeyPress ('V', juce::ModifierKeys::commandModifier, 0), &e);
    EXPECT_NEAR (controller.getManager().getParameter (inputGain).getValue(), copied, 1.0e-4);

    // A named code from elsewhere opens the create dialog in a real window.
    juce::SystemClipboard::copyTextToClipboard (
        "Try this: " + e.getStateText().replace ("KSNPLXBrellix ", "KSNPLXBrellix _preset_name=\"From Mail\" ") +
        " cheers");
    // Paste has to find the code between the surrounding words, and the name inside it fills the
    // dialog's name field.
    e.pasteStateFromClipboard();
    ASSERT_NE (e.getDialogWindow(), nullptr);
    EXPECT_EQ (e.getDialogWindow()->getName(), "CREATE USER PRESET");
    auto* dialog = dynamic_cast<AddUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getNameEditor().getText(), "From Mail");

    // A banner timing out meanwhile closes only itself.
    e.showInfoBanner (juce::Colours::red, "latency", {}, 6000, true);
    // Calling the timer by hand saves the wait; the banner then disappears through a later
    // message.
    e.getInfoBanner()->timerCallback();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getInfoBanner() == nullptr; }));
    EXPECT_EQ (e.getDialogOverlay(), dialog);
    EXPECT_NE (e.getDialogWindow(), nullptr);
}
TEST_F (EditorStateDisplayTest, ContextMenuOpensForRealAndDismissingItChangesNothing)
{
    auto& e = openEditor();
    e.setVisible (true);
    e.addToDesktop (0);
    // A scale other than the default, so a reset by the dismissed menu would be noticed.
    e.setUIScale (1.25f);
    ASSERT_TRUE (focusWindow (e));
    auto results = e.menuResults;

    const juce::Point<float> at (100.0f, 80.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), at,
                                  juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &e, &e, now, at, now,
                                  1, false);
    juce::PopupMenu menu;
    // The qualified name runs KestruneEditor's own version, even if the class of e overrides it.
    e.KestruneEditor::showContextMenu (click, menu);
    // The call returns true only once there was a menu to dismiss, so this also waits for the menu
    // to open.
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }));
    // The result of the dismissed menu has to arrive before the checks, or a late change would go
    // unseen.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return *results == 1; }));

    EXPECT_EQ (e.getUIScale(), 1.25f);
    EXPECT_EQ (e.getDialogWindow(), nullptr);
    e.removeFromDesktop();
}
} // namespace kestrune::test
