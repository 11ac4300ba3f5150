#pragma once

#include "framework/lookandfeel/LookAndFeelToolbar.h"
#include "framework/lookandfeel/LookAndFeelToolbarAB.h"
#include "framework/lookandfeel/LookAndFeelToolbarBA.h"
#include "framework/lookandfeel/LookAndFeelToolbarSymbol.h"
#include "framework/widgets/PresetComboBox.h"

#include <functional>

namespace kestrune
{
class DynamicHelpOverlay;
class KestruneAudioProcessor;
class ParamStateController;

/**
    The toolbar across the top of an editor: undo, redo, the preset selector and its arrows, A/B
    and copy, help, settings and the product page, with their looks.

    Not a component of its own: its controls are children of the editor, so their bounds are the
    editor's coordinates and their order among the editor's children stays. It listens to its
    own controls and drives the state controller; help, settings and the product page are the
    editor's (onHelp, onSettings, onProductPage). Message thread only.
*/
class EditorToolbar : public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    explicit EditorToolbar (KestruneAudioProcessor& processor);
    ~EditorToolbar() override;

    /** Adds the controls to editor, in their order, and fills the preset selector. */
    void addTo (juce::Component& editor);

    /** The preset items: factory presets, then (with user slots) a separator and the slots. */
    void fillPresetComboBox();
    /** The toolbar at the editor's width and the UI scale. */
    void layOut (int width, float scale);
    /** Every look of the toolbar takes the UI scale. */
    void setScale (float scale);
    /** A frame: enabled and shown buttons, the undo and redo tooltips, the preset list. */
    void frameUpdate();
    /** The toolbar's five help regions. */
    void addHelpRegions (DynamicHelpOverlay& overlay) const;

    void buttonClicked (juce::Button* button) override;
    /** The preset selector: selects the preset chosen. */
    void comboBoxChanged (juce::ComboBox* comboBox) override;

    std::function<void (bool on)> onHelp;
    std::function<void()> onSettings;
    std::function<void()> onProductPage;

    LookAndFeelToolbar toolbarLookAndFeel;
    LookAndFeelToolbarAB stateALookAndFeel;
    LookAndFeelToolbarBA stateBLookAndFeel;
    LookAndFeelToolbarSymbol toolbarSymbolLookAndFeel;

    juce::ToggleButton undoButton, redoButton, copyAToBButton, copyBToAButton, helpButton, settingsButton, stateAButton,
        stateBButton, previousPresetButton, nextPresetButton, productPageButton;
    PresetComboBox presetComboBox;
    /** -1: the selector's design width. */
    int presetComboMaxWidth = -1;
    /** Extra margins of the outer groups, for derived editors. */
    int toolbarLeftInset = 0, toolbarRightInset = 0;

private:
    void setUpButton (juce::Component& editor, juce::ToggleButton& button, const juce::String& text,
                      const juce::String& tooltip, juce::LookAndFeel& look);
    void refreshStates();
    void refreshUndoTooltips();
    void refreshPresetList();

    KestruneAudioProcessor& processor;
    ParamStateController& controller;

    JUCE_DECLARE_NON_COPYABLE (EditorToolbar)
};
} // namespace kestrune
