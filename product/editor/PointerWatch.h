#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kestrune
{
/**
    Where the pointer was last seen over a component or any of its children, taken from their
    own mouse events. A frame can test hover areas with it without asking the window system
    where the pointer is, which costs a round trip to the display server every frame. Message
    thread.
*/
class PointerWatch : private juce::MouseListener
{
public:
    explicit PointerWatch (juce::Component& watched) : component (watched) { component.addMouseListener (this, true); }
    ~PointerWatch() override { component.removeMouseListener (this); }

    /** The pointer in the component's coordinates, or nothing while it is elsewhere. */
    std::optional<juce::Point<int>> getPosition() const noexcept { return position; }

private:
    void seen (const juce::MouseEvent& e) { position = e.getEventRelativeTo (&component).getPosition(); }

    void mouseEnter (const juce::MouseEvent& e) override { seen (e); }
    void mouseMove (const juce::MouseEvent& e) override { seen (e); }
    void mouseDown (const juce::MouseEvent& e) override { seen (e); }
    void mouseDrag (const juce::MouseEvent& e) override { seen (e); }
    void mouseUp (const juce::MouseEvent& e) override { seen (e); }
    // A move from a child to another part of the component sends this exit before the enter.
    void mouseExit (const juce::MouseEvent&) override { position.reset(); }

    juce::Component& component;
    std::optional<juce::Point<int>> position;

    JUCE_DECLARE_NON_COPYABLE (PointerWatch)
};
} // namespace kestrune
