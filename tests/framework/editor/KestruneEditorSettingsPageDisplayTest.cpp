#include "EditorTestSupport.h"
#include "LoopbackHttpServer.h"
#include "framework/overlays/LocalDataManager.h"
#include "framework/platform/WindowShaper.h"
#include "support/FakePlatform.h"
#include "support/PaintBench.h"
#include "support/WindowPixels.h"

namespace kestrune::test
{
namespace
{
template <typename Child>
const Child* findChildOfType (const juce::Component& parent)
{
    for (const auto* child : parent.getChildren())
        if (const auto* c = dynamic_cast<const Child*> (child))
            return c;

    return nullptr;
}
} // namespace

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

TEST_F (SettingsPageDisplayTest, LocalDataBoxesShowOverThePageWithoutAJuceAssertion)
{
    // The real boxes; only the chooser is scripted, so no chooser window waits for a user.
    ScriptedFileChoosers choosers;
    const ScopedPlatformServices scripted (PlatformServices{ nullptr, nullptr, nullptr, nullptr, &choosers, nullptr });

    auto& e = openEditor();
    e.openSettingsPage();
    auto* page = dynamic_cast<SettingsOverlay*> (e.getDialogOverlay());
    ASSERT_NE (page, nullptr);
    page->selectPage (SettingsOverlay::localDataPage);
    ASSERT_TRUE (LocalDataManager().getMakerFolder().getChildFile ("global.conf").replaceWithText ("<Kestrune/>"));

    struct Case
    {
        juce::Button& button;
        const char* title;
    };
    const Case cases[] = { { page->exportZipButton, "Local data export complete" },
                           { page->deleteLocalDataButton, "Deletion of local data" } };

    // A JUCE assertion logged while a box goes on the desktop fails the test (the test main's
    // logger); the box must be there, over the settings page's window, and go when answered.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        choosers.answers = { tempHome.home().getChildFile ("exported.zip") };
        page->buttonClicked (&c.button);

        juce::AlertWindow* box = nullptr;
        ASSERT_TRUE (pumpMessagesUntil (
            [&box]
            {
                box = dynamic_cast<juce::AlertWindow*> (
                    juce::ModalComponentManager::getInstance()->getModalComponent (0));
                return box != nullptr && box->isShowing();
            }));
        EXPECT_EQ (box->getName(), c.title);
        EXPECT_TRUE (box->isAlwaysOnTop());

        // The label JUCE keeps over the message for screen readers draws nothing: no black
        // frame around the text (its right-hand edge has no text to hide it).
        const auto* label = findChildOfType<juce::Label> (*box);
        ASSERT_NE (label, nullptr);
        const auto image = box->createComponentSnapshot (box->getLocalBounds());
        for (int y = label->getY(); y < label->getBottom(); ++y)
            ASSERT_NE (image.getPixelAt (label->getRight() - 1, y), juce::Colours::black) << "row " << y;

        // The second button (or the only one) leaves everything as it was.
        box->exitModalState (0);
        ASSERT_TRUE (pumpMessagesUntil (
            [&e] { return juce::ModalComponentManager::getInstance()->getModalComponent (0) == e.getDialogWindow(); }));
    }

    EXPECT_TRUE (LocalDataManager().getMakerFolder().isDirectory());
    EXPECT_TRUE (tempHome.home().getChildFile ("exported.zip").existsAsFile());
}

TEST_F (SettingsPageDisplayTest, WithoutACompositorABoxShowsWhatLiesUnderItsCornersAndNoBlackFrame)
{
    // The virtual display runs no compositing manager: there see-through pixels show black.
    ASSERT_NE (platform().compositing, nullptr);
    ASSERT_FALSE (platform().compositing->isCompositing());

    auto& e = openEditor();
    e.setUIScale (1.5f);
    e.openSettingsPage();
    auto* page = dynamic_cast<SettingsOverlay*> (e.getDialogOverlay());
    ASSERT_NE (page, nullptr);
    page->selectPage (SettingsOverlay::localDataPage);
    // The box opens over the dialog as the user sees it: mapped by the window manager.
    auto* dialog = e.getDialogWindow();
    ASSERT_TRUE (
        pumpMessagesUntil ([dialog] { return dialog->getPeer() != nullptr && isViewable (*dialog->getPeer()); }));

    page->buttonClicked (&page->deleteLocalDataButton);
    juce::AlertWindow* box = nullptr;
    ASSERT_TRUE (pumpMessagesUntil (
        [&box]
        {
            box = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
            return box != nullptr && box->isShowing() && box->getPeer() != nullptr && isViewable (*box->getPeer());
        }));
    EXPECT_EQ (box->getName(), "Deletion of local data");
    EXPECT_TRUE (box->isOpaque());
    auto* look = dynamic_cast<LookAndFeelOverlay*> (&box->getLookAndFeel());
    ASSERT_NE (look, nullptr);
    EXPECT_EQ (look->scale, 1.5f);

    // Outside the rim's rounded outline the screen shows the dialog as it paints itself, inside
    // it the box as it paints itself (until the box has painted, the server may still show what
    // lay there before); the rim's outermost pixels are never black. Both windows are read where
    // the X server has them: the window manager may still move the dialog.
    juce::Image shown, underBox;
    int outside = 0, differentOutside = 0, differentInside = 0, blackEdge = 0;
    const bool clean = pumpMessagesUntil (
        [&]
        {
            // JUCE 7.0.5's X11 peer loses some repaints the server asks for where a window of
            // ours appears or changes its shape (measured under twm): the dialog paints itself
            // afresh each round, so the screen beside the box holds the dialog's own drawing. On a
            // busy machine twm may also stack the always-on-top dialog over the box it opened
            // (both windows are always on top): the box is raised, as a click on it would.
            dialog->repaint();
            box->toFront (false);
            box->repaint();
            const auto boxArea = windowAreaOnScreen (*box->getPeer());
            const auto dialogArea = windowAreaOnScreen (*dialog->getPeer());
            shown = grabScreenPixels (boxArea);
            if (!shown.isValid() || !dialogArea.contains (boxArea))
                return false;

            const auto under = dialog->createComponentSnapshot (dialog->getLocalBounds(), true, 1.0f);
            const auto painted = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
            const auto offset = boxArea.getPosition() - dialogArea.getPosition();
            underBox = under.getClippedImage (boxArea - dialogArea.getPosition());
            const int w = boxArea.getWidth(), h = boxArea.getHeight();
            const auto shape = pixelsInside (look->getAlertBoxOutline (w, h), w, h);
            outside = differentOutside = differentInside = blackEdge = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto onScreen = shown.getPixelAt (x, y).getARGB() & 0xffffffu;
                    if (!shape.containsPoint ({ x, y }))
                    {
                        ++outside;
                        const auto page = under.getPixelAt (x + offset.x, y + offset.y).getARGB() & 0xffffffu;
                        differentOutside += onScreen != page ? 1 : 0;
                        continue;
                    }

                    differentInside += onScreen != (painted.getPixelAt (x, y).getARGB() & 0xffffffu) ? 1 : 0;
                    if (!shape.containsRectangle ({ x - 1, y - 1, 3, 3 }))
                        blackEdge += onScreen == 0 ? 1 : 0;
                }
            return outside > 0 && differentOutside == 0 && differentInside == 0 && blackEdge == 0;
        });

    PaintBench::saveSnapshot (shown, "AlertBoxOnDisplay", "deletion", 1.5f);
    if (!clean)
        PaintBench::saveSnapshot (underBox, "AlertBoxOnDisplay", "deletion-dialog", 1.5f);
    EXPECT_TRUE (clean) << differentOutside << " of " << outside
                        << " pixels outside the outline differ from the dialog's own, " << differentInside
                        << " inside it from the box's own; " << blackEdge << " black pixels on the outline's edge";

    // Gone before the next test: its window shape goes with its answer.
    const juce::Component::SafePointer<juce::Component> alive (box);
    box->exitModalState (0);
    ASSERT_TRUE (pumpMessagesUntil ([&alive] { return alive == nullptr; }));
}

TEST_F (SettingsPageDisplayTest, WithACompositorABoxKeepsItsSeeThroughFrame)
{
    ScriptedCompositing compositing;
    const ScopedPlatformServices scripted (
        PlatformServices{ nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &compositing, nullptr });

    auto& e = openEditor();
    e.openSettingsPage();
    auto* page = dynamic_cast<SettingsOverlay*> (e.getDialogOverlay());
    ASSERT_NE (page, nullptr);
    page->selectPage (SettingsOverlay::localDataPage);
    page->buttonClicked (&page->deleteLocalDataButton);

    juce::AlertWindow* box = nullptr;
    ASSERT_TRUE (pumpMessagesUntil (
        [&box]
        {
            box = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
            return box != nullptr && box->isShowing();
        }));
    EXPECT_FALSE (box->isOpaque());
    EXPECT_TRUE (compositing.shapes.empty());

    // Gone before the next test: its window shape goes with its answer.
    const juce::Component::SafePointer<juce::Component> alive (box);
    box->exitModalState (0);
    ASSERT_TRUE (pumpMessagesUntil ([&alive] { return alive == nullptr; }));
}
} // namespace kestrune::test
