#include "framework/platform/WindowShaper.h"

#include "framework/platform/PlatformServices.h"

namespace kestrune
{
juce::RectangleList<int> pixelsInside (const juce::Path& outline, int width, int height)
{
    juce::RectangleList<int> pixels;

    for (int y = 0; y < height; ++y)
    {
        int left = 0, right = width;
        while (left < right && !outline.contains ((float) left + 0.5f, (float) y + 0.5f))
            ++left;
        while (right > left && !outline.contains ((float) right - 0.5f, (float) y + 0.5f))
            --right;
        if (left < right)
            pixels.add ({ left, y, right - left, 1 });
    }

    pixels.consolidate();
    return pixels;
}

WindowShaper::WindowShaper (juce::Component& windowIn, std::function<juce::RectangleList<int>()> outlineIn)
    : juce::ComponentMovementWatcher (&windowIn), window (windowIn), outline (std::move (outlineIn))
{
    // Already on the desktop: no peer change will come for this window.
    shape();
}

WindowShaper::~WindowShaper() = default;

bool WindowShaper::needsShaping()
{
    auto* compositing = kestrune::platform().compositing;
    return compositing != nullptr && !compositing->isCompositing();
}

void WindowShaper::componentMovedOrResized (bool, bool wasResized)
{
    // A shape holds until the window's size changes.
    if (wasResized)
        shape();
}

void WindowShaper::componentPeerChanged()
{
    shape();
}

void WindowShaper::shape()
{
    auto* peer = window.getPeer();
    auto* compositing = kestrune::platform().compositing;

    if (peer == nullptr || compositing == nullptr || !window.isOnDesktop())
        return;

    compositing->shapeWindow (*peer, outline());
    // JUCE's X11 peer may lose the repaint the server asks for when the shape changes.
    window.repaint();
}
} // namespace kestrune
