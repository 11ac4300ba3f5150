#pragma once

#include "tools/artgen/ArtSkin.h"

#include <juce_graphics/juce_graphics.h>

namespace kestrune
{
/** A design length at a UI scale as the editor places it: floor(v x s + 0.5). */
int scaledEditorLength (float designLength, float scale) noexcept;

/** The panel in design units (715 x 195 at 100 %). */
inline const juce::Rectangle<float> backgroundPanelArea{ 89.0f, 8.0f, 534.0f, 177.0f };

/**
    The editor's background below the toolbar at a UI scale (715 x 195, 894 x 244 or
    1073 x 293): a dark grey frame with the maker's emblem and the product's name at the top
    left, around a brushed, painted panel in the skin's colour (lighter at its top, the skin's
    colour at its middle), screwed on at its corners, with grooves between the three bands and
    seats under the knobs.
*/
juce::Image drawBackground (const ArtSkin& skin, float scale);
} // namespace kestrune
