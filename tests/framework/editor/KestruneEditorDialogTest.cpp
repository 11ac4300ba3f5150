#include "EditorTestSupport.h"

namespace kestrune::test
{
/** A dialog's content sizes itself from its scale, as every real one does. */
class SizedOverlay : public WindowOverlay
{
public:
    explicit SizedOverlay (const juce::String& title) : WindowOverlay (title)
    {
        setScale (1.0f);
        sizeToScale();
    }

    void setScale (float newScale) override
    {
        WindowOverlay::setScale (newScale);
        sizeToScale();
    }

private:
    void sizeToScale() { setSize ((int) (320.5f * scale), (int) (110.5f * scale)); }
};

/** The dialog window is a desktop window: these run under the virtual display. */
class EditorDialogTest : public EditorTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh ctest -L display";
    }
};

TEST_F (EditorDialogTest, DialogIsModalScaledAndReplacedByTheNext)
{
    auto& e = openEditor();

    struct Case
    {
        float scale;
        int titleBar;
    };

    for (const auto& c : { Case{ 1.0f, 30 }, Case{ 1.25f, 38 }, Case{ 1.5f, 45 } })
    {
        SCOPED_TRACE (c.scale);
        e.setUIScale (c.scale);
        e.showOverlayInDialog (std::make_unique<SizedOverlay> ("FIRST"));
        juce::Component::SafePointer<KSNDialog> first (e.getDialogWindow());
        juce::Component::SafePointer<WindowOverlay> firstOverlay (e.getDialogOverlay());
        ASSERT_NE (first.getComponent(), nullptr);
        EXPECT_EQ (first->getTitleBarHeight(), c.titleBar);
        EXPECT_TRUE (e.isCurrentlyBlockedByAnotherModalComponent());
        EXPECT_EQ ((first->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar), 0);

        e.showOverlayInDialog (std::make_unique<SizedOverlay> ("SECOND"));
        EXPECT_EQ (first.getComponent(), nullptr);
        EXPECT_EQ (firstOverlay.getComponent(), nullptr);
        ASSERT_NE (e.getDialogOverlay(), nullptr);
        EXPECT_EQ (e.getDialogOverlay()->getTitle(), "SECOND");
    }
}

TEST_F (EditorDialogTest, CloseButtonDeletesWindowAndOverlay)
{
    auto& e = openEditor();
    e.showOverlayInDialog (std::make_unique<SizedOverlay> ("CLOSE ME"));
    juce::Component::SafePointer<KSNDialog> dialog (e.getDialogWindow());
    juce::Component::SafePointer<WindowOverlay> overlay (e.getDialogOverlay());

    dialog->closeButtonPressed();
    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_EQ (overlay.getComponent(), nullptr);
    EXPECT_EQ (e.getDialogWindow(), nullptr);
    EXPECT_EQ (e.getDialogOverlay(), nullptr);
    EXPECT_FALSE (e.isCurrentlyBlockedByAnotherModalComponent());
}

TEST_F (EditorDialogTest, OverlayAskingToCloseClosesItsWindow)
{
    auto& e = openEditor();
    e.showOverlayInDialog (std::make_unique<SizedOverlay> ("ASKS"));
    e.getDialogOverlay()->sendChangeMessage();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return e.getDialogWindow() == nullptr; }));
    EXPECT_EQ (e.getDialogOverlay(), nullptr);
}
} // namespace kestrune::test
