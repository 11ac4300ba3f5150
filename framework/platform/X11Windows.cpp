// JUCE's X11 layer (its connection and the Xlib calls it loaded) is declared only with this
// set before juce_gui_basics.h, which is why this file is compiled without the precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/platform/X11Windows.h"

#include "framework/platform/XErrorRelay.h"

// JUCE's run loop by descriptor: how a host hands JUCE a readable connection.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/extensions/shape.h>
#include <cstdlib>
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

/** Calls JUCE's table of Xlib functions lacks, from the libX11 JUCE loads; null without it. */
struct MoreXlibCalls
{
    MoreXlibCalls()
    {
        if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
        {
            raise = reinterpret_cast<decltype (raise)> (dlsym (library, "XRaiseWindow"));
            setTransientFor = reinterpret_cast<decltype (setTransientFor)> (dlsym (library, "XSetTransientForHint"));
            addExtension = reinterpret_cast<decltype (addExtension)> (dlsym (library, "XAddExtension"));
            setCloseDisplay = reinterpret_cast<decltype (setCloseDisplay)> (dlsym (library, "XESetCloseDisplay"));
        }
    }

    static const MoreXlibCalls& get()
    {
        static const MoreXlibCalls calls;
        return calls;
    }

    using CloseHook = int (*) (::Display*, XExtCodes*);

    decltype (XRaiseWindow)* raise = nullptr;
    decltype (XSetTransientForHint)* setTransientFor = nullptr;
    XExtCodes* (*addExtension) (::Display*) = nullptr;
    CloseHook (*setCloseDisplay) (::Display*, int, CloseHook) = nullptr;
};

/** While alive, X errors of the requests made on display are kept here instead of reaching the
    process's handler (Xlib's own, or a host's, ends the process): the frames asked about belong
    to the window manager, which may destroy one at any moment. Errors of other requests go on
    to the handler that was there. Inside a ScopedXLock, on the message thread. */
class ScopedErrorTrap
{
public:
    explicit ScopedErrorTrap (::Display* displayIn) : display (displayIn)
    {
        trapped = this;
        firstRequest = NextRequest (display);
        previous = juce::X11Symbols::getInstance()->xSetErrorHandler (handle);
    }

    ~ScopedErrorTrap()
    {
        juce::X11Symbols::getInstance()->xSync (display, False);
        juce::X11Symbols::getInstance()->xSetErrorHandler (previous);
        trapped = nullptr;
    }

    /** Whether a request made so far failed (waits for the server's answers). */
    bool failed()
    {
        juce::X11Symbols::getInstance()->xSync (display, False);
        return caught;
    }

private:
    static int handle (::Display* from, XErrorEvent* event)
    {
        if (trapped != nullptr && from == trapped->display && event->serial >= trapped->firstRequest)
        {
            trapped->caught = true;
            return 0;
        }
        return trapped != nullptr && trapped->previous != nullptr ? trapped->previous (from, event) : 0;
    }

    static inline ScopedErrorTrap* trapped = nullptr;
    ::Display* const display;
    unsigned long firstRequest = 0;
    XErrorHandler previous = nullptr;
    bool caught = false;
};

/** window and the windows that hold it, nearest first, up to the root's child; empty on error. */
std::vector<::Window> ancestry (::Display* display, ::Window window, ::Window& root)
{
    const auto& x = *juce::X11Symbols::getInstance();
    std::vector<::Window> chain;

    for (auto w = window; w != 0;)
    {
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;

        if (x.xQueryTree (display, w, &root, &parent, &children, &count) == 0)
            return {};
        if (children != nullptr)
            x.xFree (children);

        chain.push_back (w);
        w = parent == root ? 0 : parent;
    }
    return chain;
}

bool hasWmState (::Display* display, ::Window window)
{
    const auto& x = *juce::X11Symbols::getInstance();
    const auto wmState = x.xInternAtom (display, "WM_STATE", True);

    if (wmState == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x.xGetWindowProperty (display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                          &data);
    if (data != nullptr)
        x.xFree (data);
    return type != None;
}

using HostErrorRelay = XErrorRelay<struct JuceConnection, ::Display, XErrorEvent>;

HostErrorRelay::Handler swapErrorHandler (HostErrorRelay::Handler handler)
{
    return juce::X11Symbols::getInstance()->xSetErrorHandler (handler);
}

/** Called by XCloseDisplay once the connection's requests are answered, before it is freed. */
int forgetClosingDisplay (::Display* display, XExtCodes*)
{
    // Answers to requests that other extensions' close hooks made before this one are ours too.
    juce::X11Symbols::getInstance()->xSync (display, False);
    HostErrorRelay::detach (display, swapErrorHandler);
    return 0;
}

/** The relay may be called by whatever handler a host or another library chains to it, on any
    thread, for as long as the process lives: this code's shared object (the bundle) stays
    loaded after the host unloads it. */
void keepThisCodeLoaded()
{
    static const bool kept = []
    {
        Dl_info info{};
        if (dladdr (reinterpret_cast<void*> (&HostErrorRelay::handle), &info) == 0 || info.dli_fname == nullptr)
            return false;
        return dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    juce::ignoreUnused (kept);
}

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

bool X11Windows::setTransientFor (juce::ComponentPeer& peer, juce::ComponentPeer& owner)
{
    auto* display = juceDisplay();
    const auto window = (::Window) peer.getNativeHandle();
    const auto& calls = MoreXlibCalls::get();

    if (display == nullptr || window == 0 || owner.getNativeHandle() == nullptr || calls.setTransientFor == nullptr)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ScopedErrorTrap trap (display);
    ::Window root = 0;
    const auto chain = ancestry (display, (::Window) owner.getNativeHandle(), root);

    // The managed window that holds the owner; a top-level window not managed yet is its own.
    ::Window ownerWindow = chain.size() == 1 ? chain.front() : 0;
    for (auto w : chain)
        if (hasWmState (display, w))
        {
            ownerWindow = w;
            break;
        }

    if (ownerWindow == 0 || ownerWindow == window || trap.failed())
        return false;

    calls.setTransientFor (display, window, ownerWindow);
    return !trap.failed();
}

bool X11Windows::raiseAboveOwner (juce::ComponentPeer& peer, juce::ComponentPeer& owner)
{
    auto* display = juceDisplay();
    const auto& calls = MoreXlibCalls::get();

    if (display == nullptr || peer.getNativeHandle() == nullptr || owner.getNativeHandle() == nullptr ||
        calls.raise == nullptr)
        return false;

    const auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ScopedErrorTrap trap (display);
    ::Window root = 0;
    const auto windowChain = ancestry (display, (::Window) peer.getNativeHandle(), root);
    const auto ownerChain = ancestry (display, (::Window) owner.getNativeHandle(), root);

    if (windowChain.empty() || ownerChain.empty() || windowChain.back() == ownerChain.back())
        return false;

    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (x.xQueryTree (display, root, &root, &parent, &children, &count) == 0)
        return false;

    // The root's children run from the bottom of the stack to its top.
    int windowAt = -1, ownerAt = -1;
    for (unsigned int i = 0; i < count; ++i)
    {
        if (children[i] == windowChain.back())
            windowAt = (int) i;
        else if (children[i] == ownerChain.back())
            ownerAt = (int) i;
    }
    if (children != nullptr)
        x.xFree (children);

    if (windowAt < 0 || ownerAt < windowAt)
        return false;

    calls.raise (display, (::Window) peer.getNativeHandle());
    return !trap.failed();
}

bool X11Windows::isViewable (juce::ComponentPeer& peer)
{
    auto* display = juceDisplay();
    const auto window = (::Window) peer.getNativeHandle();

    if (display == nullptr || window == 0)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ScopedErrorTrap trap (display);
    XWindowAttributes attributes{};
    const bool read = juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0;
    return read && !trap.failed() && attributes.map_state == IsViewable;
}

int X11Windows::readEventsLeftQueued()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return 0;

    auto& x = *juce::X11Symbols::getInstance();
    int waiting = 0;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only what Xlib already holds: no request, no read.
        waiting = x.xEventsQueued (display, QueuedAlready);
    }

    // JUCE's reader takes events until none is left, from the queue and the connection alike,
    // and answers the clipboard's requests to its hidden window as it meets them.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x.xConnectionNumber (display));

    return waiting;
}

juce::String X11Windows::displayProblem()
{
    const juce::String name (std::getenv ("DISPLAY"));

    if (name.isEmpty())
        return "DISPLAY is not set: there is no X display to show the window on";

    if (juceDisplay() == nullptr)
        return "could not open the X display \"" + name + "\"";

    return {};
}

void X11Windows::keepOurErrorsFromTheHost()
{
    auto* display = juceDisplay();

    if (display == nullptr || HostErrorRelay::isAttachedTo (display))
        return;

    const auto& calls = MoreXlibCalls::get();
    if (calls.addExtension == nullptr || calls.setCloseDisplay == nullptr)
        return;

    auto* codes = calls.addExtension (display);
    if (codes == nullptr)
        return;

    keepThisCodeLoaded();
    calls.setCloseDisplay (display, codes->extension, forgetClosingDisplay);
    HostErrorRelay::attach (display, swapErrorHandler);
}
} // namespace kestrune
