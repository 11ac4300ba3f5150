#pragma once

#include "framework/lookandfeel/LfBubbleTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    The hover-help bubble: a white rounded box with a soft shadow, an arrow pointing at the
    control, a semi-bold title and the word-wrapped description in a text editor.

    It lives in a desktop window of its own (the overlay puts it there), so tips of controls near
    the window's edge may reach outside the plug-in window. Its window is the body rectangle that
    updatePlacement returns, enlarged by int(14.5 x scale) on every side for the arrow and the
    shadow. Those see-through pixels show black where no compositing manager blends them with
    what lies under the window: there the window is the drawn body alone (setSeeThrough false),
    opaque and shaped to the body's rounded outline, its pixels the same as the body's with the
    margin. The overlay decides when it shows and fills in its texts. Message thread only.

    The geometry is kept in static functions of plain values (placeBody, resolveSide,
    arrowFor), so it can be checked without a window.
*/
class DynamicHelpTip : public juce::Component
{
public:
    DynamicHelpTip();
    ~DynamicHelpTip() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Sizes the body, positions the text editor inside the tip and sets fitOffset; returns the
        body rectangle in owner coordinates (without the margin). owner must be set. */
    juce::Rectangle<int> updatePlacement();

    /** With a margin of see-through pixels around the body (true, at construction) or without
        (an opaque window: set before the tip goes on the desktop). */
    void setSeeThrough (bool withMargin);
    bool isSeeThrough() const noexcept { return seeThrough; }
    /** How far the window reaches beyond the body rectangle on every side: int(14.5 x scale), or
        without see-through pixels the 14 px of it the window then leaves out less. */
    int getWindowMargin() const noexcept;
    /** The window's pixels that the drawn body covers: those whose centres lie inside the body's
        rounded outline (the window's shape when it has no see-through margin). */
    juce::RectangleList<int> getBodyOutline() const;

    //==============================================================================
    /** Side -1 resolved from where the region lies in the top-level component (region in that
        component's coordinates, topSize its size); any other side unchanged. Regions in the
        outer 18 % go left or right (outward), the rest below in the lower half, above in the
        upper half. */
    static int resolveSide (int side, juce::Rectangle<int> regionInTop, juce::Point<int> topSize) noexcept;

    struct Placement
    {
        juce::Rectangle<int> body;  // in owner coordinates
        juce::Point<int> fitOffset; // how far the screens pushed the body
    };

    /** Where the body goes beside region (owner coordinates) on a resolved side, given where the
        owner's origin lies on the screen and the user areas of the displays: first on the side
        asked for, then flipped or slid so that it stays on the screens. */
    static Placement placeBody (juce::Rectangle<int> region, int side, int bodyWidth, int bodyHeight, int margin,
                                juce::Point<int> ownerOnScreen, const juce::Array<juce::Rectangle<int>>& displayAreas);

    struct Arrow
    {
        juce::Point<float> baseStart, baseEnd, point;
    };

    /** The arrow triangle in tip coordinates: on the edge facing the region's centre, moved back
        by fitOffset so that it keeps pointing at the control after a slide. */
    static Arrow arrowFor (juce::Rectangle<int> regionOnScreen, juce::Rectangle<int> tipOnScreen,
                           juce::Point<int> fitOffset, float scale);

    //==============================================================================
    juce::Point<int> fitOffset;
    LfBubbleTextEditor bubbleLookAndFeel;
    juce::TextEditor textEditor;
    juce::String title;
    int tipSide = -1;
    /** The region, in owner coordinates. */
    juce::Rectangle<int> regionArea;
    int maxWidth = 300;
    juce::Component* owner = nullptr;
    float scale = 1.0f;

private:
    /** How much of the margin's 14 px the window leaves out: 0, or 14 without see-through pixels. */
    int getMarginCut() const noexcept;

    bool seeThrough = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpTip)
};
} // namespace kestrune
