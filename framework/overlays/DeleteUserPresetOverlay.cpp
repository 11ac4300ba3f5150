/*
 * Asks for confirmation before a preset is deleted, and deletes nothing itself. Yes sends the
 * delete action followed by the change message, Cancel the change message alone. The name is fixed
 * at construction and put into the question at each paint.
 */
#include "framework/overlays/DeleteUserPresetOverlay.h"

#include "framework/overlays/DialogLayout.h"

namespace kestrune
{
using DialogLayout::scaled;

DeleteUserPresetOverlay::DeleteUserPresetOverlay (const juce::String& windowTitle, const juce::String& activePresetName)
    : WindowOverlay (windowTitle), yesButton ("Yes, Delete"), cancelButton ("Cancel")
{
    DialogLayout::wireButton (*this, yesButton);
    DialogLayout::wireButton (*this, cancelButton);
    setBounds (getX(), getY(), scaled (320.5f, scale), scaled (110.5f, scale));
    // Can follow setBounds, because resized does not use the name.
    presetName = activePresetName;
}

DeleteUserPresetOverlay::~DeleteUserPresetOverlay() = default;

juce::String DeleteUserPresetOverlay::getMessage() const
{
    return "You are about to delete \"" + presetName + "\", are you sure?";
}

void DeleteUserPresetOverlay::paint (juce::Graphics& g)
{
    paintWindowFrame (g, title);
    DialogLayout::paintMessage (*this, g, innerMargin, getMessage(), getWidth() - scaled (30.5f, scale));
}

void DeleteUserPresetOverlay::resized()
{
    computeLayout();
    // The buttons draw with this look-and-feel, so it needs the current scale too.
    overlayLookAndFeel.scale = scale;
    DialogLayout::placeConfirmationButtons (*this, innerMargin, yesButton, cancelButton);
}

void DeleteUserPresetOverlay::buttonClicked (juce::Button* button)
{
    if (button == &yesButton)
        DialogLayout::answer (*this, "deleteUserPresetOverlay_delete");
    else if (button == &cancelButton)
        sendChangeMessage();
}

void DeleteUserPresetOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    // Uses the scale member, so it follows the base call; at 1.25 this gives 400 by 138.
    setBounds (getX(), getY(), scaled (320.5f, scale), scaled (110.5f, scale));
}
} // namespace kestrune
