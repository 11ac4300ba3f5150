#pragma once

#include "framework/overlays/WindowOverlay.h"

namespace kestrune
{
/**
    What the small preset and name dialogs share: how a button is wired, where the name field
    and the buttons sit, and the texts over the window body. Every measure is int(v x scale),
    each truncated on its own, in the overlay's own coordinates.
*/
namespace DialogLayout
{
/** int(value x scale). */
inline int scaled (float value, float scale) noexcept
{
    return (int) (value * scale);
}

/** The overlay becomes the button's listener, its LookAndFeelOverlay the button's look, and the
    button a visible child. */
void wireButton (WindowOverlay& overlay, juce::Button& button);

/** The name dialogs' row: the name field (when given) right-aligned at the inner margin, the
    confirm button under it at the bottom right, cancel to its left. */
void placeNameDialogControls (WindowOverlay& overlay, int innerMargin, juce::Component* nameField,
                              juce::Component& confirm, juce::Component& cancel);

/** The confirmation dialogs' "yes" (reaching 5 x scale past the inner margin) and cancel buttons. */
void placeConfirmationButtons (WindowOverlay& overlay, int innerMargin, juce::Component& yes, juce::Component& cancel);

/** The answer, then the wish to close: the editor handles the action while the dialog still
    exists, then deletes it. */
void answer (WindowOverlay& overlay, const juce::String& action);

/** The message in black from the inner margin, its first baseline at int(30.5 x scale). */
void paintMessage (WindowOverlay& overlay, juce::Graphics& g, int innerMargin, const juce::String& message,
                   int wrapWidth);

/** The name field's caption in black, centred vertically left of the field. */
void paintCaption (WindowOverlay& overlay, juce::Graphics& g, int innerMargin, const juce::String& caption);
} // namespace DialogLayout
} // namespace kestrune
