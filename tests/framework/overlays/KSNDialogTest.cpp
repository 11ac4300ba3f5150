/*
 * Opens real dialog windows on the display and checks their size, title bar, modality, window
 * flags and how a close is passed on. makeDialog hands a DialogOverlay to a KSNDialog, which owns
 * it from then on, so destroying the dialog has to destroy both. The tests hold the dialog in a
 * unique_ptr, and some listeners reset it from inside dialogClosed, so the walk over the listeners
 * must survive the deletion of the object it walks. The scales and their expected title bar
 * heights are shared through scaleCases.
 */
#include "framework/overlays/KSNDialog.h"
#include "OwnerLog.h"
#include "support/DisplayTest.h"
#include "support/PaintBench.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** Dialog windows are desktop windows: these tests need the virtual display. */
class KSNDialogTest : public DisplayTest
{
};

// An overlay that resizes itself with its scale and reports its own destruction, so that a test
// can see when the dialog has let go of it.
struct DialogOverlay final : WindowOverlay
{
    explicit DialogOverlay (bool* deletedFlag = nullptr)
        : WindowOverlay ("REVERT DEFAULT PRESET"), deleted (deletedFlag)
    {
        setBounds (0, 0, 360, 140);
    }

    ~DialogOverlay() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    void setScale (float s) override
    {
        WindowOverlay::setScale (s);
        // The casts cut the fraction off: at 1.5 the size is 540.75 by 210.75, so 540 by 210, and
        // at 1.25 it is 450 by 175. At 1.0 it equals the size set in the constructor.
        setSize ((int) (360.5f * s), (int) (140.5f * s));
    }

    // Borrowed from the test and written in the destructor, so the bool has to outlive the dialog
    // that owns this overlay. Null when no one asks.
    bool* deleted;
};

/** Stands in for the editor: a window of its own behind the dialog. */
struct EditorWindow final : juce::Component
{
    EditorWindow()
    {
        // Placed once it has a window, so the window manager is given its position before it
        // maps it (twm places a window without one interactively, grabbing the server).
        addToDesktop (0);
        setBounds (100, 100, 400, 328);
        setVisible (true);
    }
};

struct Listener final : KSNDialog::Listener
{
    std::function<void (KSNDialog*)> onClosed;
    int calls = 0;

    void dialogClosed (KSNDialog* dialog) override
    {
        // Counted before the callback, which may delete the dialog; the pointer is not touched
        // after it.
        ++calls;
        if (onClosed)
            onClosed (dialog);
    }
};

std::unique_ptr<KSNDialog> makeDialog (float scale, bool* overlayDeleted = nullptr)
{
    return std::make_unique<KSNDialog> (std::make_unique<DialogOverlay> (overlayDeleted), scale);
}

struct ScaleCase
{
    float scale;
    int titleBar;
};
// Heights are 30.5 times the scale with the fraction cut off: 38.125 gives 38 and 45.75 gives 45,
// where rounding would give 46.
constexpr ScaleCase scaleCases[] = { { 1.0f, 30 }, { 1.25f, 38 }, { 1.5f, 45 } };
} // namespace

TEST (KSNDialogTitleBarTest, IsInt30Point5TimesTheScale)
{
    for (const auto& c : scaleCases)
        EXPECT_EQ (KSNDialog::titleBarHeightFor (c.scale), c.titleBar) << c.scale;
}

TEST_F (KSNDialogTest, ShowsTheOverlayUnderATitleBarOfTheScalesHeight)
{
    for (const auto& c : scaleCases)
    {
        auto dialog = makeDialog (c.scale);
        auto* overlay = dialog->getOverlay();
        ASSERT_NE (overlay, nullptr);

        EXPECT_EQ (dialog->getTitleBarHeight(), c.titleBar) << c.scale;
        EXPECT_EQ (dialog->getScale(), c.scale);
        EXPECT_EQ (overlay->getScale(), c.scale);
        EXPECT_EQ (overlay->getParentComponent(), dialog.get());
        EXPECT_EQ (overlay->getWidth(), (int) (360.5f * c.scale));
        EXPECT_EQ (overlay->getHeight(), (int) (140.5f * c.scale));
        const auto border = dialog->getContentComponentBorder();
        // The content border holds the window's own edge as well as the title bar, so the edge is
        // taken off before the comparison.
        EXPECT_EQ (border.getTop() - dialog->getBorderThickness().getTop(), c.titleBar);
        EXPECT_EQ (dialog->getHeight(), overlay->getHeight() + border.getTopAndBottom());
        EXPECT_EQ (dialog->getWidth(), overlay->getWidth() + border.getLeftAndRight());

        EXPECT_EQ (dialog->getName(), "REVERT DEFAULT PRESET");
        EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xffeeeeee));
        EXPECT_TRUE (dialog->isOnDesktop());
        EXPECT_TRUE (dialog->isVisible());
        EXPECT_TRUE (dialog->isAlwaysOnTop());
        EXPECT_FALSE (dialog->isResizable());
        EXPECT_FALSE (dialog->isUsingNativeTitleBar());
        EXPECT_NE (overlay->getCachedComponentImage(), nullptr);

        PaintBench::saveSnapshot (PaintBench::snapshot (*dialog), "KSNDialog", "dialog", c.scale);
    }
}

TEST_F (KSNDialogTest, IsModalSoTheEditorBehindItIsBlocked)
{
    EditorWindow editor;
    EXPECT_FALSE (editor.isCurrentlyBlockedByAnotherModalComponent());

    auto dialog = makeDialog (1.0f);
    // No call here makes the dialog modal: constructing it has to be enough.
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_TRUE (editor.isCurrentlyBlockedByAnotherModalComponent());

    dialog.reset();
    EXPECT_FALSE (editor.isCurrentlyBlockedByAnotherModalComponent());
}

TEST_F (KSNDialogTest, NeverAsksForATaskbarEntry)
{
    auto dialog = makeDialog (1.0f);
    ASSERT_NE (dialog->getPeer(), nullptr);

    const int flags = dialog->getPeer()->getStyleFlags();
    EXPECT_EQ (flags & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowHasDropShadow, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    // JUCE asks for these flags when it makes the desktop window anew, so they must agree with
    // those of the window now open.
    EXPECT_EQ (dialog->getDesktopWindowStyleFlags(), flags);
}

TEST_F (KSNDialogTest, ARescaleWhileOpenChangesTheTitleBarAndTheWindowFollowsTheOverlay)
{
    auto dialog = makeDialog (1.0f);
    auto* overlay = dialog->getOverlay();

    // The two scales are set separately: the dialog's gives the title bar height, and the
    // overlay's changes its own size, which the window then has to follow without being resized
    // here.
    dialog->setScale (1.5f);
    overlay->setScale (1.5f);

    EXPECT_EQ (dialog->getTitleBarHeight(), 45);
    EXPECT_EQ (overlay->getWidth(), 540);
    EXPECT_EQ (overlay->getHeight(), 210);
    EXPECT_EQ (dialog->getHeight(), 210 + dialog->getContentComponentBorder().getTopAndBottom());
    EXPECT_EQ (dialog->getWidth(), 540 + dialog->getContentComponentBorder().getLeftAndRight());
}

TEST_F (KSNDialogTest, TheCloseButtonReachesDialogClosedAndTheListenerDeletesDialogAndOverlay)
{
    bool overlayDeleted = false;
    // The flag is declared before the dialog, so it is still there when the overlay's destructor
    // writes to it.
    auto dialog = makeDialog (1.25f, &overlayDeleted);
    OwnerLog owner;
    dialog->getOverlay()->addActionListener (&owner);
    dialog->getOverlay()->addChangeListener (&owner);

    Listener editor;
    editor.onClosed = [&] (KSNDialog* closing)
    {
        EXPECT_EQ (closing, dialog.get());
        dialog.reset();
    };
    dialog->addListener (&editor);

    // Title-bar buttons work only in the active window, as when the user clicks into it.
    // JUCE makes a window active on a later tick, and a window manager passing the focus around
    // under load may take the focus back before then: ask again until the window is active.
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            return dialog->isActiveWindow() ||
                   (focusWindow (*dialog) &&
                    pumpMessagesUntil ([&] { return dialog->isActiveWindow(); }, std::chrono::seconds (2)));
        }));
    ASSERT_NE (dialog->getCloseButton(), nullptr);
    dialog->getCloseButton()->triggerClick();
    // The click is delivered by a later message, so the dialog is gone only after messages have
    // been pumped.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog == nullptr; }));
    // Runs what is still queued after the deletion, so that a late message for the dialog or a
    // second call would show up below.
    ASSERT_TRUE (deliverPendingMessages());

    EXPECT_EQ (editor.calls, 1);
    EXPECT_TRUE (overlayDeleted);
    EXPECT_TRUE (owner.events.empty()) << "closing sends no answer";
}

TEST_F (KSNDialogTest, ListenersAreToldLastFirstAndTheWalkEndsWhenOneDeletesTheDialog)
{
    auto dialog = makeDialog (1.0f);
    std::vector<int> order;
    Listener first, second, third;
    first.onClosed = [&] (KSNDialog*) { order.push_back (1); };
    second.onClosed = [&] (KSNDialog*)
    {
        order.push_back (2);
        dialog.reset();
    };
    third.onClosed = [&] (KSNDialog*) { order.push_back (3); };

    dialog->addListener (&first);
    dialog->addListener (&second);
    dialog->addListener (&third);
    // A second registration of the same listener must not count: 3 appears once in the expected
    // order.
    dialog->addListener (&third);
    dialog->closeButtonPressed();

    // The walk goes from the last added to the first: third runs, second deletes the dialog, and
    // first is never reached.
    EXPECT_EQ (order, (std::vector<int>{ 3, 2 }));
    EXPECT_EQ (dialog, nullptr);
}

TEST_F (KSNDialogTest, ListenersRemovedDuringTheWalkCauseNoSkipAndNoCall)
{
    auto dialog = makeDialog (1.0f);
    std::vector<int> order;
    Listener first, second, third, fourth;
    first.onClosed = [&] (KSNDialog*) { order.push_back (1); };
    second.onClosed = [&] (KSNDialog* d)
    {
        order.push_back (2);
        d->removeListener (&second);
    };
    third.onClosed = [&] (KSNDialog*) { order.push_back (3); };
    fourth.onClosed = [&] (KSNDialog* d)
    {
        order.push_back (4);
        d->removeListener (&third);
        d->removeListener (&fourth);
    };

    for (auto* l : { &first, &second, &third, &fourth })
        dialog->addListener (l);
    dialog->closeButtonPressed();

    // The fourth removes the third before its turn and then itself, so the walk goes on with the
    // second. That one removes itself too, and the first still gets its call.
    EXPECT_EQ (order, (std::vector<int>{ 4, 2, 1 }));
    EXPECT_NE (dialog, nullptr);
}
} // namespace kestrune
