/*
 * Drives an editor through menu results, dialog buttons and answer strings, and checks what
 * reaches the presets, the settings file, the clipboard and the processor's follow-ups. A typical
 * test opens the editor, saves a preset, opens a dialog by its menu result, clears followUps so
 * that only the answer's effects count, then clicks and pumps messages until the dialog is gone.
 * Several tests change the presets between question and answer, through the controller or a second
 * product instance on the same settings file, and expect the late answer to write nothing.
 */
#include "EditorTestSupport.h"

#include "framework/overlays/AddUserPresetOverlay.h"
#include "framework/overlays/CannotCreatePresetOverlay.h"
#include "framework/overlays/DeleteUserPresetOverlay.h"
#include "framework/overlays/EditInstanceNameOverlay.h"
#include "framework/overlays/OverwriteDefaultPresetOverlay.h"
#include "framework/overlays/OverwriteUserPresetOverlay.h"
#include "framework/overlays/RevertDefaultPresetOverlay.h"
#include "framework/overlays/SharePresetOverlay.h"
#include "support/FakePlatform.h"

#include <typeinfo>

namespace kestrune::test
{
class EditorActionsTest : public EditorTest
{
protected:
    TestEditor& open() { return openEditorHoldingDialogs(); }

    ParamStateController& controller() { return processor->stateController; }
    ParamManager& manager() { return controller().getManager(); }
    // Looks in the settings file, so the result changes with each save. A test that needs the slot
    // of a coming save must ask before saving.
    int freeSlot() { return manager().findFreeUserPresetSlot (controller().getPresetFileName()); }

    /** Saves a user preset and makes it active. */
    int saveUserPreset (const juce::String& name)
    {
        const int slot = freeSlot();
        // A negative slot means there was no room. Both checks are non-fatal, so the caller
        // carries on with the returned slot even after a failure.
        EXPECT_GE (slot, 0);
        EXPECT_TRUE (controller().saveUserPreset (slot, name));
        return slot;
    }

    /** The settings file as written. */
    juce::String settingsFile() { return juce::File (controller().getPresetFilePath()).loadFileAsString(); }

    // Takes the place of the desktop: tests read back what the editor sent to the clipboard, the
    // launcher and the message boxes, and can put text on the clipboard first.
    FakePlatform platform;
};

TEST_F (EditorActionsTest, ContextMenuItemsInOrderWithTheScaleTicked)
{
    auto& e = open();
    processor->setInstanceName ("Vocal Bus", false);

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE (scale);
        e.setUIScale (scale);
        juce::PopupMenu menu;
        e.appendContextMenuItems (menu);

        // Flattens the menu to one string per row, so a single comparison covers order, item IDs,
        // texts, enabled state and ticks. At scale 1.25 the second scale item becomes "21 125%
        // ticked" and its two neighbours have no suffix.
        juce::StringArray rows;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                rows.add ("header " + item.text);
            else if (item.isSeparator)
                rows.add ("-");
            else
                rows.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " disabled") +
                          (item.isTicked ? " ticked" : ""));
        }

        // The three scales are exact in binary, so comparing floats with == ticks exactly one row
        // per pass.
        const juce::StringArray expected{ "header User Interface Scale",
                                          juce::String ("20 100%") + (scale == 1.0f ? " ticked" : ""),
                                          juce::String ("21 125%") + (scale == 1.25f ? " ticked" : ""),
                                          juce::String ("22 150%") + (scale == 1.5f ? " ticked" : ""),
                                          "-",
                                          "99 Instance: Vocal Bus",
                                          "-",
                                          "5 Copy State (Ctrl+C)",
                                          "6 Paste State (Ctrl+V)",
                                          "7 Share State..." };
        EXPECT_EQ (rows, expected);
    }
}

TEST_F (EditorActionsTest, ScaleItemsSetExactlyTheirScale)
{
    auto& e = open();

    struct Case
    {
        int result;
        float scale;
        const char* stored;
    };

    // Runs from the largest scale down, so the second and third rows each have to replace the
    // scale left by the row before. The setting is stored as text with two decimals: 1.5 becomes
    // "1.50".
    for (const auto& c : { Case{ 22, 1.5f, "1.50" }, Case{ 21, 1.25f, "1.25" }, Case{ 20, 1.0f, "1.00" } })
    {
        SCOPED_TRACE (c.result);
        e.handlePresetMenuResult (c.result);
        EXPECT_EQ (e.getUIScale(), c.scale);
        EXPECT_EQ (sharedSetting ("ui_scale", "scale"), c.stored);
    }
}

TEST_F (EditorActionsTest, ResultsThatAreNoCommandDoNothing)
{
    auto& e = open();
    e.setUIScale (1.25f);
    controller().changeParameter (inputGain, 0.8f);
    const auto state = e.getStateText();
    // A state that differs from the current one: an unwanted paste would change the state text,
    // and an unwanted copy would replace this clipboard text. The edited gain and the 1.25 scale
    // likewise expose a reset or a scale change.
    platform.clipboard.text = "<KSNPLXBrellix inputGainParam=\"-20\"/>";
    processor->followUps.clear();

    // Zero is what JUCE reports for a menu dismissed without a choice. Most of the others sit
    // right beside real items: 10 follows 9, 19 and 23 enclose the scale items 20 to 22, and 98
    // and 100 enclose the instance item 99.
    for (const int result : { 0, -1, 10, 11, 19, 23, 98, 100, 1000 })
    {
        SCOPED_TRACE (result);
        e.handlePresetMenuResult (result);
        EXPECT_EQ (e.getUIScale(), 1.25f);
        EXPECT_EQ (e.getStateText(), state);
        EXPECT_EQ (platform.clipboard.text, "<KSNPLXBrellix inputGainParam=\"-20\"/>");
        EXPECT_TRUE (e.dialogTitles.isEmpty());
        EXPECT_TRUE (processor->followUps.isEmpty());
    }
}

TEST_F (EditorActionsTest, ResetToOriginalStateFlushesAndNotifies)
{
    auto& e = open();
    const double before = manager().getParameter (inputGain).getValue();
    controller().changeParameter (inputGain, 0.9f);
    // Cleared after the edit, so the list below holds only what the reset adds.
    processor->followUps.clear();

    e.handlePresetMenuResult (PresetComboBox::resetToOriginalItem);

    EXPECT_DOUBLE_EQ (manager().getParameter (inputGain).getValue(), before);
    // The comparison is ordered: the flush has to come before the notification.
    EXPECT_EQ (processor->followUps, juce::StringArray ({ "flush", "notify" }));
}

TEST_F (EditorActionsTest, EachCommandOpensItsDialog)
{
    auto& e = open();
    // Leaves a user preset active, which the overwrite and delete dialogs below name.
    saveUserPreset ("Mine");

    struct Case
    {
        int result;
        const char* title;
        // A reference, because std::type_info cannot be copied; the objects typeid refers to live
        // until the program ends.
        const std::type_info& type;
    };

    const Case cases[] = {
        { 2, "CREATE USER PRESET", typeid (AddUserPresetOverlay) },
        { 3, "OVERWRITE USER PRESET", typeid (OverwriteUserPresetOverlay) },
        { 4, "DELETE USER PRESET", typeid (DeleteUserPresetOverlay) },
        { 7, "SHARE PRESET", typeid (SharePresetOverlay) },
        { 8, "OVERWRITE DEFAULT PRESET", typeid (OverwriteDefaultPresetOverlay) },
        { 9, "REVERT DEFAULT PRESET", typeid (RevertDefaultPresetOverlay) },
        { 99, "RENAME INSTANCE", typeid (EditInstanceNameOverlay) },
    };

    // A scale other than 1 makes it visible that each new dialog takes over the editor's scale.
    e.setUIScale (1.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        // The dialog from the previous row is still open at this point, so each pass also shows
        // that a command replaces the dialog before it.
        e.handlePresetMenuResult (c.result);
        auto* overlay = e.getDialogOverlay();
        ASSERT_NE (overlay, nullptr);
        EXPECT_EQ (overlay->getTitle(), c.title);
        // typeid on the dereferenced pointer compares the exact dynamic type. A dynamic_cast would
        // be too lenient here, because the overwrite dialog also passes as an
        // AddUserPresetOverlay.
        EXPECT_TRUE (typeid (*overlay) == c.type);
        EXPECT_EQ (overlay->getScale(), 1.5f);
    }

    // The dialogs that show the active preset's name show it.
    e.handlePresetMenuResult (PresetComboBox::overwriteUserPresetItem);
    auto* overwrite = dynamic_cast<OverwriteUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (overwrite, nullptr);
    EXPECT_EQ (overwrite->getNameEditor().getText(), "Mine");
    // The preset's own name does not count as a duplicate when overwriting, so the untouched
    // proposal can be confirmed at once.
    EXPECT_TRUE (overwrite->getCreateButton().isEnabled());

    e.handlePresetMenuResult (PresetComboBox::deleteUserPresetItem);
    auto* erase = dynamic_cast<DeleteUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (erase, nullptr);
    EXPECT_EQ (erase->getPresetName(), "Mine");
}

TEST_F (EditorActionsTest, ShareShowsTheCopiedTextAndMailsItThroughTheLauncher)
{
    auto& e = open();
    controller().changeParameter (inputGain, 0.7f);
    // Puts the state text on the fake clipboard, where it serves as the expected value for both
    // the dialog's text and its code editor.
    e.copyStateToClipboard();

    e.handlePresetMenuResult (PresetComboBox::shareStateItem);
    auto* share = dynamic_cast<SharePresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (share, nullptr);
    EXPECT_EQ (share->getStateText(), platform.clipboard.text);
    EXPECT_EQ (share->getCodeEditor().getText(), platform.clipboard.text);

    share->getEmailButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return platform.launcher.addresses.size() == 1; }));
    // Only the start is compared, as the body depends on the state. The address is
    // percent-encoded, so each space in the subject appears as %20.
    EXPECT_TRUE (platform.launcher.addresses[0].startsWith ("mailto:?subject=KSN%20PLX%20Brellix%20Preset&body="));
}

TEST_F (EditorActionsTest, WithEveryUserSlotUsedSaveAsNewOpensTheNotice)
{
    auto& e = open();
    // Ten saves fill the user slots. Each asks for a free slot of its own, and saveUserPreset
    // fails the test if one of them finds none.
    for (int i = 0; i < 10; ++i)
        saveUserPreset ("User " + juce::String (i));

    e.handlePresetMenuResult (PresetComboBox::saveAsNewUserPresetItem);
    // Comparing the whole list shows that the notice was the only dialog opened, with no create
    // dialog before it.
    EXPECT_EQ (e.dialogTitles, juce::StringArray ("ALL USER PRESET SLOTS IN USE"));
    EXPECT_NE (dynamic_cast<CannotCreatePresetOverlay*> (e.getDialogOverlay()), nullptr);
}

TEST_F (EditorActionsTest, CreatingAPresetSavesItInTheFirstFreeSlotAndNotifies)
{
    auto& e = open();
    // Noted before the save, because afterwards the same question would give a different slot.
    const int slot = freeSlot();
    e.handlePresetMenuResult (PresetComboBox::saveAsNewUserPresetItem);
    auto* dialog = dynamic_cast<AddUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    // The spaces around the name are there to be trimmed: the preset is stored as "Warm Keys".
    // Passing true makes the editor announce the change, as typing would.
    dialog->getNameEditor().setText ("  Warm Keys ", true);
    processor->followUps.clear();

    dialog->getCreateButton().triggerClick();
    // triggerClick only posts the click, and the answer travels by message too. The closed dialog
    // is the sign that the answer has been handled.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getDialogOverlay() == nullptr; }));

    EXPECT_EQ (controller().getPresetName (slot), "Warm Keys");
    EXPECT_EQ (controller().getActivePresetIndex(), slot);
    EXPECT_EQ (processor->followUps, juce::StringArray ("notify"));
}

TEST_F (EditorActionsTest, CreateAnswerWithEverySlotUsedDoesNothing)
{
    auto& e = open();
    e.handlePresetMenuResult (PresetComboBox::saveAsNewUserPresetItem);
    auto* dialog = dynamic_cast<AddUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    dialog->getNameEditor().setText ("Late", true);

    // The slots fill up while the dialog is open (another instance).
    for (int i = 0; i < 10; ++i)
        saveUserPreset ("User " + juce::String (i));
    // Taken after the slots have filled, so that a difference later can come only from the answer.
    const auto file = settingsFile();
    const int active = controller().getActivePresetIndex();
    processor->followUps.clear();

    dialog->getCreateButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getDialogOverlay() == nullptr; }));

    // The slot that was free when the dialog opened is gone, so the answer has to look again when
    // it arrives. Finding none, it leaves the file, the selection and the host untouched, yet the
    // dialog still closes.
    EXPECT_EQ (settingsFile(), file);
    EXPECT_EQ (controller().getActivePresetIndex(), active);
    EXPECT_FALSE (controller().presetNameExists ("Late", true));
    EXPECT_TRUE (processor->followUps.isEmpty());
}

TEST_F (EditorActionsTest, AnAnswerWithANameTheRuleRefusesSavesNothing)
{
    auto& e = open();
    saveUserPreset ("Taken");
    // Saved last and therefore active: result 3 asks about "Mine", while "Taken" is the name of a
    // different preset.
    saveUserPreset ("Mine");
    const auto file = settingsFile();
    processor->followUps.clear();

    struct Case
    {
        int result;
        const char* typed;
        const char* answer;
    };

    // Answers arriving without a commit; "Fine Name" is fine, but nothing was committed.
    for (const auto& c :
         { Case{ 2, "default", "addUserPresetOverlay_add" }, Case{ 2, "   ", "addUserPresetOverlay_add" },
           Case{ 2, "Fine Name", "addUserPresetOverlay_add" }, Case{ 3, "TAKEN", "overwriteUserPresetOverlay_add" },
           Case{ 3, "mine", "overwriteUserPresetOverlay_add" } })
    {
        SCOPED_TRACE (c.typed);
        e.handlePresetMenuResult (c.result);
        // One cast serves both dialogs, since OverwriteUserPresetOverlay derives from
        // AddUserPresetOverlay.
        auto* dialog = dynamic_cast<AddUserPresetOverlay*> (e.getDialogOverlay());
        ASSERT_NE (dialog, nullptr);
        dialog->getNameEditor().setText (c.typed, true);
        // Hands the answer straight to the editor without the create button, so the dialog never
        // commits the typed text. The call is synchronous and needs no pumping before the checks.
        e.actionListenerCallback (c.answer);

        EXPECT_EQ (settingsFile(), file);
        EXPECT_EQ (controller().getPresetName (controller().getActivePresetIndex()), "Mine");
        EXPECT_TRUE (processor->followUps.isEmpty());
    }
}

TEST_F (EditorActionsTest, OverwriteWithTheSameNameOnlySavesANewNameRenamesAndNotifies)
{
    auto& e = open();
    const int slot = saveUserPreset ("Mine");

    struct Case
    {
        const char* typed;
        const char* name;
        juce::StringArray followUps;
    };

    // The order matters: the first pass keeps the name and expects no follow-up, the second
    // renames the same slot and expects one notification. The other way round, "Mine" would be a
    // new name as well.
    for (const auto& c : { Case{ "Mine", "Mine", {} }, Case{ "Yours", "Yours", juce::StringArray ("notify") } })
    {
        SCOPED_TRACE (c.typed);
        // Each pass needs an unsaved edit of its own, so the values differ: 0.2 for "Mine" and 0.7
        // for "Yours". With one value for both, the second pass could not tell a save from a
        // leftover.
        controller().changeParameter (firstBand, juce::String (c.name) == "Mine" ? 0.2f : 0.7f);
        // Read back from the manager instead of assuming that it equals the number passed to
        // changeParameter.
        const auto edited = manager().getParameter (firstBand).getValue();
        e.handlePresetMenuResult (PresetComboBox::overwriteUserPresetItem);
        auto* dialog = dynamic_cast<OverwriteUserPresetOverlay*> (e.getDialogOverlay());
        ASSERT_NE (dialog, nullptr);
        dialog->getNameEditor().setText (c.typed, true);
        processor->followUps.clear();

        dialog->getCreateButton().triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getDialogOverlay() == nullptr; }));

        EXPECT_EQ (controller().getPresetName (slot), c.name);
        EXPECT_EQ (processor->followUps, c.followUps);
        // Saved: the stored preset holds the edit.
        EXPECT_DOUBLE_EQ (manager().presets[(size_t) slot].getValue (firstBand), edited);
        EXPECT_FALSE (controller().isActivePresetModified());
    }
}

TEST_F (EditorActionsTest, OverwriteAnswerSparesAPresetTheHostSelectedMeanwhile)
{
    auto& e = open();
    const int other = saveUserPreset ("Other");
    const int mine = saveUserPreset ("Mine");

    // A factory preset, then another user preset.
    for (const int selected : { 3, other })
    {
        SCOPED_TRACE (selected);
        // Selects the preset again on each pass, because the previous pass left a different one
        // active and the dialog asks about the active preset.
        controller().selectPreset (mine);
        e.handlePresetMenuResult (PresetComboBox::overwriteUserPresetItem);
        auto* dialog = dynamic_cast<OverwriteUserPresetOverlay*> (e.getDialogOverlay());
        ASSERT_NE (dialog, nullptr);
        dialog->getNameEditor().setText ("Fresh", true);
        // JUCE drops a click on a disabled button, so the button must be known to accept one
        // before the selection changes.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog->getCreateButton().isEnabled(); }));

        controller().selectPreset (selected);
        const auto name = controller().getPresetName (selected);
        // Taken after the host's selection, so that only a write by the answer could make a
        // difference.
        const auto file = settingsFile();
        processor->followUps.clear();

        dialog->getCreateButton().triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getDialogOverlay() == nullptr; }));

        // Checks both candidates: "Fresh" must land neither on the preset that is active now nor
        // on the one the dialog was opened for. The answer is valid only while its own preset is
        // still selected.
        EXPECT_EQ (controller().getPresetName (selected), name);
        EXPECT_EQ (controller().getPresetName (mine), "Mine");
        EXPECT_EQ (settingsFile(), file);
        EXPECT_TRUE (processor->followUps.isEmpty());
    }
}

TEST_F (EditorActionsTest, DeleteAnswerDeletesTheActivePresetFlushesAndNotifies)
{
    auto& e = open();
    const int slot = saveUserPreset ("Doomed");
    e.handlePresetMenuResult (PresetComboBox::deleteUserPresetItem);
    auto* dialog = dynamic_cast<DeleteUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    processor->followUps.clear();

    dialog->getYesButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getDialogOverlay() == nullptr; }));

    EXPECT_FALSE (manager().presets[(size_t) slot].inUse);
    // The freed slot cannot stay selected, so the active index has to move away from it.
    EXPECT_NE (controller().getActivePresetIndex(), slot);
    // Deleting flushes before it notifies, as the reset does; creating a preset only notifies.
    EXPECT_EQ (processor->followUps, juce::StringArray ({ "flush", "notify" }));
}

TEST_F (EditorActionsTest, APresetCommandThatWritesNothingSaysWhy)
{
    auto& e = open();
    const int slot = saveUserPreset ("Bar");

    // Another instance replaced "Bar" by "Foo" while the question was open.
    e.handlePresetMenuResult (PresetComboBox::deleteUserPresetItem);
    auto* dialog = dynamic_cast<DeleteUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    const juce::File file (controller().getPresetFilePath());
    // Edits the file's text directly, so only the name changes, while this instance still has
    // "Bar" in memory. The delete must compare with the file to notice that the slot now belongs
    // to another preset.
    ASSERT_TRUE (file.replaceWithText (settingsFile().replace ("_Name_=\"Bar\"", "_Name_=\"Foo\"")));
    const auto replaced = settingsFile();
    processor->followUps.clear();

    dialog->getYesButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getDialogOverlay() == nullptr; }));
    EXPECT_EQ (settingsFile(), replaced);
    // A refused delete is reported in the editor's own banner; the message boxes stay empty. The
    // banner must exist before its text is read.
    ASSERT_NE (e.getInfoBanner(), nullptr);
    EXPECT_EQ (e.getInfoBanner()->getText(), "The preset \"Bar\" was changed elsewhere and was not deleted. Its "
                                             "settings stay here only; save them as a new preset to keep them.");
    EXPECT_EQ (controller().getPresetName (slot), "Bar") << "its own name over its own values";
    EXPECT_TRUE (processor->followUps.isEmpty());
    EXPECT_TRUE (platform.messageBoxes.boxes.empty());

    // A save that cannot be written: the selection stays, a box says why.
    const int active = controller().getActivePresetIndex();
    // Removes the settings folder and puts a plain file in its place, so the settings file can be
    // neither opened nor created. The && keeps the order: the file first, then its folder. A
    // juce::File is only a path, so it stays usable after the deletion.
    ASSERT_TRUE (file.deleteFile() && file.getParentDirectory().deleteRecursively());
    ASSERT_TRUE (file.getParentDirectory().replaceWithText ("not a folder"));
    e.handlePresetMenuResult (PresetComboBox::saveAsNewUserPresetItem);
    auto* create = dynamic_cast<AddUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (create, nullptr);
    create->getNameEditor().setText ("MyPreset", true);
    create->getCreateButton().triggerClick();
    // The dialog closes even though the save failed; the message box is what tells the user.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getDialogOverlay() == nullptr; }));

    EXPECT_EQ (controller().getActivePresetIndex(), active);
    // The failed save must not leave the name behind in memory, where it would look like a stored
    // preset.
    EXPECT_FALSE (controller().presetNameExists ("MyPreset", false));
    // Fatal on purpose, because the next lines index the first box.
    ASSERT_EQ (platform.messageBoxes.boxes.size(), 1u);
    EXPECT_EQ (platform.messageBoxes.boxes[0].title, "Preset not saved");
    EXPECT_TRUE (platform.messageBoxes.boxes[0].message.startsWith ("The preset \"MyPreset\" was not saved. "))
        << platform.messageBoxes.boxes[0].message;
}

TEST_F (EditorActionsTest, ThePresetSelectorNeverShowsAPresetThatTookTheSlotElsewhere)
{
    // Another instance saves "Bass"; this one selects it and changes MID gain.
    auto other = std::make_unique<RecordingProduct>();
    auto& a = other->stateController;
    const int slot = a.getManager().findFreeUserPresetSlot (a.getPresetFileName());
    a.changeParameter (firstBand, 0.8f);
    ASSERT_TRUE (a.saveUserPreset (slot, "Bass"));

    auto& e = open();
    controller().selectPreset (slot);
    // An unsaved edit on top of "Bass". From here on the editor's values match nothing in the
    // file, so a reload of the slot would show in the state text.
    controller().changeParameter (firstBand + 1, 0.3f);
    runFrames (e, 1);
    auto& selector = e.getToolbar().presetComboBox;
    ASSERT_EQ (selector.getText(), "Bass");
    const auto values = e.getStateText();

    // The other instance deletes "Bass", then "Guitar" takes the freed slot; this editor looks.
    const auto look = [&]
    {
        // Zeroing the poll time makes the look at the file due, so the single frame that follows
        // performs it and the test need not wait.
        processor->globalConfPollTime = 0;
        runFrames (e, 1);
    };
    ASSERT_TRUE (a.deleteActiveUserPreset());
    look();
    EXPECT_EQ (selector.getText(), "Bass");
    // Gives "Guitar" a value far from the 0.8 in "Bass": if this editor took over the slot's new
    // values, the comparison with the saved state text would fail.
    a.changeParameter (firstBand, 0.1f);
    ASSERT_TRUE (a.saveUserPreset (slot, "Guitar"));
    look();
    // The slot is in use again, so checking only that it is occupied would miss the swap; the name
    // in the file has changed from "Bass" to "Guitar".
    EXPECT_EQ (selector.getText(), "Bass");
    EXPECT_EQ (e.getStateText(), values);
    EXPECT_TRUE (selector.resetEnabled) << "shown as an edited preset";

    // Overwriting proposes its own name and writes nothing over "Guitar".
    e.handlePresetMenuResult (PresetComboBox::overwriteUserPresetItem);
    auto* dialog = dynamic_cast<OverwriteUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getNameEditor().getText(), "Bass");
    const auto file = settingsFile();
    dialog->getCreateButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getDialogOverlay() == nullptr; }));

    // The proposed name was confirmed unchanged, which would normally save over the slot. The file
    // must stay as it is, and the banner gives the reason.
    EXPECT_EQ (settingsFile(), file);
    ASSERT_NE (e.getInfoBanner(), nullptr);
    EXPECT_EQ (e.getInfoBanner()->getText(),
               "The preset \"Bass\" was changed elsewhere and was not saved. Its settings stay here only; save them "
               "as a new preset to keep them.");
    // One more look after the refusal: the failed overwrite must not have made the editor adopt
    // "Guitar" either.
    look();
    EXPECT_EQ (selector.getText(), "Bass");
    EXPECT_EQ (e.getStateText(), values);
}

TEST_F (EditorActionsTest, ThePresetArrowsStepOverThePresetsTheFileHoldsNow)
{
    auto& e = open();
    const int gone = saveUserPreset ("Gone");
    const int kept = saveUserPreset ("Kept");
    // Factory presets come before the user presets, so the next used slot after this one is "Gone"
    // until it is deleted, and "Kept" from then on.
    const int lastFactory = manager().factoryCount - 1;
    controller().selectPreset (lastFactory);

    // Another instance deletes "Gone"; this one has not looked since.
    {
        // Lives only in this block: the deletion reaches the editor's instance through the file
        // alone.
        auto other = std::make_unique<RecordingProduct>();
        other->stateController.selectPreset (gone);
        ASSERT_TRUE (other->stateController.deleteActiveUserPreset());
    }

    // The editor's once-a-second look at the file is not due: the arrow looks itself.
    processor->globalConfPollTime = juce::Time::currentTimeMillis() + 3600000;
    e.getToolbar().nextPresetButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return controller().getActivePresetIndex() != lastFactory; }));
    EXPECT_EQ (controller().getActivePresetIndex(), kept);
    // This instance's own list has dropped the preset too, so the arrow refreshed the list before
    // stepping instead of merely skipping a slot.
    EXPECT_FALSE (manager().presets[(size_t) gone].inUse);
}

TEST_F (EditorActionsTest, DeleteAnswerSparesAPresetTheHostSelectedMeanwhile)
{
    auto& e = open();
    const int kept = saveUserPreset ("Kept");
    const int asked = saveUserPreset ("Asked About");
    e.handlePresetMenuResult (PresetComboBox::deleteUserPresetItem);
    auto* dialog = dynamic_cast<DeleteUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (dialog->getPresetName(), "Asked About");

    // The host changes the selection while the question about "Asked About" is still open.
    controller().selectPreset (kept);
    const auto file = settingsFile();
    processor->followUps.clear();
    dialog->getYesButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getDialogOverlay() == nullptr; }));

    // Neither preset may go: the active one was never asked about, and the one asked about is no
    // longer active.
    EXPECT_TRUE (manager().presets[(size_t) kept].inUse);
    EXPECT_TRUE (manager().presets[(size_t) asked].inUse);
    EXPECT_EQ (controller().getActivePresetIndex(), kept);
    EXPECT_EQ (settingsFile(), file);
    EXPECT_TRUE (processor->followUps.isEmpty());
}

TEST_F (EditorActionsTest, DefaultStateAnswersActWithNoDialogOpen)
{
    auto& e = open();
    controller().changeParameter (inputGain, 0.75f);
    const auto edited = manager().getParameter (inputGain).getValue();
    ASSERT_EQ (e.getDialogOverlay(), nullptr);

    // Unlike the user preset answers, the two default preset answers take nothing from a dialog,
    // so they work without one.
    e.actionListenerCallback ("overwriteDefaultPresetOverlay_overwrite");
    // Slot 0 holds the overwritten default. It is in use only while an override exists, so
    // overwriting sets the flag and reverting clears it.
    EXPECT_TRUE (manager().presets[0].inUse);
    EXPECT_DOUBLE_EQ (manager().presets[0].getValue (inputGain), edited);

    processor->followUps.clear();
    e.actionListenerCallback ("revertDefaultPresetOverlay_revert");
    EXPECT_FALSE (manager().presets[0].inUse);
    // Reverting also resets the live parameter: the gain returns from the edited value to 0.0.
    EXPECT_DOUBLE_EQ (manager().getParameter (inputGain).getValue(), 0.0);
    EXPECT_EQ (processor->followUps, juce::StringArray ("flush"));
}

TEST_F (EditorActionsTest, PresetAnswersNeedTheirOwnDialogOpen)
{
    auto& e = open();
    const int slot = saveUserPreset ("Kept");
    const auto file = settingsFile();
    processor->followUps.clear();

    // None open, then the share dialog open.
    for (const bool withShareOpen : { false, true })
    {
        SCOPED_TRACE (withShareOpen);
        if (withShareOpen)
            e.handlePresetMenuResult (PresetComboBox::shareStateItem);

        for (const char* answer :
             { "addUserPresetOverlay_add", "overwriteUserPresetOverlay_add", "deleteUserPresetOverlay_delete" })
            e.actionListenerCallback (answer);

        EXPECT_EQ (settingsFile(), file);
        EXPECT_TRUE (manager().presets[(size_t) slot].inUse);
        EXPECT_EQ (controller().getActivePresetIndex(), slot);
        EXPECT_TRUE (processor->followUps.isEmpty());
    }
}

TEST_F (EditorActionsTest, SettingsAnswersWithNoSettingsPageChangeNothing)
{
    auto& e = open();
    // A scale other than 1 reveals an answer that falls back to a default.
    e.setUIScale (1.25f);
    const auto file = settingsFile();
    const int fps = e.getFramesPerSecond();
    const auto sliderMode = processor->globalParams.getParameter (0).getValue();

    // These strings name a setting but carry no value, so with no settings page there is nothing
    // to apply.
    for (const char* answer : { "changeSettings_scale", "changeSettings_framerate", "changeSettings_sliderMode",
                                "changeSettings_sliderIncrementMode", "changeSettings_mouseSensitivity",
                                "changeSettings_checkForUpdate", "changeSettings_useHighestQualityRendering" })
    {
        SCOPED_TRACE (answer);
        e.actionListenerCallback (answer);
        EXPECT_EQ (e.getUIScale(), 1.25f);
        EXPECT_EQ (e.getFramesPerSecond(), fps);
        EXPECT_EQ (processor->globalParams.getParameter (0).getValue(), sliderMode);
        EXPECT_EQ (settingsFile(), file);
    }
}

TEST_F (EditorActionsTest, UpdateBannerAnswerOpensTheProductPage)
{
    auto& e = open();
    // The address is static and outlives the test, so it is cleared here and again after use. With
    // none set, the answer launches nothing.
    UpdateCheck::setProductPageAddress ({});
    e.actionListenerCallback ("updateNotificationBanner_download");
    EXPECT_TRUE (platform.launcher.addresses.isEmpty());

    UpdateCheck::setProductPageAddress ("https://example.invalid/product");
    e.actionListenerCallback ("updateNotificationBanner_download");
    UpdateCheck::setProductPageAddress ({});
    EXPECT_EQ (platform.launcher.addresses, juce::StringArray ("https://example.invalid/product"));
}

TEST_F (EditorActionsTest, RenameRenamesTheInstanceBeforeItsAnswer)
{
    auto& e = open();
    processor->setInstanceName ("Before", false);
    e.handlePresetMenuResult (KestruneEditor::instanceNameItem);
    auto* dialog = dynamic_cast<EditInstanceNameOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getNameEditor().getText(), "Before");

    // The rule asks the live instances: its own name and another instance's are taken. Each
    // row flips the button, so reaching its state shows the rule ran on that text.
    RecordingProduct another;
    another.setInstanceName ("Drums", false);
    // Names are compared with case: "drums" is free although another instance is called "Drums".
    // "Before" is refused because the instance already has that name.
    for (const auto& [typed, enabled] : { std::pair{ "drums", true }, std::pair{ "Drums", false },
                                          std::pair{ "Fresh", true }, std::pair{ "Before", false } })
    {
        SCOPED_TRACE (typed);
        dialog->getNameEditor().setText (typed, true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog->getRenameButton().isEnabled() == enabled; }));
    }

    // Records each message with the instance's name at the moment of delivery, which shows whether
    // the rename had already happened.
    struct Watcher : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override
        {
            seen.add (m + " " + processor->getInstanceName());
        }
        KestruneAudioProcessor* processor = nullptr;
        juce::StringArray seen;
    } watcher;
    // Has to be set before the watcher is registered, since the callback dereferences it.
    watcher.processor = processor.get();
    dialog->addActionListener (&watcher);

    dialog->getNameEditor().setText (" After ", true);
    // Commits directly instead of clicking, so the button's state plays no part. The spaces around
    // " After " are trimmed.
    dialog->commitRename();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getDialogOverlay() == nullptr; }));
    EXPECT_EQ (processor->getInstanceName(), "After");
    EXPECT_EQ (watcher.seen, juce::StringArray ("editInstanceNamerOverlay_rename After"));
    // Lets the overlay go while the watcher still exists, because a JUCE broadcaster keeps plain
    // pointers to its listeners.
    e.heldOverlay.reset();
}

TEST_F (EditorActionsTest, AClosingBannerLeavesAnOpenDialogOpen)
{
    auto& e = open();
    e.handlePresetMenuResult (PresetComboBox::saveAsNewUserPresetItem);
    auto* dialog = dynamic_cast<AddUserPresetOverlay*> (e.getDialogOverlay());
    ASSERT_NE (dialog, nullptr);
    dialog->getNameEditor().setText ("Half typed", true);

    e.showInfoBanner (juce::Colours::red, "latency", {}, 6000, true);
    // Calls the timer's callback by hand, so the banner runs out at once.
    e.getInfoBanner()->timerCallback();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getInfoBanner() == nullptr; }));

    // The same dialog with its text intact: the editor must tell which component asked to close
    // and remove only that one.
    EXPECT_EQ (e.getDialogOverlay(), dialog);
    EXPECT_EQ (dialog->getNameEditor().getText(), "Half typed");

    // Nor does a change from anything else the editor may hear.
    juce::ChangeBroadcaster other;
    // A broadcaster the editor has never seen; its change must not be taken for a request to close
    // the dialog.
    e.changeListenerCallback (&other);
    EXPECT_EQ (e.getDialogOverlay(), dialog);
}
} // namespace kestrune::test
