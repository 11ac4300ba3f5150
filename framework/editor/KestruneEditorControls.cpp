// KestruneEditor: parameter controls, what it hands its parts, UI scale.

#include "framework/editor/KestruneEditor.h"

#include "framework/lookandfeel/ScalableLookAndFeel.h"
#include "framework/platform/PlatformServices.h"
#include "framework/text/AsciiCase.h"

//==============================================================================
// Parameter controls

namespace kestrune
{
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
    toolbar.comboBoxChanged (comboBox);
}

bool KestruneEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (!key.getModifiers().isCommandDown())
        return false;

    const auto code = ascii::toUpper ((juce::juce_wchar) key.getKeyCode());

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
// The parts' own listeners, for callers that go through the editor

void KestruneEditor::buttonClicked (juce::Button* button)
{
    toolbar.buttonClicked (button);
}

void KestruneEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    dialogs.changeListenerCallback (source);
    helpMode.changeListenerCallback (source);
}

void KestruneEditor::dialogClosed (KSNDialog* dialog)
{
    dialogs.dialogClosed (dialog);
}

//==============================================================================
// Banners and dialogs

void KestruneEditor::showInfoBanner (juce::Colour colour, const juce::String& message, const juce::String& action,
                                     int autoCloseMs, bool removedOnPrepare)
{
    dialogs.showInfoBanner (colour, message, action, autoCloseMs, removedOnPrepare, uiScale, toolbarHeight);
}

void KestruneEditor::showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay)
{
    dialogs.showOverlayInDialog (std::move (overlay), uiScale);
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

    setSize (kestrune::scaledLength ((float) contentWidth, uiScale),
             kestrune::scaledLength ((float) contentHeight, uiScale) + toolbarHeight);
    holdEmbeddedWindowSize();

    controller.setSharedSetting ("ui_scale", "scale", juce::String (uiScale, 2), SettingsXml::Unreadable::left);
    scaleOverlays();
    repaint();
}

void KestruneEditor::chooseUIScale (float requestedScale)
{
    setUIScale (requestedScale);
    // The window keeps the scale chosen; the box says when the next one would not.
    reportSettingsWrite (controller.setSharedSetting ("ui_scale", "scale", juce::String (uiScale, 2)),
                         juce::File (controller.getPresetFilePath()));
}

void KestruneEditor::scaleOverlays()
{
    helpMode.setScale (uiScale);
    dialogs.setScale (uiScale);
}

void KestruneEditor::holdEmbeddedWindowSize()
{
    // An LV2 host's embedding (suil, in jalv and Ardour) asks the host's window for our window's
    // smallest and preferred size, and without hints for those takes the size last requested as
    // the smallest and the first as the preferred: after growing, a preferred size below the
    // smallest (GTK warns), and a window larger than ours is stretched over it. Set after the
    // resize, which rewrites the hints through JUCE's wrapper.
    if (kestruneProcessor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;

    if (auto* peer = getPeer())
        if (auto* hints = kestrune::platform().sizeHints)
            hints->holdSize (*peer, { getWidth(), getHeight() });
}

void KestruneEditor::applyUIScale()
{
    toolbar.setScale (uiScale);
    overlayLookAndFeel.scale = uiScale;
    menuLookAndFeel.scale = uiScale;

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
} // namespace kestrune
