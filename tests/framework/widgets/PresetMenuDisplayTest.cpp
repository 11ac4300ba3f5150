/*
 * Opens real menus on a display and follows them until they close, which needs desktop windows,
 * keyboard focus and a running message loop. A menu is detected by counting native windows: each
 * test brings up its own window, notes the count, triggers the menu and pumps messages until the
 * count rises. The menus are then dismissed, or closed along with their parent, and the tests
 * check who receives the result.
 */
#include "framework/widgets/ComboSlider.h"
#include "framework/widgets/PresetComboBox.h"

#include "WidgetEvents.h"
#include "support/DisplayTest.h"
#include "support/MessagePump.h"

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** The editor's stand-in: a desktop window that is the box's parent and takes the menu's
    result. */
struct MenuParent final : juce::Component, PresetComboBox::MenuListener
{
    MenuParent()
    {
        setBounds (100, 100, 300, 100);
        addAndMakeVisible (box);
        box.setBounds (66, 3, 129, 22);
        addToDesktop (0);
        setVisible (true);
    }

    // As the editor closes: its open menus go with it (JUCE's stay while their target is gone).
    ~MenuParent() override { juce::PopupMenu::dismissAllActiveMenus(); }

    void handlePresetMenuResult (int result) override { sink->push_back (result); }

    PresetComboBox box;
    std::vector<int> results;
    // Points at the parent's own list by default. A test that destroys the parent redirects it to
    // a vector that lives longer, so that a late result could still be seen.
    std::vector<int>* sink = &results;
};

// peersBefore must be taken after the test's own window is on the desktop, or that window would be
// mistaken for the menu.
bool menuShown (int peersBefore)
{
    return pumpMessagesUntil ([peersBefore] { return juce::ComponentPeer::getNumPeers() > peersBefore; });
}

class PresetMenuDisplayTest : public DisplayTest
{
};
} // namespace

TEST_F (PresetMenuDisplayTest, RightClickAndCtrlClickOpenTheMenuAndItsResultReachesTheParent)
{
    for (auto mods : { rightButton, leftButton.withFlags (juce::ModifierKeys::ctrlModifier) })
    {
        // A new parent for each kind of click, so results starts out empty.
        MenuParent parent;
        ASSERT_TRUE (focusWindow (parent));
        const auto peersBefore = juce::ComponentPeer::getNumPeers();
        const juce::Point<float> p (10, 10);

        parent.box.mouseDown (makeMouseEvent (parent.box, p, mods, p));
        ASSERT_TRUE (menuShown (peersBefore)) << "the context menu never appeared";
        EXPECT_FALSE (parent.box.isPopupActive()) << "the preset list stays closed";
        EXPECT_TRUE (parent.results.empty());

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpMessagesUntil ([&parent] { return !parent.results.empty(); }));
        // A dismissed menu still reports to the parent, with 0, JUCE's result for no choice.
        EXPECT_EQ (parent.results, std::vector<int>{ 0 });
    }
}

TEST_F (PresetMenuDisplayTest, AResultAfterTheEditorIsGoneCallsNothing)
{
    std::vector<int> results;
    auto parent = std::make_unique<MenuParent>();
    parent->sink = &results;
    ASSERT_TRUE (focusWindow (*parent));
    const auto peersBefore = juce::ComponentPeer::getNumPeers();

    parent->box.showContextMenu();
    ASSERT_TRUE (menuShown (peersBefore));

    // The editor closes with its menu open: the menu goes with it and delivers its result to
    // nobody.
    parent.reset();
    // The count noted before included the parent's window. With the parent gone but the menu still
    // open it would be equal, so a lower count means that both have closed.
    EXPECT_TRUE (pumpMessagesUntil ([peersBefore] { return juce::ComponentPeer::getNumPeers() < peersBefore; }));
    EXPECT_TRUE (results.empty());
}

TEST_F (PresetMenuDisplayTest, ComboSliderListOpensOnRelease)
{
    juce::Component window;
    ComboSlider combo;
    window.setBounds (100, 100, 200, 60);
    window.addAndMakeVisible (combo);
    combo.setBounds (10, 10, 120, 24);
    combo.addItem ("Linear", 1);
    combo.addItem ("Silky", 2);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (focusWindow (window));

    const auto peersBefore = juce::ComponentPeer::getNumPeers();
    const juce::Point<float> p (20, 12);
    combo.mouseDown (makeMouseEvent (combo, p, leftButton, p));
    combo.mouseUp (makeMouseEvent (combo, p, noMods, p));
    EXPECT_TRUE (menuShown (peersBefore)) << "the list never opened";

    juce::PopupMenu::dismissAllActiveMenus();
    // Here the window stays open, so closing the list brings the count back to exactly what it
    // was.
    EXPECT_TRUE (pumpMessagesUntil ([peersBefore] { return juce::ComponentPeer::getNumPeers() == peersBefore; }));
}
} // namespace kestrune
