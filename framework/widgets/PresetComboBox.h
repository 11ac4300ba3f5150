#pragma once

#include "framework/lookandfeel/LookAndFeelContextMenu.h"

#include <functional>
#include <memory>

namespace kestrune
{
/**
    The toolbar's preset selector: a combo box whose list holds the presets and whose right click
    (or Ctrl + left click: JUCE's popup-menu modifier on Linux is the right button only) opens the
    preset context menu. The editor owns it, is its parent component, fills its list, writes the
    five menu flags every frame and handles the chosen command.

    The menu is asynchronous: its result goes to the parent component, when that still exists and
    is a PresetComboBox::MenuListener, through MenuListener::handlePresetMenuResult. Result 0 (the
    menu dismissed) is delivered too; the listener ignores it. Message thread only.
*/
class PresetComboBox : public juce::ComboBox
{
public:
    /** The commands of the context menu; the numbers are what handlePresetMenuResult receives. */
    enum MenuItemId
    {
        resetToOriginalItem = 1,
        saveAsNewUserPresetItem = 2,
        overwriteUserPresetItem = 3,
        deleteUserPresetItem = 4,
        copyStateItem = 5,
        pasteStateItem = 6,
        shareStateItem = 7,
        saveAsDefaultStateItem = 8,
        revertDefaultStateItem = 9
    };

    /** The copy and paste items' texts, with the shortcuts the editor takes on this system. */
#if JUCE_MAC
    static constexpr const char* copyStateText = "Copy State (Cmd+C)";
    static constexpr const char* pasteStateText = "Paste State (Cmd+V)";
#else
    static constexpr const char* copyStateText = "Copy State (Ctrl+C)";
    static constexpr const char* pasteStateText = "Paste State (Ctrl+V)";
#endif

    /** Implemented by the box's parent (the editor): receives every result of the context menu,
        0 when it was dismissed. Called on the message thread after the menu has closed, only
        while the parent is alive. */
    class MenuListener
    {
    public:
        virtual ~MenuListener() = default;
        virtual void handlePresetMenuResult (int result) = 0;
    };

    PresetComboBox();
    ~PresetComboBox() override;

    /** Fills the list: the factory presets with ids 1 .. numFactoryPresets, then, when
        userSlotInUse is not empty, a separator and one item per user slot (ids after the factory
        ones) enabled only while that slot is in use. names holds every preset's name in slot
        order (factory then user slots). The selected id becomes activeIndex + 1, without
        notification. Empty names are skipped, as ComboBox::addItem refuses them. */
    void fillPresetList (const juce::StringArray& names, int numFactoryPresets, const juce::Array<bool>& userSlotInUse,
                         int activeIndex);

    /** The context menu as the flags give it now. */
    juce::PopupMenu buildContextMenu();
    /** Shows the context menu beside the box; its result goes to the parent (see MenuListener). */
    void showContextMenu();

    void mouseDown (const juce::MouseEvent&) override;
    /** Called on a press, before the list or the context menu opens. */
    std::function<void()> onBeforeShowing;
    void resized() override;

    /** Stores the UI scale and lays the box out again when it changed. */
    virtual void setScale (float newScale);

    /** Whether an event is the context-menu click: the right button, or Ctrl held. */
    static bool isContextMenuClick (const juce::ModifierKeys&) noexcept;

    /** Draws the context menu only. Shared with every menu still open, so a menu left open
        when the box goes (the editor closing) never outlives the look-and-feel it draws with. */
    const std::shared_ptr<LookAndFeelContextMenu> contextMenuLookAndFeel = std::make_shared<LookAndFeelContextMenu>();

    // Menu flags, written by the editor's frame update.
    bool resetEnabled = false;         ///< the state differs from the active preset as loaded
    bool overwriteEnabled = false;     ///< a user slot is active
    bool deleteEnabled = false;        ///< a saved user slot is active
    bool userPresetItemsShown = false; ///< the product has user preset slots
    bool revertDefaultEnabled = false; ///< the default preset was overwritten

    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};
} // namespace kestrune
