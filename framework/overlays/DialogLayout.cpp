/*
 * Wires, places and paints the parts that the small dialogs have in common. The functions keep no
 * state of their own: they read size and scale from the overlay passed in, so its size must be set
 * before the placing functions run.
 */
#include "framework/overlays/DialogLayout.h"

namespace kestrune
{
namespace DialogLayout
{
namespace
{
const juce::Colour black (0xff000000u);
}

void wireButton (WindowOverlay& overlay, juce::Button& button)
{
    button.addListener (&overlay);
    button.setLookAndFeel (&overlay.overlayLookAndFeel);
    overlay.addAndMakeVisible (button);
}

void placeNameDialogControls (WindowOverlay& overlay, int innerMargin, juce::Component* nameField,
                              juce::Component& confirm, juce::Component& cancel)
{
    const float s = overlay.getScale();
    const int width = overlay.getWidth();
    const int height = overlay.getHeight();

    // At scale 1 the field starts 232 pixels left of the inner margin and is 230 wide, so it ends
    // 2 pixels short of it.
    if (nameField != nullptr)
        nameField->setBounds (width - innerMargin - scaled (232.5f, s), scaled (66.5f, s), scaled (230.5f, s),
                              scaled (20.5f, s));

    // At scale 1 and height 140 this is 140 - 13 - 25 = 102. At 1.25 the two lengths give 16 + 31
    // = 47, where their sum truncated once would give 48.
    const int buttonY = height - scaled (13.5f, s) - scaled (25.5f, s);
    confirm.setBounds (width - innerMargin - scaled (120.5f, s), buttonY, scaled (120.5f, s), scaled (26.5f, s));
    cancel.setBounds (confirm.getX() - scaled (2.5f, s) - scaled (80.5f, s), buttonY, scaled (80.5f, s),
                      scaled (26.5f, s));
}

void placeConfirmationButtons (WindowOverlay& overlay, int innerMargin, juce::Component& yes, juce::Component& cancel)
{
    const float s = overlay.getScale();
    const int width = overlay.getWidth();
    const int height = overlay.getHeight();

    // The button also passes the margin downwards: at scale 1 it starts 23 pixels above it and is
    // 26 high, so it reaches 3 below.
    yes.setBounds (width - innerMargin - scaled (105.5f, s), height - innerMargin - scaled (23.5f, s),
                   scaled (110.5f, s), scaled (26.5f, s));
    cancel.setBounds (yes.getX() - scaled (2.5f, s) - scaled (80.5f, s), height - scaled (23.5f, s) - innerMargin,
                      scaled (80.5f, s), scaled (26.5f, s));
}

void answer (WindowOverlay& overlay, const juce::String& action)
{
    overlay.sendActionMessage (action);
    overlay.sendChangeMessage();
}

void paintMessage (WindowOverlay& overlay, juce::Graphics& g, int innerMargin, const juce::String& message,
                   int wrapWidth)
{
    overlay.drawShadowedLabel (g, message, innerMargin, scaled (30.5f, overlay.getScale()), wrapWidth, black);
}

void paintCaption (WindowOverlay& overlay, juce::Graphics& g, int innerMargin, const juce::String& caption)
{
    const float s = overlay.getScale();
    // At scale 1 the box starts at 67 and is 21 high, against 66 and 20 for the field.
    overlay.drawShadowedText (g, caption, innerMargin, scaled (67.5f, s), scaled (110.5f, s), scaled (21.5f, s),
                              14.0f * s, false, juce::Justification::centredLeft, true, black);
}
} // namespace DialogLayout
} // namespace kestrune
