#pragma once

#include "framework/overlays/DynamicHelpOverlay.h"

namespace kestrune::test
{
/** One tick of the help overlay's tracking as its timer makes it, with the editor focused, no
    button held, no click, and the mouse at the point (overlay coordinates). */
inline void hoverAt (DynamicHelpOverlay& overlay, juce::Point<int> at)
{
    HelpHoverTracker::Tick tick;
    tick.focused = true;
    tick.mouse = at;
    overlay.track (tick);
}
} // namespace kestrune::test
