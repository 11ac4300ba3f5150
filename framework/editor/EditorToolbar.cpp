/*
 * Puts the toolbar's buttons and preset list into an editor, turns clicks into controller calls
 * and keeps the widgets in step with the controller's state. addTo comes first; layOut then places
 * the widgets in the editor's coordinates. A click changes the controller, then flushes the change
 * to the host. In the other direction frameUpdate polls: it copies state into locals under the
 * controller's lock and touches the widgets after releasing it. Preset items carry the slot index
 * plus 1 as their id, because JUCE reserves id 0 for no selection.
 */
#include "framework/editor/EditorToolbar.h"

#include "framework/lookandfeel/ScalableLookAndFeel.h"
#include "framework/overlays/DynamicHelpOverlay.h"
#include "framework/params/SharedSettings.h"
#include "framework/processor/KestruneAudioProcessor.h"

#include <utility>

namespace kestrune
{
namespace
{
// The code points used here lie in Unicode's private use area, so they show as symbols only in a
// font that defines them, hence toolbarSymbolLookAndFeel on those buttons.
juce::String glyph (juce::juce_wchar codePoint)
{
    return juce::String::charToString (codePoint);
}
} // namespace

EditorToolbar::EditorToolbar (KestruneAudioProcessor& p) : processor (p), controller (p.stateController) {}

EditorToolbar::~EditorToolbar() = default;

void EditorToolbar::addTo (juce::Component& editor)
{
    // Undo and redo get no tooltip here, since refreshUndoTooltips writes theirs from the history.
    setUpButton (editor, undoButton, glyph (0xf060), {}, toolbarSymbolLookAndFeel);
    setUpButton (editor, redoButton, glyph (0xf061), {}, toolbarSymbolLookAndFeel);
    setUpButton (editor, helpButton, glyph (0xf128), {}, toolbarSymbolLookAndFeel);
    helpButton.setRepaintsOnMouseActivity (true);
    helpButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffa500));
    setUpButton (editor, settingsButton, glyph (0xf013), {}, toolbarSymbolLookAndFeel);
    setUpButton (editor, productPageButton, glyph (0xf004), {}, toolbarSymbolLookAndFeel);
    setUpButton (editor, stateAButton, {}, "State A", stateALookAndFeel);
    setUpButton (editor, stateBButton, {}, "State B", stateBLookAndFeel);
    setUpButton (editor, copyAToBButton, "A > B", "Copy A to B", toolbarLookAndFeel);
    setUpButton (editor, copyBToAButton, "A < B", "Copy B to A", toolbarLookAndFeel);

    // The copies are one-shot commands: pressed only while the mouse holds them.
    copyAToBButton.setClickingTogglesState (false);
    copyBToAButton.setClickingTogglesState (false);

    // -1 stands for no explicit limit: layOut then uses 214 scaled units.
    presetComboMaxWidth = -1;
    presetComboBox.setLookAndFeel (&toolbarLookAndFeel);
    presetComboBox.setEditableText (false);
    presetComboBox.setJustificationType (juce::Justification::centredLeft);
    fillPresetComboBox();
    presetComboBox.addListener (this);
    // Rereads the user presets as the list is about to open and updates the items at once, instead
    // of leaving them to the next frameUpdate.
    presetComboBox.onBeforeShowing = [this]
    {
        if (controller.refreshUserPresets())
            refreshPresetList();
    };
    editor.addAndMakeVisible (presetComboBox);

    editor.addAndMakeVisible (previousPresetButton);
    editor.addAndMakeVisible (nextPresetButton);
    previousPresetButton.setLookAndFeel (&toolbarSymbolLookAndFeel);
    previousPresetButton.setButtonText (glyph (0xf0d8));
    previousPresetButton.addListener (this);
    nextPresetButton.setLookAndFeel (&toolbarSymbolLookAndFeel);
    nextPresetButton.setButtonText (glyph (0xf0d7));
    nextPresetButton.addListener (this);

    toolbarLeftInset = toolbarRightInset = 0;
}

void EditorToolbar::setUpButton (juce::Component& editor, juce::ToggleButton& button, const juce::String& text,
                                 const juce::String& tooltip, juce::LookAndFeel& look)
{
    button.setButtonText (text);

    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);

    // The button keeps only a pointer to the look, so the look must outlive the button or be
    // detached first.
    button.setLookAndFeel (&look);
    button.addListener (this);
    editor.addAndMakeVisible (button);
}

void EditorToolbar::fillPresetComboBox()
{
    juce::StringArray names;
    juce::Array<bool> userSlotInUse;
    int factoryCount = 0, active = 0;

    // The user slot count has its own lock, which is released before the controller's is taken, so
    // the two are never nested here.
    int userSlots = 0;
    {
        const kestrune::RankedScopedLock fileLock (SharedSettings::presetFileLock());
        userSlots = controller.getManager().userSlotCount;
    }

    {
        const kestrune::RankedScopedLock sl (controller.getLock());
        const auto& manager = controller.getManager();
        factoryCount = manager.factoryCount;
        active = manager.activeIndex;

        for (int i = 0; i < manager.getSlotCount(); ++i)
        {
            names.add (controller.getPresetName (i));

            // userSlotInUse starts at the first user slot: with 20 factory presets and 28 slots it
            // gets 8 entries, and entry 0 describes slot 20. Without user slots it stays empty.
            if (i >= factoryCount && userSlots > 0)
                userSlotInUse.add (manager.presets[(size_t) i].inUse);
        }
    }

    presetComboBox.fillPresetList (names, factoryCount, userSlotInUse, active);
}

//==============================================================================
void EditorToolbar::layOut (int width, float s)
{
    // Works inwards from both ends: the right group runs leftwards from the width, the left group
    // rightwards from 0, and the preset list takes up to its maximum of what remains. Each
    // position is read from a neighbour's bounds, so the order of the calls matters.
    const int g1 = scaledLength (1, s), g3 = scaledLength (3, s), g14 = scaledLength (14, s);
    const int w24 = scaledLength (24, s), w36 = scaledLength (36, s), h22 = scaledLength (22, s);
    const int h11 = scaledLength (11, s);
    const int W = width;

    productPageButton.setBounds (W - g1 - toolbarRightInset - g3 - w24, g3, w24, h22);
    settingsButton.setBounds (productPageButton.getX() - (w24 + g1), g3, w24, h22);
    helpButton.setBounds (settingsButton.getX() - (w24 + g1), g3, w24, h22);

    undoButton.setBounds (g3 + toolbarLeftInset, g3, w24, h22);
    redoButton.setBounds (undoButton.getRight() + g1, g3, w24, h22);

    // Room for the list once the arrows, the state and copy buttons and the gaps are taken off.
    // With unscaled lengths and no insets, width 400 puts redo's right edge at 52 and help's at
    // 346: 346 + 1 - 24 - 72 - 70 - 52 = 129, so the list shrinks from 214 to 129. The copy button
    // then ends at 307, 15 short of help at 322.
    const int available = helpButton.getRight() + g1 - w24 - 2 * w36 - 5 * g14 - redoButton.getRight();
    const int comboWidth =
        juce::jmin (presetComboMaxWidth == -1 ? scaledLength (214, s) : presetComboMaxWidth, available);

    presetComboBox.setScale (s);
    presetComboBox.setBounds (redoButton.getRight() + g14, g3, comboWidth, h22);

    // The two arrows are half as high as the other buttons and stacked, so together they take one
    // button's place.
    previousPresetButton.setBounds (presetComboBox.getRight() + g1, g3, w24, h11);
    nextPresetButton.setBounds (previousPresetButton.getX(), previousPresetButton.getBottom(), w24, h11);

    stateAButton.setBounds (previousPresetButton.getRight() + g14, g3, w36, h22);
    // State A and B share one place, as do the two copy buttons; refreshStates shows one of each
    // pair.
    stateBButton.setBounds (stateAButton.getBounds());
    copyAToBButton.setBounds (stateAButton.getRight() + g1, g3, w36, h22);
    copyBToAButton.setBounds (copyAToBButton.getBounds());
}

void EditorToolbar::setScale (float scale)
{
    // Changes only how the looks draw. layOut receives its scale separately, so both need the same
    // value for text and bounds to match. The casts give the list one element type.
    for (ScalableLookAndFeel* look : { static_cast<ScalableLookAndFeel*> (&toolbarLookAndFeel),
                                       static_cast<ScalableLookAndFeel*> (&stateALookAndFeel),
                                       static_cast<ScalableLookAndFeel*> (&stateBLookAndFeel),
                                       static_cast<ScalableLookAndFeel*> (&toolbarSymbolLookAndFeel) })
        look->scale = scale;
}

void EditorToolbar::addHelpRegions (DynamicHelpOverlay& overlay) const
{
    const auto unionOf = [] (std::initializer_list<const juce::Component*> components)
    {
        // JUCE ignores an empty rectangle in a union, so this start does not stretch the area to
        // the editor's origin.
        juce::Rectangle<int> area;
        for (auto* c : components)
            area = area.getUnion (c->getBounds());
        return area;
    };

    overlay.addHelpRegion (unionOf ({ &undoButton, &redoButton }), "undoRedo", 0);
    overlay.addHelpRegion (unionOf ({ &presetComboBox, &nextPresetButton, &previousPresetButton }), "presetManagement",
                           0);
    // Covers the B buttons too, because layOut gives them the same bounds. Regions are copies, so
    // they hold only until the next layOut.
    overlay.addHelpRegion (unionOf ({ &copyAToBButton, &stateAButton }), "abStates", 0);
    overlay.addHelpRegion (settingsButton.getBounds(), "settings", 0);
    overlay.addHelpRegion (helpButton.getBounds(), "help", 0);
}

//==============================================================================
void EditorToolbar::buttonClicked (juce::Button* button)
{
    // The controller call is step's argument, so the state has already changed when the body runs.
    // The host gets the changes before the listeners are notified.
    const auto step = [this] (bool changed)
    {
        // Nothing changed (the ends of the list, an empty history): no flush, no notice.
        if (!changed)
            return;

        processor.flushEditorChangesToHost();
        processor.notifyProcessorListeners();
    };

    // The visible state button names the state in use, so clicking A switches to B and clicking B
    // switches to A.
    if (button == &undoButton)
        step (controller.undo());
    else if (button == &redoButton)
        step (controller.redo());
    else if (button == &previousPresetButton || button == &nextPresetButton)
    {
        // Steps over the user presets the file holds now, not those this instance last saw.
        controller.refreshUserPresets();
        step (button == &nextPresetButton ? controller.selectNextPreset() : controller.selectPreviousPreset());
    }
    else if (button == &stateAButton)
        controller.switchToB(), processor.flushEditorChangesToHost();
    else if (button == &stateBButton)
        controller.switchToA(), processor.flushEditorChangesToHost();
    else if (button == &copyAToBButton)
        controller.copyAToB(), processor.flushEditorChangesToHost();
    else if (button == &copyBToAButton)
        controller.copyBToA(), processor.flushEditorChangesToHost();
    else if (button == &helpButton)
        onHelp (helpButton.getToggleState());
    else if (button == &settingsButton)
        onSettings();
    else if (button == &productPageButton)
        onProductPage();
}

void EditorToolbar::comboBoxChanged (juce::ComboBox* comboBox)
{
    // Id 0 means that no item is selected. Otherwise id 5, for example, selects slot 4.
    if (comboBox != &presetComboBox || presetComboBox.getSelectedId() == 0)
        return;

    controller.selectPreset (presetComboBox.getSelectedId() - 1);
    processor.flushEditorChangesToHost();
    processor.notifyProcessorListeners();
}

//==============================================================================
void EditorToolbar::frameUpdate()
{
    // The states are recomputed on every call; the tooltips and the preset list are touched only
    // after a reported change.
    refreshStates();
    refreshUndoTooltips();
    refreshPresetList();
}

void EditorToolbar::refreshStates()
{
    bool undoPossible = false, redoPossible = false, statesEqual = false, linked = false, bActive = false;
    int active = 0, factoryCount = 0;
    bool activeInUse = false, defaultInUse = false, modified = false, earlier = false, later = false;

    {
        // Everything is read under one hold of the lock, so the buttons reflect a single moment.
        const kestrune::RankedScopedLock sl (controller.getLock());
        const auto& manager = controller.getManager();
        const auto& history = controller.getHistory();

        // The cursor at the start leaves nothing to undo, and at the end nothing to redo; in an
        // empty history all three positions coincide and both buttons are off.
        undoPossible = controller.isUndoEnabled() && history.getCursor() != history.getStart();
        redoPossible = controller.isUndoEnabled() && history.getCursor() != history.getEnd();
        statesEqual = controller.isEqualToOtherState();
        modified = controller.isActivePresetModified();
        linked = manager.linked;
        bActive = manager.bActive;
        active = manager.activeIndex;
        factoryCount = manager.factoryCount;
        // The index is checked before it is used, so an active index outside the slots counts as
        // not in use.
        activeInUse = manager.isSlotIndex (active) && manager.presets[(size_t) active].inUse;
        defaultInUse = manager.getSlotCount() > 0 && manager.presets[0].inUse;

        // Looks for a slot that holds a preset on either side of the active one. Empty slots don't
        // count, so an arrow goes dark when only those remain on its side.
        for (int i = 0; i < active && !earlier; ++i)
            earlier = manager.holdsPreset (i);

        for (int i = active + 1; i < manager.getSlotCount() && !later; ++i)
            later = manager.holdsPreset (i);
    }

    undoButton.setEnabled (undoPossible);
    redoButton.setEnabled (redoPossible);

    // Copying is off only when the states are equal and not linked; linked states keep it on even
    // when equal.
    const bool copyEnabled = !(statesEqual && !linked);
    copyAToBButton.setEnabled (copyEnabled);
    copyBToAButton.setEnabled (copyEnabled);
    stateAButton.setEnabled (!linked);
    stateBButton.setEnabled (!linked);
    stateAButton.setVisible (!bActive);
    copyAToBButton.setVisible (!bActive);
    stateBButton.setVisible (bActive);
    copyBToAButton.setVisible (bActive);

    int userSlots = 0;
    {
        const kestrune::RankedScopedLock fileLock (SharedSettings::presetFileLock());
        userSlots = controller.getManager().userSlotCount;
    }

    // An active user slot can be overwritten even while empty, but deleted only when it holds a
    // preset.
    presetComboBox.overwriteEnabled = active >= factoryCount;
    presetComboBox.deleteEnabled = active >= factoryCount && activeInUse;
    presetComboBox.resetEnabled = modified;
    presetComboBox.userPresetItemsShown = userSlots > 0;
    presetComboBox.revertDefaultEnabled = defaultInUse;

    previousPresetButton.setEnabled (earlier);
    nextPresetButton.setEnabled (later);
}

void EditorToolbar::refreshUndoTooltips()
{
    if (!controller.takeHistoryChanged())
        return;

    // Both texts start empty, so a tooltip is cleared when there is nothing left to undo or redo.
    juce::String undoText, redoText;
    {
        const kestrune::RankedScopedLock sl (controller.getLock());
        const auto& history = controller.getHistory();
        constexpr int capacity = UndoHistory::capacity;
        const int start = history.getStart(), cursor = history.getCursor(), end = history.getEnd();

        if (controller.isUndoEnabled() && cursor != start)
        {
            // The history is a ring, so the cursor may have wrapped past the start. With start at
            // capacity - 2 and cursor at 1 the difference is 3 - capacity, and adding capacity
            // gives 3 steps.
            int steps = cursor - start;
            steps += steps < 0 ? capacity : 0;

            // Undo describes the entry just before the cursor; from cursor 0 that is the last one,
            // capacity - 1.
            if (steps >= 1)
                undoText = controller.buildUndoDescription (history.getEntry (cursor == 0 ? capacity - 1 : cursor - 1));
        }

        if (controller.isUndoEnabled() && cursor != end)
        {
            int steps = end - cursor;
            steps += steps < 0 ? capacity : 0;

            // Redo describes the entry at the cursor itself; a cursor equal to capacity wraps to
            // entry 0.
            if (steps >= 1)
                redoText = controller.buildUndoDescription (
                    history.getEntry (cursor >= capacity ? cursor - capacity : cursor));
        }
    }

    undoButton.setTooltip (undoText);
    redoButton.setTooltip (redoText);
}

void EditorToolbar::refreshPresetList()
{
    bool listChanged = false, activeChanged = false;
    juce::StringArray names;
    juce::Array<bool> enabled;
    juce::String activeName;
    int active = 0;

    {
        const kestrune::RankedScopedLock sl (controller.getLock());
        auto& manager = controller.getManager();
        // Flags are read and cleared under the same lock as the data they announce, so a change
        // made under that lock afterwards raises them again for the next frame.
        listChanged = std::exchange (manager.presetListChanged, false);
        activeChanged = std::exchange (manager.activePresetChanged, false);
        active = manager.activeIndex;

        if (listChanged)
        {
            for (int m = 0; m < manager.getSlotCount(); ++m)
            {
                names.add (controller.getPresetName (m));
                enabled.add (m < manager.factoryCount || manager.presets[(size_t) m].inUse);
            }

            activeName = controller.getPresetName (active);
        }
    }

    if (listChanged)
    {
        for (int m = 0; m < names.size(); ++m)
        {
            const int id = m + 1;

            // The list may lack items for some slots, and changeItemText asserts on an unknown id.
            if (presetComboBox.indexOfItemId (id) < 0)
                continue;

            // An empty name keeps the item's old text, but its enabled state is still updated.
            if (names[m].isNotEmpty())
                presetComboBox.changeItemText (id, names[m]);

            presetComboBox.setItemEnabled (id, enabled[m]);
        }

        // Renaming an item does not change the text shown in the closed box, so it is set here.
        // Without dontSendNotification, comboBoxChanged would select the preset again.
        presetComboBox.setText (activeName, juce::dontSendNotification);
    }

    // Runs after the renaming, so the box takes the selected item's new text.
    if (activeChanged)
        presetComboBox.setSelectedId (active + 1, juce::dontSendNotification);
}
} // namespace kestrune
