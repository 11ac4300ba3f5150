// KestruneEditor: the context menu, the results of both menus and the answers of the dialogs.

#include "framework/editor/KestruneEditor.h"

#include "framework/overlays/AddUserPresetOverlay.h"
#include "framework/overlays/CannotCreatePresetOverlay.h"
#include "framework/overlays/DeleteUserPresetOverlay.h"
#include "framework/overlays/EditInstanceNameOverlay.h"
#include "framework/overlays/OverwriteDefaultPresetOverlay.h"
#include "framework/overlays/OverwriteUserPresetOverlay.h"
#include "framework/overlays/RevertDefaultPresetOverlay.h"
#include "framework/overlays/SharePresetOverlay.h"
#include "framework/platform/PlatformServices.h"

//==============================================================================
// The context menu

namespace kestrune
{
void KestruneEditor::appendContextMenuItems (juce::PopupMenu& menu)
{
    menu.addSectionHeader ("User Interface Scale");
    menu.addItem (scale100Item, "100%", true, uiScale == 1.0f);
    menu.addItem (scale125Item, "125%", true, uiScale == 1.25f);
    menu.addItem (scale150Item, "150%", true, uiScale == 1.5f);
    menu.addSeparator();
    menu.addItem (instanceNameItem, "Instance: " + kestruneProcessor.getInstanceName());
    menu.addSeparator();
    menu.addItem (PresetComboBox::copyStateItem, PresetComboBox::copyStateText);
    menu.addItem (PresetComboBox::pasteStateItem, PresetComboBox::pasteStateText);
    menu.addItem (PresetComboBox::shareStateItem, "Share State...");
}

void KestruneEditor::showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu)
{
    appendContextMenuItems (menu);
    menu.setLookAndFeel (&menuLookAndFeel);

    const auto at = e.getScreenPosition();
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 }),
        juce::ModalCallbackFunction::forComponent (menuResultToEditor, static_cast<juce::Component*> (this)));
}

//==============================================================================
// Menu results

void KestruneEditor::handlePresetMenuResult (int result)
{
    // The dialogs name the presets as the file holds them now.
    controller.refreshUserPresets();

    switch (result)
    {
        case PresetComboBox::resetToOriginalItem:
            controller.resetToOriginalState();
            kestruneProcessor.flushEditorChangesToHost();
            kestruneProcessor.notifyProcessorListeners();
            break;
        case PresetComboBox::saveAsNewUserPresetItem:
            showCreatePresetDialog ({});
            break;
        case PresetComboBox::overwriteUserPresetItem:
            presetDialogSlot = controller.getActivePresetIndex();
            showOverlayInDialog (std::make_unique<OverwriteUserPresetOverlay> ("OVERWRITE USER PRESET", controller));
            break;
        case PresetComboBox::deleteUserPresetItem:
        {
            juce::String name;
            {
                const kestrune::RankedScopedLock sl (controller.getLock());
                presetDialogSlot = controller.getManager().activeIndex;
                name = controller.getPresetName (presetDialogSlot);
            }
            showOverlayInDialog (std::make_unique<DeleteUserPresetOverlay> ("DELETE USER PRESET", name));
            break;
        }
        case PresetComboBox::copyStateItem:
            copyStateToClipboard();
            break;
        case PresetComboBox::pasteStateItem:
            pasteStateFromClipboard();
            break;
        case PresetComboBox::shareStateItem:
        {
            const auto stateText = getStateText();

            if (fitsAsStateText (stateText))
                showOverlayInDialog (std::make_unique<SharePresetOverlay> ("SHARE PRESET", stateText,
                                                                           kestruneProcessor.getProductInfo().name));
            else
                showTooLargeToCopy();

            break;
        }
        case PresetComboBox::saveAsDefaultStateItem:
            showOverlayInDialog (std::make_unique<OverwriteDefaultPresetOverlay> ("OVERWRITE DEFAULT PRESET"));
            break;
        case PresetComboBox::revertDefaultStateItem:
            showOverlayInDialog (std::make_unique<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET"));
            break;
        case scale100Item:
            chooseUIScale (1.0f);
            break;
        case scale125Item:
            chooseUIScale (1.25f);
            break;
        case scale150Item:
            chooseUIScale (1.5f);
            break;
        case instanceNameItem:
            showOverlayInDialog (EditInstanceNameOverlay::forProcessor ("RENAME INSTANCE", kestruneProcessor));
            break;
        default:
            // 0 is a dismissed menu; other numbers are no command.
            break;
    }
}

void KestruneEditor::menuResultToEditor (int result, juce::Component* component)
{
    auto* editor = dynamic_cast<KestruneEditor*> (component);

    if (editor != nullptr && isLiveEditor (editor))
        editor->handlePresetMenuResult (result);
}

void KestruneEditor::showCreatePresetDialog (const juce::String& name)
{
    // The slot is searched again when the answer arrives; this one only picks the dialog.
    if (findFreeUserPresetSlot() < 0)
    {
        showOverlayInDialog (std::make_unique<CannotCreatePresetOverlay> ("ALL USER PRESET SLOTS IN USE"));
        return;
    }

    auto dialog = std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", controller);

    if (name.isNotEmpty())
        dialog->setNameFromOutside (name);

    showOverlayInDialog (std::move (dialog));
}

void KestruneEditor::reportPresetFileResult (const ParamManager::FileResult& result, const juce::String& presetName,
                                             const juce::String& verb)
{
    using Status = ParamManager::FileResult::Status;

    if (result.ok())
        return;

    const auto text = result.describe (controller.getPresetFileName(), presetName, verb);

    if (result.status == Status::changedElsewhere)
        showInfoBanner (juce::Colours::orange, text, {}, 0, false);
    else
        kestrune::platform().messageBoxes->showMessage (juce::MessageBoxIconType::WarningIcon, "Preset not " + verb,
                                                        text, "Ok", this, {});
}

//==============================================================================
// Answers of overlays, dialogs and banners

void KestruneEditor::actionListenerCallback (const juce::String& message)
{
    // The settings page's strings and its check button (KestruneEditorSettings.cpp).
    if (handleSettingsAction (message))
        return;

    if (message == "addUserPresetOverlay_add")
    {
        // The exact class: the overwrite dialog is an AddUserPresetOverlay too. The name saved is
        // the one checked: a name the rule refuses now (a duplicate, a blank) is never saved,
        // however the answer came.
        auto* dialog = dynamic_cast<AddUserPresetOverlay*> (dialogs.getDialogOverlay());

        if (dialog == nullptr || dynamic_cast<OverwriteUserPresetOverlay*> (dialog) != nullptr ||
            !dialog->isCommittedNameAccepted())
            return;

        // The file decides the slot when the answer arrives: one taken meanwhile is never used.
        const auto name = dialog->getPresetName();
        const int slot = findFreeUserPresetSlot();
        const auto result = controller.saveUserPreset (slot >= 0 ? slot : controller.getManager().factoryCount, name);
        reportPresetFileResult (result, name, "saved");

        if (result)
            kestruneProcessor.notifyProcessorListeners();
    }
    else if (message == "overwriteUserPresetOverlay_add")
    {
        auto* dialog = dynamic_cast<OverwriteUserPresetOverlay*> (dialogs.getDialogOverlay());

        if (dialog == nullptr || !dialog->isCommittedNameAccepted())
            return;

        juce::String activeName;
        int active = 0;
        bool userPreset = false;
        {
            const kestrune::RankedScopedLock sl (controller.getLock());
            active = controller.getManager().activeIndex;
            activeName = controller.getPresetName (active);
            userPreset = active >= controller.getManager().factoryCount;
        }

        // The host may have selected another preset while the dialog was open: only the user
        // preset the dialog opened for is renamed or overwritten, never a factory preset.
        if (!userPreset || active != presetDialogSlot)
            return;

        // Still selected, but the file now holds another preset there (the list follows it).
        if (activeName != dialog->getOpenedPresetName())
        {
            reportPresetFileResult (ParamManager::FileResult::changedElsewhere(), dialog->getOpenedPresetName(),
                                    "saved");
            return;
        }

        // Written only while the file still holds the preset the dialog named, renamed or not.
        const auto result = controller.overwriteActivePreset (dialog->getPresetName());
        reportPresetFileResult (result, activeName, "saved");

        if (result && dialog->getPresetName() != activeName)
            kestruneProcessor.notifyProcessorListeners();
    }
    else if (message == "deleteUserPresetOverlay_delete")
    {
        auto* dialog = dynamic_cast<DeleteUserPresetOverlay*> (dialogs.getDialogOverlay());

        if (dialog == nullptr)
            return;

        // Only the preset the user was asked about: the host may have selected another one
        // while the dialog was open, or the file may now hold another preset in its slot.
        {
            const kestrune::RankedScopedLock sl (controller.getLock());
            const int active = controller.getManager().activeIndex;

            if (active != presetDialogSlot)
                return;

            if (controller.getPresetName (active) != dialog->getPresetName())
            {
                reportPresetFileResult (ParamManager::FileResult::changedElsewhere(), dialog->getPresetName(),
                                        "deleted");
                return;
            }
        }

        const auto result = controller.deleteActiveUserPreset();
        reportPresetFileResult (result, dialog->getPresetName(), "deleted");

        if (!result)
            return;

        kestruneProcessor.flushEditorChangesToHost();
        kestruneProcessor.notifyProcessorListeners();
    }
    else if (message == "revertDefaultPresetOverlay_revert")
    {
        controller.revertDefaultState();
        kestruneProcessor.flushEditorChangesToHost();
    }
    else if (message == "overwriteDefaultPresetOverlay_overwrite")
    {
        reportPresetFileResult (controller.saveAsDefaultState(), controller.getPresetName (0), "saved");
    }
    else if (message == "updateNotificationBanner_download")
    {
        kestrune::UpdateCheck::openProductPage();
    }
    // "editInstanceNamerOverlay_rename" needs nothing (the dialog renamed the instance itself),
    // nor do unknown strings.
}
} // namespace kestrune
