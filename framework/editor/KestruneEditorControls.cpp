// KestruneEditor: parameter controls, toolbar buttons, banners and dialogs, UI scale.

#include "framework/editor/KestruneEditor.h"

//==============================================================================
// Parameter controls

namespace
{
BetterSlider* boundSlider (juce::Slider* slider)
{
    auto* better = dynamic_cast<BetterSlider*> (slider);
    return better != nullptr && better->parameterIndex >= 0 ? better : nullptr;
}
} // namespace

void KestruneEditor::sliderValueChanged (juce::Slider* slider)
{
    if (auto* better = boundSlider (slider))
        kestruneProcessor.setParameterFromEditor (better->parameterIndex, (float) better->getValue());
}

void KestruneEditor::sliderDragStarted (juce::Slider* slider)
{
    sliderDragActive = true;

    // The host's gesture encloses the undo gesture.
    if (auto* better = boundSlider (slider))
    {
        kestruneProcessor.beginParameterGesture (better->parameterIndex);
        controller.beginGesture (better->parameterIndex);
    }
}

void KestruneEditor::sliderDragEnded (juce::Slider* slider)
{
    sliderDragActive = false;

    if (auto* better = boundSlider (slider))
    {
        controller.endGesture (better->parameterIndex);
        kestruneProcessor.endParameterGesture (better->parameterIndex);
    }
}

void KestruneEditor::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &presetComboBox || presetComboBox.getSelectedId() == 0)
        return;

    controller.selectPreset (presetComboBox.getSelectedId() - 1);
    kestruneProcessor.flushEditorChangesToHost();
    kestruneProcessor.notifyProcessorListeners();
}

bool KestruneEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (!key.getModifiers().isCommandDown())
        return false;

    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());

    if (code == 'V')
    {
        pasteStateFromClipboard();
        return true;
    }

    if (code == 'C')
    {
        copyStateToClipboard();
        return true;
    }

    return false;
}

void KestruneEditor::applySliderSettings (int sliderMode, int mouseSensitivity, int incrementMode)
{
    const float e = (float) mouseSensitivity / -200.0f + 1.0f;

    for (auto* slider : registeredSliders)
    {
        slider->setVelocityBasedMode (sliderMode == 0 && incrementMode != 1);
        slider->setMouseDragSensitivity ((int) (e * 800.0f) + 150);
        slider->setVelocityModeParameters ((double) ((1.0f - e) * 1.5f + 0.6f), 1, 0.02, false,
                                           juce::ModifierKeys::ctrlAltCommandModifiers);
        slider->setStepMode (incrementMode == 1);
    }
}

void KestruneEditor::refreshSliders()
{
    for (auto* slider : registeredSliders)
        if (slider->isTextBoxEditable())
            slider->setTextBoxStyle (slider->getTextBoxPosition(), true, slider->getTextBoxWidth(),
                                     slider->getTextBoxHeight());
}

//==============================================================================
// Toolbar buttons

void KestruneEditor::buttonClicked (juce::Button* button)
{
    const auto step = [this] (bool changed)
    {
        // Nothing changed (the ends of the list, an empty history): no flush, no notice.
        if (!changed)
            return;

        kestruneProcessor.flushEditorChangesToHost();
        kestruneProcessor.notifyProcessorListeners();
    };

    if (button == &undoButton)
        step (controller.undo());
    else if (button == &redoButton)
        step (controller.redo());
    else if (button == &previousPresetButton)
        step (controller.selectPreviousPreset());
    else if (button == &nextPresetButton)
        step (controller.selectNextPreset());
    else if (button == &stateAButton)
        controller.switchToB(), kestruneProcessor.flushEditorChangesToHost();
    else if (button == &stateBButton)
        controller.switchToA(), kestruneProcessor.flushEditorChangesToHost();
    else if (button == &copyAToBButton)
        controller.copyAToB(), kestruneProcessor.flushEditorChangesToHost();
    else if (button == &copyBToAButton)
        controller.copyBToA(), kestruneProcessor.flushEditorChangesToHost();
    else if (button == &helpButton)
        setHelpMode (helpButton.getToggleState());
    else if (button == &settingsButton)
        openSettingsPage();
    else if (button == &productPageButton)
        openProductPage();
}

//==============================================================================
// Banners and dialogs

void KestruneEditor::showInfoBanner (juce::Colour colour, const juce::String& message, const juce::String& action,
                                     int autoCloseMs, bool removedOnPrepare)
{
    auto banner = std::make_unique<InfoBanner> (colour, message, action, autoCloseMs);
    banner->setBounds (0, 0, getWidth(), toolbarHeight);

    // The old banner goes only once the new one is built.
    removeInfoBanner();

    infoBanner = std::move (banner);
    infoBanner->addChangeListener (this);
    infoBanner->addActionListener (this);
    bannerRemovedOnPrepare = removedOnPrepare;

    infoBanner->setScale (uiScale);
    infoBanner->resized();
    // Above the toolbar; the curtain, always on top, stays above it.
    addAndMakeVisible (*infoBanner);
}

void KestruneEditor::showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay)
{
    if (overlay == nullptr)
        return;

    deleteDialogWindow();

    dialogOverlay = overlay.get();
    dialogWindow = std::make_unique<KSNDialog> (std::move (overlay), uiScale);
    dialogWindow->centreAroundComponent (this, dialogWindow->getWidth(), dialogWindow->getHeight());

    dialogOverlay->addChangeListener (this);
    dialogOverlay->addActionListener (this);
    dialogWindow->addListener (this);
}

void KestruneEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A banner or the help overlay closes only itself: an open dialog keeps what the user typed.
    if (infoBanner != nullptr && source == infoBanner.get())
        removeInfoBanner();
    else if (helpOverlay != nullptr && source == helpOverlay.get())
        removeHelpOverlay();
    else if (dialogOverlay != nullptr && source == dialogOverlay)
        deleteDialogWindow();
}

void KestruneEditor::dialogClosed (KSNDialog* dialog)
{
    if (dialog != nullptr && dialog == dialogWindow.get())
        deleteDialogWindow();
}

void KestruneEditor::removeInfoBanner()
{
    if (infoBanner == nullptr)
        return;

    removeChildComponent (infoBanner.get());
    infoBanner->setLookAndFeel (nullptr);
    infoBanner.reset();
}

void KestruneEditor::removeHelpOverlay()
{
    if (helpOverlay == nullptr)
        return;

    removeChildComponent (helpOverlay.get());
    helpOverlay.reset();
    tooltipWindow.setEnabled (true);
}

void KestruneEditor::deleteDialogWindow()
{
    // The window owns its overlay: both go in one step.
    dialogOverlay = nullptr;
    dialogWindow.reset();
}

//==============================================================================
// UI scale

void KestruneEditor::setUIScale (float requestedScale)
{
    if (requestedScale == 1.25f)
        uiScale = 1.25f, toolbarHeight = 35;
    else if (requestedScale == 1.5f)
        uiScale = 1.5f, toolbarHeight = 42;
    else
        uiScale = 1.0f, toolbarHeight = 28;

    applyUIScale();

    setSize ((int) std::floor ((float) contentWidth * uiScale + 0.5f),
             (int) std::floor ((float) contentHeight * uiScale + 0.5f) + toolbarHeight);

    controller.setSharedSetting ("ui_scale", "scale", juce::String (uiScale, 2));
    scaleOverlays();
    repaint();
}

void KestruneEditor::scaleOverlays()
{
    if (helpOverlay != nullptr)
        helpOverlay->setScale (uiScale);

    if (infoBanner != nullptr)
        infoBanner->setScale (uiScale);

    if (dialogWindow != nullptr)
    {
        dialogWindow->setScale (uiScale);

        if (dialogOverlay != nullptr)
            dialogOverlay->setScale (uiScale);
    }
}

void KestruneEditor::applyUIScale()
{
    for (kestrune::ScalableLookAndFeel* look :
         { static_cast<kestrune::ScalableLookAndFeel*> (&toolbarLookAndFeel),
           static_cast<kestrune::ScalableLookAndFeel*> (&stateALookAndFeel),
           static_cast<kestrune::ScalableLookAndFeel*> (&stateBLookAndFeel),
           static_cast<kestrune::ScalableLookAndFeel*> (&toolbarSymbolLookAndFeel),
           static_cast<kestrune::ScalableLookAndFeel*> (&overlayLookAndFeel),
           static_cast<kestrune::ScalableLookAndFeel*> (&menuLookAndFeel) })
        look->scale = uiScale;

    for (auto* slider : registeredSliders)
    {
        if (slider->scale == uiScale)
            continue;

        slider->scale = uiScale;

        if (slider->ruler.scale != uiScale)
        {
            slider->ruler.scale = uiScale;
            slider->ruler.resized();
        }

        slider->resized();
    }
}

void KestruneEditor::refreshUIScale()
{
    setUIScale (uiScale);
}
