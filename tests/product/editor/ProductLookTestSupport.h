#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace kestrune
{
// Small helpers the product look-and-feel tests share.
namespace productlook
{
inline const float scales[] = { 1.0f, 1.25f, 1.5f };

/** A design length at a UI scale, rounded as the editor's layout rounds it. */
inline int scaled (int v, float s)
{
    return (int) std::floor ((float) v * s + 0.5f);
}

/** The height of the field image, and so of the selectors, at a UI scale. */
inline int fieldHeight (float s)
{
    return s == 1.5f ? 31 : (s == 1.25f ? 26 : 21);
}

/** The bounds of the pixels in which a and b differ (empty when none). */
inline juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

    return area;
}

/** Installs a look on a component for the component's lifetime in a test. */
struct LookScope
{
    LookScope (juce::Component& c, juce::LookAndFeel& lf) : component (c) { component.setLookAndFeel (&lf); }
    ~LookScope() { component.setLookAndFeel (nullptr); }
    juce::Component& component;
};
} // namespace productlook
} // namespace kestrune
