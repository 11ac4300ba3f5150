/*
 * Builds a two-button confirmation whose wiring, message, placement and answer are delegated to
 * DialogLayout, while the base class supplies the frame and the scale. Sizes follow the scale, so
 * they are set at construction and again after each scale change. Confirming sends an action
 * string through DialogLayout::answer; cancelling sends only the change message.
 */
#include "framework/overlays/OverwriteDefaultPresetOverlay.h"

#include "framework/overlays/DialogLayout.h"

namespace kestrune
{
using DialogLayout::scaled;

const char* const OverwriteDefaultPresetOverlay::message =
    "You are about to overwrite the default preset. Are you sure?\n"
    "(the default preset can be reset to factory any time).";

OverwriteDefaultPresetOverlay::OverwriteDefaultPresetOverlay (const juce::String& windowTitle)
    : WindowOverlay (windowTitle), confirmButton ("Yes, overwrite"), cancelButton ("Cancel")
{
    DialogLayout::wireButton (*this, confirmButton);
    DialogLayout::wireButton (*this, cancelButton);
    setBounds (getX(), getY(), scaled (330.5f, scale), scaled (140.5f, scale));
}

OverwriteDefaultPresetOverlay::~OverwriteDefaultPresetOverlay() = default;

void OverwriteDefaultPresetOverlay::paint (juce::Graphics& g)
{
    paintWindowFrame (g, title);
    // The message gets the window width less a margin: at scale 1 that is 330 - 30 = 300 pixels.
    DialogLayout::paintMessage (*this, g, innerMargin, message, getWidth() - scaled (30.5f, scale));
}

void OverwriteDefaultPresetOverlay::resized()
{
    computeLayout();
    overlayLookAndFeel.scale = scale;
    DialogLayout::placeNameDialogControls (*this, innerMargin, nullptr, confirmButton, cancelButton);
}

void OverwriteDefaultPresetOverlay::buttonClicked (juce::Button* button)
{
    if (button == &confirmButton)
        DialogLayout::answer (*this, "overwriteDefaultPresetOverlay_overwrite");
    else if (button == &cancelButton)
        sendChangeMessage();
}

void OverwriteDefaultPresetOverlay::setScale (float newScale)
{
    // The base call goes first because the size below is computed from the scale it updates.
    WindowOverlay::setScale (newScale);
    setBounds (getX(), getY(), scaled (330.5f, scale), scaled (140.5f, scale));
}
} // namespace kestrune
