/*
 * Checks a preset selector made of two menus: the drop-down list of factory and user presets, and
 * a context menu with commands such as save, delete, copy and paste. The list is filled from
 * names, a factory count, in-use flags and a zero-based selected index; the context menu is built
 * on demand from the box's public flags. A right click or ctrl click asks for the context menu,
 * whose result goes to the parent component through MenuListener. Most tests inspect the built
 * menus as data, without a window on screen, and the snapshots draw the menu row by row for the
 * same reason.
 */
#include "framework/widgets/PresetComboBox.h"

#include "WidgetEvents.h"
#include "framework/lookandfeel/LookAndFeelToolbar.h"
#include "support/MessagePump.h"
#include "support/PaintBench.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// The fields are copied out of the menu, so the entries stay usable after a temporary menu, as
// buildContextMenu() returns, is gone.
struct MenuItemInfo
{
    int id;
    juce::String text;
    bool enabled;
    bool ticked;
};

/** The menu's entries in order; a separator appears as id 0 with the text "-". */
std::vector<MenuItemInfo> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemInfo> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.isSeparator ? 0 : item.itemID, item.isSeparator ? juce::String ("-") : item.text,
                           item.isEnabled, item.isTicked });
    }

    return items;
}

struct ChangeCounter : juce::ComboBox::Listener
{
    int calls = 0;
    void comboBoxChanged (juce::ComboBox*) override { ++calls; }
};

// The box passes the context menu's result to its parent, so this has to be both a component and a
// listener. It keeps each result, which lets a test assert that none came.
struct MenuParent : juce::Component, PresetComboBox::MenuListener
{
    std::vector<int> results;
    void handlePresetMenuResult (int result) override { results.push_back (result); }
};

// presetNames (20, 10) gives "Default", "Factory 2" to "Factory 20", then "USER001" to "USER010",
// with all factory names before the user names as fillPresetList expects from its count.
juce::StringArray presetNames (int factory, int user)
{
    juce::StringArray names;

    for (int i = 0; i < factory; ++i)
        names.add (i == 0 ? juce::String ("Default") : "Factory " + juce::String (i + 1));

    for (int i = 0; i < user; ++i)
        names.add ("USER" + juce::String (i + 1).paddedLeft ('0', 3));

    return names;
}
} // namespace

TEST (PresetComboBoxTest, ListHoldsFactoryPresetsASeparatorAndSavedUserSlotsEnabled)
{
    PresetComboBox box;
    ChangeCounter counter;
    box.addListener (&counter);

    juce::Array<bool> inUse;
    // One flag for each of the ten user slots, counted from the first user slot and not from the
    // start of the list; just slots 2 and 7 are in use.
    inUse.insertMultiple (0, false, 10);
    inUse.set (2, true);
    inUse.set (7, true);
    box.fillPresetList (presetNames (20, 10), 20, inUse, 22);

    const auto items = itemsOf (*box.getRootMenu());
    // 20 factory presets, one separator and 10 user slots.
    ASSERT_EQ (items.size(), 31u);

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (items[(size_t) i].id, i + 1);
        EXPECT_TRUE (items[(size_t) i].enabled);
    }

    EXPECT_EQ (items[20].text, "-");

    // The separator takes a place in the menu but no id. Factory entry i therefore has id i + 1,
    // while from entry 21 on the id equals the position.
    for (int i = 0; i < 10; ++i)
    {
        const auto& item = items[(size_t) (21 + i)];
        EXPECT_EQ (item.id, 21 + i);
        EXPECT_EQ (item.enabled, i == 2 || i == 7) << item.text;
    }

    // Ids are the preset index plus one, because JUCE keeps 0 for no selection. Index 22 becomes
    // id 23, which is user slot 2 and so "USER003".
    EXPECT_EQ (box.getSelectedId(), 23);
    EXPECT_EQ (box.getText(), "USER003");

    // Nothing pending either: a message posted after the fill runs with no change reported.
    auto flushed = false;
    juce::MessageManager::callAsync ([&flushed] { flushed = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&flushed] { return flushed; }));
    EXPECT_EQ (counter.calls, 0) << "set without notification";
    box.removeListener (&counter);
}

TEST (PresetComboBoxTest, NoSeparatorWithoutUserSlots)
{
    PresetComboBox box;
    // With no user slots the in-use array may be empty.
    box.fillPresetList (presetNames (20, 0), 20, {}, 4);

    const auto items = itemsOf (*box.getRootMenu());
    ASSERT_EQ (items.size(), 20u);
    EXPECT_EQ (items.back().id, 20);
    EXPECT_EQ (box.getSelectedId(), 5);

    // Filling again replaces the list rather than adding to it.
    box.fillPresetList (presetNames (20, 0), 20, {}, 0);
    EXPECT_EQ (box.getNumItems(), 20);
    EXPECT_EQ (box.getSelectedId(), 1);
}

// Follows the context menu from its short form to the full one, then switches the flags to see
// which items each of them enables. The flags are read when the menu is built, so a change shows
// up in the next buildContextMenu() call.
TEST (PresetComboBoxTest, MenuItemsAndFlags)
{
    PresetComboBox box;

    // No user slots: the reset item alone.
    auto items = itemsOf (box.buildContextMenu());
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[0].text, "Reset to Original State");
    EXPECT_FALSE (items[0].enabled);

    // A user slot active that has never been stored: only overwrite of the three flagged items.
    box.userPresetItemsShown = true;
    box.overwriteEnabled = true;
    items = itemsOf (box.buildContextMenu());

    // The order on screen differs from the order of the ids: 8 and 9 come before 5, 6 and 7. The
    // ids are what the parent receives as the result, so they are checked along with the texts.
    const std::vector<std::pair<int, const char*>> expected = {
        { 1, "Reset to Original State" },
        { 0, "-" },
        { 2, "Save As New Global User Preset..." },
        { 3, "Overwrite/Rename Selected User Preset..." },
        { 4, "Delete Selected User Preset" },
        { 0, "-" },
        { 8, "Save As Default State" },
        { 9, "Revert Default State To Factory Setting" },
        { 0, "-" },
        { 5, "Copy State (Ctrl+C)" },
        { 6, "Paste State (Ctrl+V)" },
        { 7, "Share State..." },
    };

    ASSERT_EQ (items.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (items[i].id, expected[i].first) << i;
        EXPECT_EQ (items[i].text, expected[i].second) << i;
        EXPECT_FALSE (items[i].ticked) << i;
    }

    // Builds a new menu on each call to pick up the current flags, and returns the ids in menu
    // order with separators left out.
    const auto enabledIds = [&box]
    {
        juce::Array<int> ids;
        for (const auto& item : itemsOf (box.buildContextMenu()))
            if (item.id != 0 && item.enabled)
                ids.add (item.id);
        return ids;
    };

    // Items 2, 8, 5, 6 and 7 need no enabling flag once the user preset items are shown; 3 is here
    // because of overwriteEnabled.
    EXPECT_EQ (enabledIds(), juce::Array<int> ({ 2, 3, 8, 5, 6, 7 }));

    box.resetEnabled = true;
    box.deleteEnabled = true;
    box.revertDefaultEnabled = true;
    EXPECT_EQ (enabledIds(), juce::Array<int> ({ 1, 2, 3, 4, 8, 9, 5, 6, 7 }));

    box.overwriteEnabled = false;
    box.deleteEnabled = false;
    EXPECT_EQ (enabledIds(), juce::Array<int> ({ 1, 2, 8, 9, 5, 6, 7 })) << "a factory preset active";
}

TEST (PresetComboBoxTest, ContextMenuClickIsTheRightButtonOrCtrl)
{
    EXPECT_TRUE (PresetComboBox::isContextMenuClick (rightButton));
    EXPECT_TRUE (PresetComboBox::isContextMenuClick (leftButton.withFlags (juce::ModifierKeys::ctrlModifier)));
    EXPECT_FALSE (PresetComboBox::isContextMenuClick (leftButton));
    EXPECT_FALSE (PresetComboBox::isContextMenuClick (leftButton.withFlags (juce::ModifierKeys::shiftModifier)));
}

TEST (PresetComboBoxTest, PopupClicksNeverOpenTheListAndADisabledBoxOpensNothing)
{
    MenuParent parent;
    PresetComboBox box;
    parent.setBounds (0, 0, 200, 40);
    parent.addAndMakeVisible (box);
    box.setBounds (10, 5, 129, 22);
    box.fillPresetList (presetNames (3, 0), 3, {}, 0);
    const juce::Point<float> p (20, 10);

    // A plain press opens the list.
    box.mouseDown (makeMouseEvent (box, p, leftButton, p));
    // This also proves that the event and its position can open the list, without which the checks
    // on the disabled box below would show little.
    EXPECT_TRUE (box.isPopupActive());
    box.hidePopup();

    // Ctrl + left (on Linux JUCE's popup-menu modifier is the right button only) opens no list.
    box.setEnabled (false);
    box.mouseDown (makeMouseEvent (box, p, leftButton.withFlags (juce::ModifierKeys::ctrlModifier), p));
    box.mouseDown (makeMouseEvent (box, p, rightButton, p));
    box.mouseDown (makeMouseEvent (box, p, leftButton, p));
    EXPECT_FALSE (box.isPopupActive());
    // dismissAllActiveMenus() returns whether any menu was open, so false means that the context
    // menu did not appear either.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (parent.results.empty());
}

TEST (PresetComboBoxTest, ScaleReachesTheMenuLookAndFeelAtTheNextLayout)
{
    PresetComboBox box;
    box.setBounds (0, 0, 129, 22);
    EXPECT_FLOAT_EQ (box.contextMenuLookAndFeel->scale, 1.0f);

    // setScale passes the value on to the menu's look and feel at once, without waiting for new
    // bounds.
    box.setScale (1.25f);
    EXPECT_FLOAT_EQ (box.scale, 1.25f);
    EXPECT_FLOAT_EQ (box.contextMenuLookAndFeel->scale, 1.25f);

    box.scale = 1.5f; // written directly: taken at the next layout
    EXPECT_FLOAT_EQ (box.contextMenuLookAndFeel->scale, 1.25f);
    box.resized();
    EXPECT_FLOAT_EQ (box.contextMenuLookAndFeel->scale, 1.5f);
}

TEST (PresetComboBoxTest, Snapshots)
{
    LookAndFeelToolbar lookAndFeel;
    PresetComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.fillPresetList (presetNames (20, 0), 20, {}, 0);

    for (auto scale : { 1.0f, 1.25f, 1.5f })
    {
        lookAndFeel.scale = scale;
        box.setScale (scale);
        // Adding 0.5 before floor rounds halves up: at 1.25 the size 161.25 by 27.5 becomes 161 by
        // 28.
        box.setBounds (0, 0, (int) std::floor (129 * scale + 0.5f), (int) std::floor (22 * scale + 0.5f));
        PaintBench::saveSnapshot (PaintBench::snapshot (box), "widgets", "presetComboBox", scale);

        // Leaves room for the twelve entries of the full menu, separators included, at 21 scaled
        // pixels each, plus 5 px above and below. At 1.25 a row is 26 px, which makes 322 px in
        // total.
        const auto menu = PaintBench::paint (
            300, 10 + 12 * (int) std::floor (21 * scale + 0.5f),
            [&] (juce::Graphics& g)
            {
                auto& menuLook = *box.contextMenuLookAndFeel;
                const auto width = 300;
                menuLook.drawPopupMenuBackground (g, width, g.getClipBounds().getHeight());
                box.userPresetItemsShown = true;
                box.overwriteEnabled = true;
                auto y = 5;

                for (const auto& item : itemsOf (box.buildContextMenu()))
                {
                    // Only the height is used, to place the next row; each row is drawn at the
                    // full menu width.
                    int w = 0, h = 0;
                    menuLook.getIdealPopupMenuItemSize (item.text, item.id == 0, 0, w, h);
                    // Item 2 is drawn highlighted, so a single picture shows normal, disabled and
                    // highlighted rows.
                    menuLook.drawPopupMenuItem (g, { 0, y, width, h }, item.id == 0, item.enabled, item.id == 2, false,
                                                false, item.text, {}, nullptr, nullptr);
                    y += h;
                }
            },
            juce::Colours::white);
        PaintBench::saveSnapshot (menu, "widgets", "presetMenu", scale);
    }

    box.setLookAndFeel (nullptr);
}
} // namespace kestrune
