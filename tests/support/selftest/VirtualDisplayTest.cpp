#include "support/DisplayTest.h"
#include "support/MessagePump.h"
#include "support/WindowPixels.h"

#include <gtest/gtest-spi.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** A desktop window that counts the paints the X server's exposes lead to. */
struct PaintedWindow final : juce::Component
{
    PaintedWindow()
    {
        setBounds (100, 100, 300, 200);
        setOpaque (true);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkslategrey);
        ++paints;
    }

    int paints = 0;
};

class VirtualDisplayTest : public DisplayTest
{
};
} // namespace

// The bench itself: later tests open dialogs, menus and tips on this display.
TEST_F (VirtualDisplayTest, ARealWindowIsMappedAndPainted)
{
    PaintedWindow window;

    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&window] { return window.paints > 0; })) << "never painted";
    EXPECT_TRUE (window.isShowing());
}

TEST_F (VirtualDisplayTest, AnAsyncPopupMenuOpensAndDismissingItDeliversZero)
{
    PaintedWindow window;
    ASSERT_TRUE (focusWindow (window));
    const int peersBefore = juce::ComponentPeer::getNumPeers();

    juce::PopupMenu menu;
    menu.addItem (1, "First");
    menu.addItem (2, "Second");
    std::optional<int> result;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&window),
                        [&result] (int chosen) { result = chosen; });

    EXPECT_TRUE (pumpMessagesUntil ([peersBefore] { return juce::ComponentPeer::getNumPeers() > peersBefore; }))
        << "the menu's window never appeared";
    EXPECT_FALSE (result.has_value());

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpMessagesUntil ([&result] { return result.has_value(); })) << "no result delivered";
    EXPECT_EQ (*result, 0);
    EXPECT_TRUE (pumpMessagesUntil ([peersBefore] { return juce::ComponentPeer::getNumPeers() == peersBefore; }))
        << "the menu's window stayed";
}

TEST_F (VirtualDisplayTest, TextRoundTripsThroughTheSystemClipboard)
{
    // Both the X selection's owner and reader here are this process, as when a user copies a
    // preset name in one editor and pastes it in another.
    PaintedWindow window;
    ASSERT_TRUE (pumpMessagesUntil ([&window] { return window.paints > 0; }));

    const juce::String texts[] = { "Low Shelf 100 Hz +4 dB",
                                   juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x9c\x93 \xe2\x88\x9e") };

    for (const auto& text : texts)
    {
        juce::SystemClipboard::copyTextToClipboard (text);
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), text);
    }
}

// Xlib's own handler would end the process here, and with it every report of the test.
TEST_F (VirtualDisplayTest, AnXErrorFailsTheTestAndTheTestGoesOn)
{
    OwnXConnection x;
    ASSERT_NE (x.display, nullptr);

    EXPECT_NONFATAL_FAILURE (
        {
            XWindowAttributes attributes{};
            XGetWindowAttributes (x.display, (::Window) 1, &attributes);
            XSync (x.display, False);
        },
        "BadWindow");
}

// JUCE asks which window has the focus and walks up the tree from it (XQueryTree); the window
// manager may destroy that window, its frame, in between. Another program's window gone is no
// fault of ours; one of ours gone still fails the test.
TEST_F (VirtualDisplayTest, AWalkUpFromAWindowAnotherProgramDestroyedMeanwhileFailsOnlyForOurOwn)
{
    OwnXConnection windowManager, x;
    ASSERT_NE (windowManager.display, nullptr);
    ASSERT_NE (x.display, nullptr);

    const auto destroyedWindowOf = [] (::Display* display)
    {
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow (display, window);
        XSync (display, False);
        return window;
    };
    const auto walkUpFrom = [&x] (::Window window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (x.display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
            XFree (children);
    };

    walkUpFrom (destroyedWindowOf (windowManager.display));
    EXPECT_NONFATAL_FAILURE (walkUpFrom (destroyedWindowOf (x.display)), "BadWindow");
}

TEST_F (VirtualDisplayTest, PixelsAreReadWhileTheServerShowsTheWindowAndNeverFailOtherwise)
{
    PaintedWindow window;
    auto& peer = *window.getPeer();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.paints > 0 && isViewable (peer); }));

    // The server shows the paint once JUCE's image has reached it.
    juce::Image shown;
    EXPECT_TRUE (pumpMessagesUntil (
        [&]
        {
            shown = grabWindowPixels (peer);
            return shown.isValid() && shown.getPixelAt (150, 100) == juce::Colour (juce::Colours::darkslategrey);
        }));
    EXPECT_EQ (shown.getBounds(), window.getLocalBounds());

    window.setVisible (false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !isViewable (peer); }));
    EXPECT_FALSE (grabWindowPixels (peer).isValid());
}
} // namespace kestrune
