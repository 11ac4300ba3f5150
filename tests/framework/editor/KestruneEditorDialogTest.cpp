#include "EditorTestSupport.h"
#include "framework/overlays/AddUserPresetOverlay.h"
#include "framework/overlays/EditInstanceNameOverlay.h"
#include "framework/widgets/PresetComboBox.h"
#include "support/RealPointer.h"
#include "support/WindowPixels.h"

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

TEST_F (EditorDialogTest, TypingGoesIntoTheNameFieldOfADialogJustOpened)
{
    auto& e = openEditor();
    processor->setInstanceName ("Before", false);

    struct Case
    {
        int menuResult;
        const char* typed;
        std::function<bool()> committed;
    };
    const Case cases[] = {
        { PresetComboBox::saveAsNewUserPresetItem, "Typed Preset",
          [this] { return processor->stateController.presetNameExists ("Typed Preset", false); } },
        { KestruneEditor::instanceNameItem, "Typed Instance",
          [this] { return processor->getInstanceName() == "Typed Instance"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Away from where the dialog opens: the pointer's way onto it is its last focus change.
        ASSERT_TRUE (moveRealPointerTo ({ 0, 0 }));
        // As the preset menu's choice reaches the editor.
        e.handlePresetMenuResult (c.menuResult);
        auto* dialog = e.getDialogWindow();
        ASSERT_NE (dialog, nullptr);
        auto* field = dynamic_cast<juce::TextEditor*> (dialog->getOverlay()->getInitialFocus());
        ASSERT_NE (field, nullptr);

        // The pointer rests on the title bar, as the window manager wants it for the focus (the
        // virtual display's gives it to the window under the pointer); once the window has the X
        // focus, keys go where the dialog sends them: no click on the field.
        ASSERT_TRUE (pumpMessagesUntil (
            [dialog]
            {
                auto* peer = dialog->getPeer();
                if (peer == nullptr || !isViewable (*peer))
                    return false;
                const auto window = windowAreaOnScreen (*peer);
                const juce::Point<int> titleBar (window.getCentreX(), window.getY() + 5);
                if (juce::Desktop::getMousePosition() != titleBar)
                    moveRealPointerTo (titleBar);
                return peer->isFocused();
            }));
        ASSERT_TRUE (runXdotool ({ "key", "--clearmodifiers", "ctrl+a" }));
        ASSERT_TRUE (runXdotool ({ "type", "--clearmodifiers", c.typed }));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return field->getText() == c.typed; })) << field->getText();

        // Return commits as the button does.
        ASSERT_TRUE (runXdotool ({ "key", "--clearmodifiers", "Return" }));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return e.getDialogWindow() == nullptr && c.committed(); }));
    }
}
} // namespace kestrune::test
