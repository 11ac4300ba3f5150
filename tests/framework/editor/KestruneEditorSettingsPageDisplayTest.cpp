#include "EditorTestSupport.h"

namespace kestrune::test
{
/** The settings page opens in the editor's dialog window: a desktop window. */
class SettingsPageDisplayTest : public EditorTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh ctest -L display";
    }
};

TEST_F (SettingsPageDisplayTest, SettingsButtonOpensThePageAndItsStringsReachTheEditor)
{
    auto& e = openEditor();
    e.setUIScale (1.25f);
    e.settingsButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&e] { return e.getDialogWindow() != nullptr; }));

    auto* page = dynamic_cast<SettingsOverlay*> (e.getDialogOverlay());
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (e.getDialogWindow()->getName(), "SETTINGS");
    EXPECT_EQ (page->getWidth(), 575);
    EXPECT_EQ (page->getHeight(), 450);

    page->frameRateSlider.setValue (60.0, juce::sendNotificationSync);
    ASSERT_TRUE (pumpMessagesUntil ([&e] { return e.getFramesPerSecond() == 60; }));
    EXPECT_EQ (e.frameClock.intervalMs, 16);
    EXPECT_EQ (sharedSetting ("refreshRate", "fps"), "60");

    // A scale change while it is open resizes the page.
    page->scale150Button.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&e] { return e.getUIScale() == 1.5f; }));
    EXPECT_EQ (page->getWidth(), 690);
    EXPECT_EQ (page->getHeight(), 540);

    // Pressing the settings button again opens a fresh page.
    juce::Component::SafePointer<WindowOverlay> first (page);
    e.openSettingsPage();
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_NE (dynamic_cast<SettingsOverlay*> (e.getDialogOverlay()), nullptr);
    e.setUIScale (1.0f);
}
} // namespace kestrune::test
