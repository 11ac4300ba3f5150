/*
 * Builds a yes/cancel confirmation on top of the window base class, with DialogLayout doing the
 * wiring, message, placement and answer. Its size depends on the scale and is set at construction
 * and after each scale change. Only the yes button names an action; cancelling sends the plain
 * change message.
 */
#include "framework/overlays/RevertDefaultPresetOverlay.h"

#include "framework/overlays/DialogLayout.h"

namespace kestrune
{
using DialogLayout::scaled;

const char* const RevertDefaultPresetOverlay::message =
    "You are about to revert your default preset back to the factory setting, are you sure?";

RevertDefaultPresetOverlay::RevertDefaultPresetOverlay (const juce::String& windowTitle)
    : WindowOverlay (windowTitle), yesButton ("Yes, Delete"), cancelButton ("Cancel")
{
    DialogLayout::wireButton (*this, yesButton);
    DialogLayout::wireButton (*this, cancelButton);
    setBounds (getX(), getY(), scaled (360.5f, scale), scaled (140.5f, scale));
}

RevertDefaultPresetOverlay::~RevertDefaultPresetOverlay() = default;

void RevertDefaultPresetOverlay::paint (juce::Graphics& g)
{
    paintWindowFrame (g, title);
    DialogLayout::paintMessage (*this, g, innerMargin, message, getWidth() - scaled (30.5f, scale));
}

void RevertDefaultPresetOverlay::resized()
{
    computeLayout();
    // The look keeps its own copy of the scale, so each layout hands it the current one.
    overlayLookAndFeel.scale = scale;
    DialogLayout::placeConfirmationButtons (*this, innerMargin, yesButton, cancelButton);
}

void RevertDefaultPresetOverlay::buttonClicked (juce::Button* button)
{
    if (button == &yesButton)
        DialogLayout::answer (*this, "revertDefaultPresetOverlay_revert");
    else if (button == &cancelButton)
        sendChangeMessage();
}

void RevertDefaultPresetOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    // Uses the same factors as the constructor, so change both together; at scale 1.25 they give
    // 450 by 175 pixels.
    setBounds (getX(), getY(), scaled (360.5f, scale), scaled (140.5f, scale));
}
} // namespace kestrune
