#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestrune
{
/** The pixels of a width x height window whose centres lie inside outline (window pixels):
    what a window cut to the outline keeps, each pixel whole or not at all. */
juce::RectangleList<int> pixelsInside (const juce::Path& outline, int width, int height);

/**
    Keeps the native window of a desktop component cut to an outline, for windows that draw
    rounded corners opaque where no compositing manager blends see-through pixels (they would
    show black): the window is cut again whenever JUCE gives the component a new native window
    (an always-on-top change makes one) or its size changes. The owner creates it only where
    needsShaping says so, before the component goes on the desktop, and keeps it no longer than
    it wants the shape. Message thread only.
*/
class WindowShaper : private juce::ComponentMovementWatcher
{
public:
    /** outline gives the pixels to keep, in the component's coordinates, at its present size. */
    WindowShaper (juce::Component& window, std::function<juce::RectangleList<int>()> outline);
    ~WindowShaper() override;

    /** Whether the desktop shows see-through pixels black: a compositing service is there and
        says no compositing manager runs. */
    static bool needsShaping();

private:
    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override {}
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void shape();

    juce::Component& window;
    std::function<juce::RectangleList<int>()> outline;

    JUCE_DECLARE_NON_COPYABLE (WindowShaper)
};
} // namespace kestrune
