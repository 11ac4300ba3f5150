#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kestrune
{
/** One hover region of help mode: an area in editor coordinates, its help id and the side of
    the area the tip goes to (0 below, 1 left, 2 above, 3 right, 4 below the middle, -1 chosen
    from where the area lies). */
struct HelpRegion
{
    juce::Rectangle<int> area;
    juce::String helpId;
    int tipSide = -1;
};

/**
    The timing of help mode, one tick every 100 ms, as a function of what the tick sees: focus,
    the desktop's click and wheel counters, the mouse position and buttons, the regions. What it
    decides (hide the tip, show the hovered region's help) goes to a Tip, so it runs without a
    window.

    A region entered after the tip has been hidden for three ticks or more gets its tip on the
    sixth tick after the one that saw the mouse arrive; moving within a region never restarts the
    wait; a region reached within two ticks of the previous tip disappearing gets its tip at once,
    as does the region under the mouse at the first tick; a click or wheel movement hides the tip
    for as long as the mouse stays in that region; entering with a button held shows nothing;
    losing the focus hides the tip. Message thread only.
*/
class HelpHoverTracker
{
public:
    /** What the tracker drives. */
    class Tip
    {
    public:
        virtual ~Tip() = default;
        virtual bool isTipVisible() const = 0;
        virtual void hideTip() = 0;
        /** Shows the help of hoveredRegion (or nothing, when it has no text). */
        virtual void showRegionHelp() = 0;
        /** The mouse left every region: the tip's screen fit starts over. */
        virtual void forgetFit() = 0;
    };

    struct Tick
    {
        bool focused = false;
        int clickCounter = 0, wheelCounter = 0;
        juce::Point<int> mouse;
        bool buttonDown = false;
    };

    void tick (const Tick& input, const std::vector<HelpRegion>& regions, Tip& tip);

    /** The layout changed: no region hovered or shown. */
    void forgetRegions() noexcept { hoveredRegion = shownRegion = -1; }

    /** The first region (in the order added) whose area holds the point; -1 for none. */
    static int hitTest (const std::vector<HelpRegion>& regions, juce::Point<int> point) noexcept;

    juce::Point<int> lastMousePosition;
    int lastClickCount = 0, lastWheelCount = 0;
    int hoveredRegion = -1;
    int shownRegion = -1;
    /** Ticks waited in hoveredRegion while no tip is requested. */
    int hoverTicks = 5;
    /** Ticks in which the tip stayed hidden with no newly entered region waiting. */
    int hiddenTicks = 0;
};
} // namespace kestrune
