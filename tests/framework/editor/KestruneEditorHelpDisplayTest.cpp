#include "EditorTestSupport.h"
#include "framework/overlays/HoverTick.h"
#include "support/FakePlatform.h"
#include "support/PaintBench.h"

namespace kestrune::test
{
namespace
{
/** The tip is a desktop window of its own: these run under the virtual display. */
class EditorHelpDisplayTest : public EditorTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh ctest -L display";
    }

    /** The editor in a window of its own, placed before it is mapped (twm would ask for a place). */
    TestEditor& openEditorWindow()
    {
        auto& e = openEditor (715, 400);
        e.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        e.setTopLeftPosition (200, 150);
        e.setVisible (true);
        return e;
    }

    FakePlatform platform;
};
} // namespace

TEST_F (EditorHelpDisplayTest, TheTipIsAClickThroughAlwaysOnTopWindowBesideItsButton)
{
    auto& e = openEditorWindow();
    e.helpButton.setToggleState (true, juce::sendNotificationSync);
    ASSERT_NE (e.helpOverlay, nullptr);

    auto& tip = e.helpOverlay->tip;
    auto* peer = tip.getPeer();
    ASSERT_NE (peer, nullptr);
    const int flags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                      juce::ComponentPeer::windowIgnoresKeyPresses;
    EXPECT_EQ (peer->getStyleFlags() & flags, flags);
    EXPECT_TRUE (tip.isAlwaysOnTop());
    EXPECT_FALSE (tip.isVisible());

    // One tick as the timer makes it, with the editor focused and the mouse on the button.
    hoverAt (*e.helpOverlay, e.settingsButton.getBounds().getCentre());

    ASSERT_TRUE (tip.isShowing());
    EXPECT_EQ (tip.title, "Settings");
    const auto button = e.settingsButton.getScreenBounds();
    const auto window = tip.getScreenBounds();
    // The body 14 px below the button, the window's margin (14 px at this scale) around it.
    EXPECT_EQ (window.getY(), button.getBottom());
    EXPECT_EQ (window.getCentreX(), button.getCentreX());

    PaintBench::saveSnapshot (tip.createComponentSnapshot (tip.getLocalBounds()), "DynamicHelpTipOnDisplay", "settings",
                              e.getUIScale());
}

TEST_F (EditorHelpDisplayTest, TheTimerShowsTheTipOfTheButtonUnderTheMouse)
{
    auto& e = openEditorWindow();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.isShowing() && e.getPeer() != nullptr; }));

    e.helpButton.setToggleState (true, juce::sendNotificationSync);
    ASSERT_NE (e.helpOverlay, nullptr);

    e.toFront (true);

    // The window manager decorates and moves the window in its own time: the pointer follows the
    // button and the focus is asked for again until the tip shows.
    const auto pointAtUndo = [&]
    {
        if (!e.getPeer()->isFocused())
            e.getPeer()->grabFocus();

        const auto centre = e.getToolbar().undoButton.getScreenBounds().getCentre();
        if (juce::Desktop::getMousePosition() != centre)
            juce::Desktop::setMousePosition (centre);

        return e.helpOverlay->tip.isVisible();
    };
    const auto& t = e.helpOverlay->tracking;
    ASSERT_TRUE (pumpMessagesUntil (pointAtUndo))
        << "hovered " << t.hoveredRegion << " shown " << t.shownRegion << " focused " << e.getPeer()->isFocused();
    EXPECT_EQ (e.helpOverlay->tip.title, "Undo/Redo");

    e.helpButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (e.helpOverlay, nullptr);
}
} // namespace kestrune::test
