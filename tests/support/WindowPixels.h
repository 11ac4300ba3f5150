#pragma once

#include "support/XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib's macros clash with JUCE and gtest names.
#undef None
#undef Bool
#undef Status
#undef Success
#undef KeyPress

namespace kestrune::test
{
/** A connection of the test's own to the display, for reads JUCE does not offer. */
class OwnXConnection
{
public:
    OwnXConnection() : display (XOpenDisplay (nullptr)) {}
    ~OwnXConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    OwnXConnection (const OwnXConnection&) = delete;
    OwnXConnection& operator= (const OwnXConnection&) = delete;

    ::Display* const display;
};

/** Asks a window to close from this connection, as the close button in a window manager's
    frame does (WM_DELETE_WINDOW). */
inline void askToClose (::Display* display, ::Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

/** Whether the X server shows a window of ours now: mapped, and every window it lies in mapped
    too (a window manager maps its frame in its own time, later than JUCE calls a window visible).
    Requests on a window that is not viewable fail (XGetImage, XSetInputFocus); false when the
    window is gone. */
inline bool isViewable (juce::ComponentPeer& peer)
{
    OwnXConnection x;
    if (x.display == nullptr)
        return false;

    ScopedXErrorTrap trap;
    XWindowAttributes attributes{};
    const bool read = XGetWindowAttributes (x.display, (::Window) peer.getNativeHandle(), &attributes) != 0;
    return !trap.failed (x.display) && read && attributes.map_state == IsViewable;
}

/** A window's pixels as the X server holds them, through the given connection; an invalid image
    while it is not viewable. */
inline juce::Image grabXWindowPixels (::Display* display, ::Window window)
{
    ScopedXErrorTrap trap;
    XWindowAttributes attributes{};

    if (window == 0 || XGetWindowAttributes (display, window, &attributes) == 0 || trap.failed (display) ||
        attributes.map_state != IsViewable)
        return {};

    auto* grabbed = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                               AllPlanes, ZPixmap);
    if (trap.failed (display) || grabbed == nullptr)
    {
        if (grabbed != nullptr)
            XDestroyImage (grabbed);
        return {};
    }

    juce::Image result (juce::Image::RGB, attributes.width, attributes.height, false);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            result.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | XGetPixel (grabbed, x, y))));
    XDestroyImage (grabbed);
    return result;
}

/** The pixels the X server holds for a window of ours (what the user sees, as far as no other
    window covers it), read through a connection of its own. Opaque RGB; an invalid image when
    the display cannot be opened or the window cannot be read at this moment (not viewable yet,
    or no longer): callers read again until it is, as they wait for anything else on screen.
    Display tests only. */
inline juce::Image grabWindowPixels (juce::ComponentPeer& peer)
{
    OwnXConnection x;
    return x.display != nullptr ? grabXWindowPixels (x.display, (::Window) peer.getNativeHandle()) : juce::Image();
}

/** The pixels the X server shows in area of the screen (screen coordinates, cut to the screen):
    every window in it, as the user sees them. Opaque RGB; an invalid image when the display
    cannot be read. Display tests only. */
inline juce::Image grabScreenPixels (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto root = DefaultRootWindow (display);
    const auto screen = area.getIntersection (
        { 0, 0, DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) });
    juce::Image result;

    if (!screen.isEmpty())
    {
        if (auto* grabbed = XGetImage (display, root, screen.getX(), screen.getY(), (unsigned) screen.getWidth(),
                                       (unsigned) screen.getHeight(), AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, screen.getWidth(), screen.getHeight(), false);
            for (int y = 0; y < screen.getHeight(); ++y)
                for (int x = 0; x < screen.getWidth(); ++x)
                    result.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | XGetPixel (grabbed, x, y))));
            XDestroyImage (grabbed);
        }
    }

    XCloseDisplay (display);
    return result;
}

/** Where the X server has a window on the screen, at its size: the window manager may have
    moved it since its program last heard. Empty when it cannot be read. */
inline juce::Rectangle<int> windowAreaOnScreen (::Display* display, ::Window window)
{
    ScopedXErrorTrap trap;
    XWindowAttributes attributes{};
    juce::Point<int> at;
    ::Window child = 0;
    if (XGetWindowAttributes (display, window, &attributes) == 0 ||
        !XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &at.x, &at.y, &child) ||
        trap.failed (display))
        return {};
    return { at.x, at.y, attributes.width, attributes.height };
}

/** Where the X server has the window of peer on the screen. Empty when the display cannot be
    opened. Display tests only. */
inline juce::Rectangle<int> windowAreaOnScreen (juce::ComponentPeer& peer)
{
    OwnXConnection x;
    return x.display != nullptr ? windowAreaOnScreen (x.display, (::Window) peer.getNativeHandle())
                                : juce::Rectangle<int>();
}

/** How many pixels of a and b differ in colour (a different size counts every pixel). */
inline int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight(), 1);

    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if ((a.getPixelAt (x, y).getARGB() & 0xffffff) != (b.getPixelAt (x, y).getARGB() & 0xffffff))
                ++different;
    return different;
}
} // namespace kestrune::test
