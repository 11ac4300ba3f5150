#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    Keeps a desktop window (a message box) above the window it belongs to for as long as it is
    shown, whatever the user clicks. Its native window is made transient for the owner's (as
    window managers expect of a dialog's box; most then keep it above by themselves), again
    whenever JUCE gives it a new native window; and it is raised whenever the owner's window
    shows above it: right after JUCE brings it to the front (JUCE stacks the other modal windows
    behind it in the wrong order then, lifting them over it), and on a short timer for what a
    window manager does on its own (twm keeps no transient window above its owner). Create it
    before the window is shown; keep it no longer than the window. Message thread only.
*/
class WindowAboveOwner : private juce::ComponentMovementWatcher, private juce::Timer, private juce::AsyncUpdater
{
public:
    WindowAboveOwner (juce::Component& window, juce::Component& owner);
    ~WindowAboveOwner() override;

    /** The desktop window a box shown for associated (may be null) belongs to: the top-level
        component of associated, else of the front modal component; null when there is neither. */
    static juce::Component* ownerFor (juce::Component* associated);

private:
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    void componentBroughtToFront (juce::Component&) override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void timerCallback() override;
    void handleAsyncUpdate() override;

    void makeTransient();
    void keepAbove();

    juce::Component::SafePointer<juce::Component> window, owner;
    void* transientFor = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WindowAboveOwner)
};
} // namespace kestrune
