#pragma once

#include "framework/overlays/AbstractOverlay.h"

namespace kestrune
{
/**
    An overlay shown in a dialog window of its own (the preset and name dialogs, the share
    dialog, the settings page): a title for the window's title bar, the window body painted
    over the whole overlay, and the layout values its subclasses place their controls by.

    A subclass constructor builds its controls, then sizes the overlay from scale; the layout
    values are recomputed by resized, which a subclass's own resized calls first. Results go
    out as action messages, the wish to close as a change message after them.
*/
class WindowOverlay : public AbstractOverlay
{
public:
    explicit WindowOverlay (const juce::String& title);
    ~WindowOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}

    /** As AbstractOverlay's, then (changed or not) the scale of the button and symbol
        look-and-feels. */
    void setScale (float newScale) override;

    /** The window body over the whole overlay: a plain fill in 0xffeeeeee, the soft shadow
        under its top edge and a white highlight line over it. The title is the title bar's. */
    virtual void paintWindowFrame (juce::Graphics& g, const juce::String& windowTitle);

    const juce::String& getTitle() const noexcept { return title; }

    /** The control that takes the keyboard focus when the dialog window opens (a name field),
        or null for none. */
    virtual juce::Component* getInitialFocus() { return nullptr; }

protected:
    /** Recomputes the layout values from scale (what resized does before a subclass places
        its controls). */
    void computeLayout();

    juce::String title;
    int windowWidth = 0;
    int windowHeight = 0;
    juce::Point<int> outerMargin;
    int innerMargin = 0;
    juce::Rectangle<int> contentBounds;
    juce::Rectangle<int> frameBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowOverlay)
};
} // namespace kestrune
