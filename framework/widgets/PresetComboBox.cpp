#include "framework/widgets/PresetComboBox.h"

namespace kestrune
{
PresetComboBox::PresetComboBox() : juce::ComboBox (juce::String())
{
    setRepaintsOnMouseActivity (false);
    setPaintingIsUnclipped (true);
}

PresetComboBox::~PresetComboBox() = default;

void PresetComboBox::fillPresetList (const juce::StringArray& names, int numFactoryPresets,
                                     const juce::Array<bool>& userSlotInUse, int activeIndex)
{
    clear (juce::dontSendNotification);

    const auto factoryCount = juce::jmin (numFactoryPresets, names.size());

    for (int i = 0; i < factoryCount; ++i)
        if (names[i].isNotEmpty())
            addItem (names[i], i + 1);

    if (!userSlotInUse.isEmpty())
    {
        addSeparator();

        for (int slot = 0; slot < userSlotInUse.size(); ++slot)
        {
            const auto index = numFactoryPresets + slot;

            if (names[index].isNotEmpty())
            {
                addItem (names[index], index + 1);
                setItemEnabled (index + 1, userSlotInUse[slot]);
            }
        }
    }

    setSelectedId (activeIndex + 1, juce::dontSendNotification);
}

juce::PopupMenu PresetComboBox::buildContextMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (contextMenuLookAndFeel.get());
    menu.addItem (resetToOriginalItem, "Reset to Original State", resetEnabled, false);

    if (userPresetItemsShown)
    {
        menu.addSeparator();
        menu.addItem (saveAsNewUserPresetItem, "Save As New Global User Preset...", true, false);
        menu.addItem (overwriteUserPresetItem, "Overwrite/Rename Selected User Preset...", overwriteEnabled, false);
        menu.addItem (deleteUserPresetItem, "Delete Selected User Preset", deleteEnabled, false);
        menu.addSeparator();
        menu.addItem (saveAsDefaultStateItem, "Save As Default State", true, false);
        menu.addItem (revertDefaultStateItem, "Revert Default State To Factory Setting", revertDefaultEnabled, false);
        menu.addSeparator();
        menu.addItem (copyStateItem, copyStateText, true, false);
        menu.addItem (pasteStateItem, pasteStateText, true, false);
        menu.addItem (shareStateItem, "Share State...", true, false);
    }

    return menu;
}

void PresetComboBox::showContextMenu()
{
    // The callback holds the look-and-feel until JUCE has deleted the menu's window, and reaches
    // the parent only while it lives.
    buildContextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                      [parent = juce::Component::SafePointer<juce::Component> (getParentComponent()),
                                       keepDrawing = contextMenuLookAndFeel] (int result)
                                      {
                                          if (auto* listener = dynamic_cast<MenuListener*> (parent.getComponent()))
                                              listener->handlePresetMenuResult (result);
                                      });
}

bool PresetComboBox::isContextMenuClick (const juce::ModifierKeys& mods) noexcept
{
    return mods.isRightButtonDown() || mods.isCtrlDown();
}

void PresetComboBox::mouseDown (const juce::MouseEvent& event)
{
    // The list and the menu show the presets as they are now, not as this instance last saw them.
    if (onBeforeShowing != nullptr && isEnabled())
        onBeforeShowing();

    // JUCE opens the list on a plain press only; a popup-menu click leaves it closed. On Linux
    // that means the right button alone, so a Ctrl + left press would still open the list.
    if (!isContextMenuClick (event.mods))
        juce::ComboBox::mouseDown (event);

    if (!isEnabled() || !isContextMenuClick (event.mods))
        return;

    showContextMenu();
}

void PresetComboBox::resized()
{
    juce::ComboBox::resized();
    contextMenuLookAndFeel->scale = scale;
}

void PresetComboBox::setScale (float newScale)
{
    if (newScale == scale)
        return;

    scale = newScale;
    resized();
}
} // namespace kestrune
