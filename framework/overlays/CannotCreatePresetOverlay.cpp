/*
 * Shows a fixed notice with one button, which sends the change message that asks the owner to
 * close it. Construction and setScale both derive the size from the scale, and resized then places
 * the button.
 */
#include "framework/overlays/CannotCreatePresetOverlay.h"

#include "framework/overlays/DialogLayout.h"

namespace kestrune
{
using DialogLayout::scaled;

const char* const CannotCreatePresetOverlay::message =
    "All available preset slots are already in use. You'll have to delete at least one preset before "
    "creating a new one.";

CannotCreatePresetOverlay::CannotCreatePresetOverlay (const juce::String& windowTitle)
    : WindowOverlay (windowTitle), okButton ("Ok")
{
    DialogLayout::wireButton (*this, okButton);
    setBounds (getX(), getY(), scaled (320.5f, scale), scaled (110.5f, scale));
}

CannotCreatePresetOverlay::~CannotCreatePresetOverlay() = default;

void CannotCreatePresetOverlay::paint (juce::Graphics& g)
{
    paintWindowFrame (g, title);
    DialogLayout::paintMessage (*this, g, innerMargin, message, getWidth() - scaled (30.5f, scale));
}

void CannotCreatePresetOverlay::resized()
{
    computeLayout();
    overlayLookAndFeel.scale = scale;
    // The offsets subtract the same truncated lengths that set the button's size, so it ends
    // exactly at the inner margin on the right and at the bottom.
    okButton.setBounds (getWidth() - innerMargin - scaled (80.5f, scale),
                        getHeight() - innerMargin - scaled (22.5f, scale), scaled (80.5f, scale),
                        scaled (22.5f, scale));
}

void CannotCreatePresetOverlay::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        sendChangeMessage();
}

void CannotCreatePresetOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    // Reads the scale member, so it follows the base call; at 1.5 the size is 480 by 165.
    setBounds (getX(), getY(), scaled (320.5f, scale), scaled (110.5f, scale));
}
} // namespace kestrune
