/*
 * Remembers where a window was last really on screen. Moves and resizes refresh the stored
 * position through keepIfShown, and place() refreshes it once more before answering, so a window
 * that is hidden by then still yields its earlier position.
 */
#include "product/plugin/standalone/StandaloneWindowPlace.h"

#include "framework/platform/X11Windows.h"

namespace kestrune
{
StandaloneWindowPlace::StandaloneWindowPlace (juce::Component& windowIn) : window (windowIn)
{
    // The destructor uses the window again to deregister, so the window must outlive this object.
    window.addComponentListener (this);
}

StandaloneWindowPlace::~StandaloneWindowPlace()
{
    window.removeComponentListener (this);
}

void StandaloneWindowPlace::componentMovedOrResized (juce::Component&, bool, bool)
{
    keepIfShown();
}

void StandaloneWindowPlace::keepIfShown()
{
    auto* peer = window.getPeer();

    // An X window that is gone reads as an empty one at 0,0.
    if (peer != nullptr && window.isShowing() && !peer->isMinimised() && !window.getBounds().isEmpty() &&
        X11Windows::isViewable (*peer))
        shownAt = window.getPosition();
}

std::optional<juce::Point<int>> StandaloneWindowPlace::place()
{
    keepIfShown();
    return shownAt;
}

void StandaloneWindowPlace::writeTo (juce::PropertySet& settings)
{
    if (const auto at = place())
    {
        settings.setValue ("windowX", at->x);
        settings.setValue ("windowY", at->y);
    }
}
} // namespace kestrune
