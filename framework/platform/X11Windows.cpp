// JUCE's X11 layer (its connection and the Xlib calls it loaded) is declared only with this
// set before juce_gui_basics.h, which is why this file is compiled without the precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/platform/X11Windows.h"

#include <X11/extensions/shape.h>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace kestrune
{
namespace
{
/** JUCE's connection, or null without a display. */
::Display* juceDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

/** The shape extension's two calls, from the libXext JUCE loads too; null without it. */
struct ShapeCalls
{
    ShapeCalls()
    {
        if (auto* library = dlopen ("libXext.so.6", RTLD_LAZY | RTLD_LOCAL))
        {
            query = reinterpret_cast<decltype (query)> (dlsym (library, "XShapeQueryExtension"));
            combine = reinterpret_cast<decltype (combine)> (dlsym (library, "XShapeCombineRectangles"));
        }
    }

    static const ShapeCalls& get()
    {
        // Kept loaded, as JUCE keeps its X libraries for the life of the process.
        static const ShapeCalls calls;
        return calls;
    }

    decltype (XShapeQueryExtension)* query = nullptr;
    decltype (XShapeCombineRectangles)* combine = nullptr;
};

/** A rectangle of the component's pixels in the window's. */
juce::Rectangle<int> windowPixels (juce::ComponentPeer& peer, juce::Rectangle<int> logical)
{
    return (logical.toDouble() * peer.getPlatformScaleFactor()).getSmallestIntegerContainer();
}
} // namespace

bool X11Windows::isCompositing()
{
    auto* display = juceDisplay();

    if (display == nullptr)
        return false;

    const auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // Only asks: an atom nobody made yet has no owner either.
    const auto name = "_NET_WM_CM_S" + std::to_string (x.xDefaultScreen (display));
    const auto selection = x.xInternAtom (display, name.c_str(), True);
    return selection != None && x.xGetSelectionOwner (display, selection) != None;
}

bool X11Windows::shapeWindow (juce::ComponentPeer& peer, const juce::RectangleList<int>& area)
{
    auto* display = juceDisplay();
    const auto window = (::Window) peer.getNativeHandle();
    const auto& shape = ShapeCalls::get();

    if (display == nullptr || window == 0 || shape.query == nullptr || shape.combine == nullptr)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    int eventBase = 0, errorBase = 0;

    if (!shape.query (display, &eventBase, &errorBase))
        return false;

    std::vector<XRectangle> rectangles;
    for (const auto& logical : area)
    {
        const auto r = windowPixels (peer, logical);
        rectangles.push_back (
            { (short) r.getX(), (short) r.getY(), (unsigned short) r.getWidth(), (unsigned short) r.getHeight() });
    }

    shape.combine (display, window, ShapeBounding, 0, 0, rectangles.data(), (int) rectangles.size(), ShapeSet,
                   Unsorted);
    juce::X11Symbols::getInstance()->xFlush (display);
    return true;
}

bool X11Windows::holdSize (juce::ComponentPeer& peer, juce::Point<int> size)
{
    auto* display = juceDisplay();
    const auto window = (::Window) peer.getNativeHandle();

    if (display == nullptr || window == 0)
        return false;

    const auto& x = *juce::X11Symbols::getInstance();
    const auto bounds = windowPixels (peer, peer.getBounds().withSize (size.x, size.y));
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* hints = x.xAllocSizeHints();

    if (hints == nullptr)
        return false;

    // What JUCE itself sets (its position and size), and the size as the only one there is.
    hints->flags = USPosition | USSize | PMinSize | PMaxSize | PBaseSize;
    hints->x = bounds.getX();
    hints->y = bounds.getY();
    hints->width = hints->min_width = hints->max_width = hints->base_width = bounds.getWidth();
    hints->height = hints->min_height = hints->max_height = hints->base_height = bounds.getHeight();
    x.xSetWMNormalHints (display, window, hints);
    x.xFree (hints);
    x.xFlush (display);
    return true;
}
} // namespace kestrune
