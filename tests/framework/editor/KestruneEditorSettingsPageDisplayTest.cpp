#include "EditorTestSupport.h"
#include "LoopbackHttpServer.h"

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
    EXPECT_EQ (e.getFrameClock().getIntervalMs(), 16);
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
TEST_F (SettingsPageDisplayTest, CheckNowShowsWhatTheServiceAnswered)
{
    LoopbackHttpServer server;
    auto& e = openEditor();
    e.openSettingsPage();
    auto* page = dynamic_cast<SettingsOverlay*> (e.getDialogOverlay());
    ASSERT_NE (page, nullptr);

    const auto checkNow = [&]
    {
        // As JUCE's click reaches the page; the check's string follows as a message.
        page->buttonClicked (&page->checkNowButton);
        EXPECT_EQ (page->updateStatusText.getText(), "Searching...");
        EXPECT_TRUE (pumpMessagesUntil ([&] { return page->updateStatusText.getText() != "Searching..."; }));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return !e.getUpdateCheck().asyncUrl.isThreadRunning(); }));
        return page->updateStatusText.getText();
    };

    // No service configured: no request, and the page says so.
    EXPECT_EQ (checkNow(), "Can't check update, no update service is configured\n");

    UpdateCheck::setVersionServiceAddress (server.address (""));
    server.set ("/api/version.php", { 404, "missing", {}, false });
    EXPECT_EQ (checkNow(), "Can't check update, http error status: 404\n");

    server.set ("/api/version.php", { 200, "1.3.9", {}, false });
    EXPECT_EQ (checkNow(), "A product update is available!\nPlease download version 1.3.9");
    EXPECT_TRUE (page->updateMarker.isVisible());
    EXPECT_TRUE (page->downloadButton.isEnabled());

    server.set ("/api/version.php", { 200, "1.3.8", {}, false });
    EXPECT_EQ (checkNow(), "Product is up to date.\nSearched for updates just a moment ago.");
    EXPECT_FALSE (page->updateMarker.isVisible());
    EXPECT_FALSE (page->downloadButton.isEnabled());
    UpdateCheck::setVersionServiceAddress ({});
}
} // namespace kestrune::test
