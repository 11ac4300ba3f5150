#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace kestrune
{
/** A design length at a UI scale in whole pixels: floor (v x s + 0.5) in single precision. The
    one rounding rule of every scaled size in the editor, its overlays and the product's layout. */
inline int scaledLength (float v, float s) noexcept
{
    return (int) std::floor (v * s + 0.5f);
}

/**
    The base of every look-and-feel of the framework and the product: LookAndFeel_V4 plus the UI
    scale that the painters multiply into their sizes (1, 1.25 or 1.5 in the editor).

    The owner writes scale directly and then lays out or repaints; painters read it at every call
    and cache nothing derived from it. Message thread only.
*/
class ScalableLookAndFeel : public juce::LookAndFeel_V4
{
public:
    float scale = 1.0f;
};
} // namespace kestrune
