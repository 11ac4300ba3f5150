#pragma once

#include "framework/platform/PlatformServices.h"

namespace kestrune
{
/**
    What the X desktop does with our windows: whether a compositing manager blends them, their
    shape, and the size hints a host's embedding reads. Asked through JUCE's own connection to
    the display, so the requests reach the server in order with JUCE's for the same windows
    (JUCE rewrites a window's size hints whenever it moves or resizes it). Without a display
    there is no compositor and nothing to shape or hint. Message thread only.
*/
class X11Windows final : public WindowCompositing, public WindowSizeHints
{
public:
    /** Whether the compositing manager's selection (_NET_WM_CM_S<screen>) has an owner. */
    bool isCompositing() override;
    /** Sets the bounding shape (the X shape extension) of the peer's window; area is in the
        component's pixels, scaled by the peer's own factor. */
    bool shapeWindow (juce::ComponentPeer& peer, const juce::RectangleList<int>& area) override;
    /** Sets the window's WM_NORMAL_HINTS: minimum, maximum and base size all at size. */
    bool holdSize (juce::ComponentPeer& peer, juce::Point<int> size) override;

    /** Makes the window of peer transient for the desktop window that holds owner's (the
        nearest with WM_STATE, so an editor a host embeds counts as its host's window): window
        managers keep such a window above its owner. Set before the window is mapped. False
        when there is no display or no such owner window. */
    static bool setTransientFor (juce::ComponentPeer& peer, juce::ComponentPeer& owner);

    /** Raises the window of peer when the desktop stacks owner's window above it (compared by
        the root's children that hold them: the window manager's frames). True when raised. */
    static bool raiseAboveOwner (juce::ComponentPeer& peer, juce::ComponentPeer& owner);

    /** Whether the X server shows the peer's window now: mapped, in mapped windows (a window
        manager maps its frame in its own time, and unmaps it to hide or minimise it). False
        without a display or when the window is gone. Message thread. */
    static bool isViewable (juce::ComponentPeer& peer);

    /** JUCE reads the display's events when its connection becomes readable; its own calls
        outside that reader (XFlush after a repaint, a pointer query) can move events into Xlib's
        queue, where they wait for the next event to arrive: an idle window never sees a close
        request, nor answers the window manager's ping or a paste request. Runs JUCE's own reader
        when events wait there, which hands every one of them to JUCE as it arrived (those for
        its hidden message window, the clipboard's requests, included). Message thread. The
        number that waited. */
    static int readEventsLeftQueued();

    /** Why there is no display for windows, in a sentence naming it ("could not open the X
        display ":55""; "DISPLAY is not set..." when unset or empty: JUCE's fallback to ":0.0"
        would show the windows on another session's screen, and X programs refuse instead);
        empty when JUCE has its connection, which this opens when it has none yet. Message
        thread. */
    static juce::String displayProblem();

    /** Inside a host (a VST3 or LV2 editor), keeps every X error of JUCE's connection from the
        host's error handler, which may end the host (GDK 2's in Ardour, Xlib's default): JUCE
        asks after windows the window manager or the host may destroy at any moment (a frame,
        the window a focus message names), and such an error means only that the window is gone.
        Errors of every other connection still reach the handler the host installed
        (XErrorRelay). Opens JUCE's connection when it has none yet; nothing without a display.
        Undone as JUCE's connection closes. Message thread; at each editor's opening. */
    static void keepOurErrorsFromTheHost();
};
} // namespace kestrune
