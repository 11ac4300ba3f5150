/*
 * Turns ticks into calls that hide the tip or show a region's help. A tick deals with lost focus
 * first, then clicks, then mouse movement, then the wait. hoveredRegion is where the mouse was
 * last found and shownRegion the region last requested; while they are equal nothing is requested
 * again, which keeps a tip hidden by a click away.
 */
#include "framework/overlays/HelpHoverTracker.h"

namespace kestrune
{
int HelpHoverTracker::hitTest (const std::vector<HelpRegion>& regions, juce::Point<int> point) noexcept
{
    for (size_t i = 0; i < regions.size(); ++i)
        if (regions[i].area.contains (point))
            return (int) i;

    return -1;
}

void HelpHoverTracker::tick (const Tick& input, const std::vector<HelpRegion>& regions, Tip& tip)
{
    if (!input.focused)
    {
        tip.hideTip();
        hoveredRegion = shownRegion = -1;
        hoverTicks = 0;
        return;
    }

    const bool clicked = input.clickCounter > lastClickCount || input.wheelCounter > lastWheelCount;
    lastClickCount = input.clickCounter;
    lastWheelCount = input.wheelCounter;

    // A click hides the tip and nothing else, so it stays away while the mouse stays put.
    if (clicked)
        tip.hideTip();

    if (input.mouse != lastMousePosition)
    {
        lastMousePosition = input.mouse;
        const int index = hitTest (regions, input.mouse);

        if (index != hoveredRegion)
        {
            if (index == -1 || input.buttonDown)
            {
                tip.hideTip();
                hoveredRegion = shownRegion = -1;
                tip.forgetFit();
            }
            else
            {
                hoveredRegion = index;

                if (shownRegion != -1)
                {
                    shownRegion = index;
                    tip.showRegionHelp();
                }
                else
                {
                    hoverTicks = 0;
                }
            }
        }
    }

    if (hoveredRegion == -1 || hoveredRegion == shownRegion || tip.isTipVisible())
    {
        if (!tip.isTipVisible())
            ++hiddenTicks;
        return;
    }

    // The tick that enters a region already counts and leaves hoverTicks at 1. Five more bring it
    // to 6, so the sixth after arrival shows the tip.
    if (hoverTicks > 5 || hiddenTicks <= 2)
    {
        hoverTicks = hiddenTicks = 0;
        shownRegion = hoveredRegion;
        tip.showRegionHelp();
    }
    else
    {
        ++hoverTicks;
    }
}
} // namespace kestrune
