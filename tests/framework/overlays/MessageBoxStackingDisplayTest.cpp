// The real message boxes over the real dialog window, both always on top, on the virtual display
// under twm and again under openbox (ctest label display_openbox): the box stays where the user
// can answer it. The stacking order is read from the X server.

#include "OwnerLog.h"
#include "framework/overlays/KSNDialog.h"
#include "framework/platform/PlatformServices.h"
#include "support/DisplayTest.h"
#include "support/RealPointer.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** As large as the settings page, so there is room to click beside a box. */
struct PageOverlay final : WindowOverlay
{
    PageOverlay() : WindowOverlay ("SETTINGS") { setBounds (0, 0, 575, 450); }
};

/** Stands in for the editor: a window of its own behind the dialog. */
struct StandInEditor final : juce::Component
{
    StandInEditor()
    {
        // Placed before it maps, so twm never places it by hand; resizable for syncWithWindowManager.
        addToDesktop (juce::ComponentPeer::windowIsResizable);
        setBounds (100, 100, 800, 600);
        setVisible (true);
    }
};

/** A user's click as far as the application goes: a blocked click reaches only the global listeners. */
struct ClickLog final : juce::MouseListener
{
    ClickLog() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~ClickLog() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseMove (const juce::MouseEvent&) override { ++moves; }
    int presses = 0, moves = 0;
};

/** Waits until the window manager has handled what it was asked so far (by JUCE too, once JUCE
    has sent it): it handles requests in order, so a resize of a window it manages, asked now,
    comes back only after them. */
bool syncWithWindowManager (juce::ComponentPeer& managed)
{
    OwnXConnection x;
    if (x.display == nullptr)
        return false;

    const auto window = (::Window) managed.getNativeHandle();
    XWindowAttributes attributes{};
    XGetWindowAttributes (x.display, window, &attributes);
    XSelectInput (x.display, window, StructureNotifyMask);
    const int width = attributes.width + (attributes.width % 2 == 0 ? 1 : -1);
    XResizeWindow (x.display, window, (unsigned) width, (unsigned) attributes.height);
    XFlush (x.display);

    return pumpMessagesUntil (
        [&]
        {
            XEvent event;
            while (XCheckTypedWindowEvent (x.display, window, ConfigureNotify, &event))
                if (event.xconfigure.width == width)
                    return true;
            return false;
        });
}

/** The window of ours on top of the other, as the desktop stacks them: their frames' order
    among the root's children (bottom first). False when either cannot be read. */
bool isStackedAbove (juce::ComponentPeer& upper, juce::ComponentPeer& lower)
{
    OwnXConnection x;
    if (x.display == nullptr)
        return false;

    ScopedXErrorTrap trap;
    const auto frameOf = [&x] (::Window w)
    {
        for (;;)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (x.display, w, &root, &parent, &children, &count) == 0)
                return ::Window (0);
            if (children != nullptr)
                XFree (children);
            if (parent == root)
                return w;
            w = parent;
        }
    };
    const auto upperFrame = frameOf ((::Window) upper.getNativeHandle());
    const auto lowerFrame = frameOf ((::Window) lower.getNativeHandle());

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (trap.failed (x.display) || upperFrame == 0 || lowerFrame == 0 ||
        XQueryTree (x.display, DefaultRootWindow (x.display), &root, &parent, &children, &count) == 0)
        return false;

    int upperAt = -1, lowerAt = -1;
    for (unsigned int i = 0; i < count; ++i)
    {
        upperAt = children[i] == upperFrame ? (int) i : upperAt;
        lowerAt = children[i] == lowerFrame ? (int) i : lowerAt;
    }
    XFree (children);
    return upperAt > lowerAt && lowerAt >= 0;
}

struct BoxCase
{
    const char* title;
    bool question;
};
// The boxes a user meets over the settings and share dialogs: one button, or a question.
constexpr BoxCase boxCases[] = { { "Local data export complete", false },
                                 { "Can't open e-mail", false },
                                 { "Deletion of local data", true } };

class MessageBoxStackingTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        if (IsSkipped())
            return;
        editor = std::make_unique<StandInEditor>();
        dialog = std::make_unique<KSNDialog> (std::make_unique<PageOverlay>(), 1.0f);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return isViewable (*dialog->getPeer()); }));
    }

    void TearDown() override
    {
        if (box != nullptr)
        {
            box->exitModalState (0);
            pumpMessagesUntil ([this] { return box == nullptr; });
        }
        dialog.reset();
        editor.reset();
    }

    /** Shows the real box for the dialog's page and waits until the desktop shows it. */
    void showBox (const BoxCase& c)
    {
        auto& boxes = *platform().messageBoxes;
        if (c.question)
            boxes.showOkCancel (juce::MessageBoxIconType::QuestionIcon, c.title, "Do you really want to proceed?",
                                "Yes", "Cancel", dialog->getOverlay(), {});
        else
            boxes.showMessage (juce::MessageBoxIconType::NoIcon, c.title, "Done.", "Ok", dialog->getOverlay(), {});

        ASSERT_TRUE (pumpMessagesUntil (
            [this]
            {
                box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
                return box != nullptr && box->getPeer() != nullptr && isViewable (*box->getPeer());
            }));
        ASSERT_EQ (box->getName(), c.title);
    }

    /** A point of the dialog left of where its boxes open, on the screen, another one at each
        step: xdotool waits for the pointer to move, which it never does to where it is. */
    juce::Point<int> besideTheBoxes (int step) const
    {
        const auto dialogArea = windowAreaOnScreen (*dialog->getPeer());
        return { dialogArea.getX() + 12 + 8 * step, dialogArea.getCentreY() };
    }

    bool boxAboveDialog() const { return isStackedAbove (*box->getPeer(), *dialog->getPeer()); }

    /** Once JUCE has answered what reached it and the window manager has handled what it was
        asked, the box is (or soon comes back) above the dialog. */
    void expectBoxAboveDialogOnceAllIsHandled()
    {
        ASSERT_TRUE (deliverPendingMessages());
        ASSERT_TRUE (syncWithWindowManager (*editor->getPeer()));
        EXPECT_TRUE (pumpMessagesUntil ([this] { return boxAboveDialog(); }));
    }

    void closeBox()
    {
        box->exitModalState (0);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return box == nullptr; }));
    }

    std::unique_ptr<StandInEditor> editor;
    std::unique_ptr<KSNDialog> dialog;
    juce::Component::SafePointer<juce::AlertWindow> box;
};
} // namespace

TEST_F (MessageBoxStackingTest, ABoxStaysAboveItsDialogWhenTheUserClicksTheDialogBesideIt)
{
    // openbox lifts a clicked window; JUCE answers a click on a window its box blocks by
    // stacking the modal windows again.
    int step = 0;
    for (const auto& c : boxCases)
    {
        SCOPED_TRACE (c.title);
        ASSERT_NO_FATAL_FAILURE (showBox (c));
        ASSERT_TRUE (pumpMessagesUntil ([this] { return boxAboveDialog(); }));

        const auto point = besideTheBoxes (step++);
        ASSERT_FALSE (windowAreaOnScreen (*box->getPeer()).contains (point));
        ClickLog clicks;
        ASSERT_TRUE (clickRealPointerAt (point));
        ASSERT_TRUE (pumpMessagesUntil ([&clicks] { return clicks.presses > 0; }));
        ASSERT_NO_FATAL_FAILURE (expectBoxAboveDialogOnceAllIsHandled());
        ASSERT_NO_FATAL_FAILURE (closeBox());
    }
}

TEST_F (MessageBoxStackingTest, ABoxStaysAboveItsDialogWhenThePointerComesOntoTheDialog)
{
    // twm gives the keyboard focus to the window under the pointer, and JUCE answers the focus
    // of a window its box blocks by stacking the modal windows again: so a box went behind its
    // dialog with no click (a chooser closing leaves the pointer on the dialog).
    int step = 0;
    for (const auto& c : boxCases)
    {
        SCOPED_TRACE (c.title);
        ASSERT_TRUE (moveRealPointerTo ({ 1900 - step, 1060 }));
        ASSERT_NO_FATAL_FAILURE (showBox (c));
        ASSERT_TRUE (pumpMessagesUntil ([this] { return boxAboveDialog(); }));

        ClickLog pointer;
        ASSERT_TRUE (moveRealPointerTo (besideTheBoxes (step++)));
        ASSERT_TRUE (pumpMessagesUntil ([&pointer] { return pointer.moves > 0; }));
        ASSERT_NO_FATAL_FAILURE (expectBoxAboveDialogOnceAllIsHandled());
        ASSERT_NO_FATAL_FAILURE (closeBox());
    }
}
} // namespace kestrune
