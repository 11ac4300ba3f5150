#pragma once

#include "framework/lookandfeel/LookAndFeelBigLabel.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/lookandfeel/LookAndFeelOverlayButton.h"
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    The base of everything laid over the editor or shown in one of its dialogs: window overlays
    and their dialogs, the info banner, the help overlay.

    The contract with the owner (the editor): the owner registers as the overlay's action and
    change listener. An overlay answers with one action string ("sender_verb") and asks to be
    closed with a change message, in that order; both arrive asynchronously and in order, so the
    owner handles the answer while the overlay still exists, then deletes it. An overlay never
    deletes itself and never calls its owner.

    It owns the four look-and-feels its children use, but installs none on itself; subclasses
    install them on their children and set their scales. Subclass children are members of the
    subclass, so they go before these look-and-feels do. Message thread only.
*/
class AbstractOverlay : public juce::Component,
                        public juce::Button::Listener,
                        public juce::ChangeBroadcaster,
                        public juce::ActionBroadcaster
{
public:
    AbstractOverlay();
    ~AbstractOverlay() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override {}
    void buttonClicked (juce::Button*) override {}

    /** Stores a new UI scale, lays the overlay out again and repaints it; nothing when the
        scale is unchanged. The look-and-feels' scales are left to subclasses. */
    virtual void setScale (float newScale);

    /** The text fitted into the box with an ellipsis, over a white copy (alpha 0x7f) one pixel
        lower; in colour when useColour, else in black at alpha 0x55. fontHeight is used as
        given (callers scale it). */
    virtual void drawShadowedText (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                                   float fontHeight, bool semiBold, juce::Justification justification, bool useColour,
                                   juce::Colour colour);

    /** A wrapping paragraph (line feeds start new lines) in the regular face at 14 x scale,
        starting on the baseline, over a white copy (alpha 0x99) one pixel lower. */
    virtual void drawShadowedLabel (juce::Graphics& g, const juce::String& text, int x, int baselineY, int maxLineWidth,
                                    juce::Colour colour);

    float getScale() const noexcept { return scale; }

    LookAndFeelOverlay overlayLookAndFeel;
    LookAndFeelOverlayButton buttonLookAndFeel;
    LookAndFeelBigLabel bigLabelLookAndFeel;
    LookAndFeelOverlaySymbol symbolLookAndFeel;

protected:
    /** The overlay's UI scale; every size in a subclass is a constant times it. */
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbstractOverlay)
};
} // namespace kestrune
