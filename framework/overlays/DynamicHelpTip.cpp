/*
 * Sizes, places and draws the help bubble. updatePlacement takes the body's size from the text
 * editor, has resolveSide pick a side and placeBody fit the body to the screens, and stores the
 * resulting fitOffset. paint later gives that offset and the real screen positions to arrowFor, so
 * the arrow follows where the tip ended up and not the side asked for. The owner, region, scale
 * and text editor size must therefore be set before updatePlacement, and updatePlacement must run
 * before painting. getMarginCut keeps text position, window margin, outline and painting in step
 * for both kinds of window.
 */
#include "framework/overlays/DynamicHelpTip.h"

#include "framework/lookandfeel/ScalableLookAndFeel.h"
#include "framework/platform/WindowShaper.h"

#include "framework/typefaces/SharedTypefaces.h"

#include <cmath>

namespace kestrune
{
namespace
{
/** The body's inset in the window: fixed, while the window's margin grows with the scale. */
constexpr float bodyInset = 14.0f;
} // namespace

DynamicHelpTip::DynamicHelpTip()
{
    setOpaque (false);
    // Neither the tip nor its text editor takes the mouse, although a text editor normally would.
    setInterceptsMouseClicks (false, false);

    textEditor.setMultiLine (true, true);
    textEditor.setLookAndFeel (&bubbleLookAndFeel);
    // addChildComponent leaves visibility as it is, and a new component starts hidden, so the
    // editor has to be made visible itself.
    textEditor.setVisible (true);
    addChildComponent (textEditor, -1);
}

DynamicHelpTip::~DynamicHelpTip()
{
    // Drops the editor's pointer to bubbleLookAndFeel before the members go, so that teardown does
    // not depend on the order in which they are declared.
    textEditor.setLookAndFeel (nullptr);
}

int DynamicHelpTip::resolveSide (int side, juce::Rectangle<int> regionInTop, juce::Point<int> topSize) noexcept
{
    if (side != -1)
        return side;

    const int x = regionInTop.getX();

    // Only the region's left edge is tested, not its centre. In a top level 1000 wide, x = 100
    // gives 1 (left) and x = 900 gives 3 (right); x = 500 falls through to the vertical choice.
    if (x < (int) (0.18 * topSize.x) || x > (int) (0.82 * topSize.x))
        return x >= topSize.x / 2 ? 3 : 1;

    return regionInTop.getY() >= topSize.y / 2 ? 0 : 2;
}

// Works out every candidate position first, tests the one asked for, and moves it only if it
// leaves the screens. Example: a region at (100, 560) of 40 x 20, side 0, a 180 x 60 body, margin
// 14, owner at the origin of an 800 x 600 screen. The body starts at (30, 594) and ends at 654, so
// dy is -54 and it flips to y = 560 - 60 - 14 + 1 = 487.
DynamicHelpTip::Placement DynamicHelpTip::placeBody (juce::Rectangle<int> r, int side, int bodyWidth, int bodyHeight,
                                                     int m, juce::Point<int> ownerOnScreen,
                                                     const juce::Array<juce::Rectangle<int>>& displayAreas)
{
    const int centredX = r.getX() + r.getWidth() / 2 - bodyWidth / 2;
    const int middleY = r.getY() + r.getHeight() / 2 - bodyHeight / 2;
    const int belowY = r.getBottom() + m;
    const int aboveY = r.getY() - bodyHeight - m + 1;
    const int leftX = r.getX() - bodyWidth - m;
    const int rightX = r.getRight() + m;

    juce::Point<int> at;

    switch (side)
    {
        case 0:
            at = { centredX, belowY };
            break;
        case 1:
            at = { leftX, middleY };
            break;
        case 2:
            at = { centredX, aboveY };
            break;
        case 3:
            at = { rightX, middleY };
            break;
        case 4:
            at = { centredX, r.getY() + r.getHeight() / 2 + m };
            break;
        default:
            break;
    }

    const juce::Rectangle<int> onScreen (at.x + ownerOnScreen.x, at.y + ownerOnScreen.y, bodyWidth, bodyHeight);

    // The exact union of the areas, so a tip over the gap between two screens of different
    // sizes counts as off the screens.
    juce::RectangleList<int> screens;
    for (const auto& area : displayAreas)
        if (!area.isEmpty())
            screens.add (area);

    if (!screens.isEmpty() && screens.containsRectangle (onScreen))
        return { { at.x, at.y, bodyWidth, bodyHeight }, {} };

    // Without a non-empty display area both flags stay true and the offsets zero, so the body
    // keeps its first position.
    bool fitsHorizontally = true, fitsVertically = true;
    int dx = 0, dy = 0;

    for (const auto& area : screens)
    {
        fitsVertically = fitsVertically && onScreen.getY() >= area.getY() && onScreen.getBottom() <= area.getBottom();
        fitsHorizontally = fitsHorizontally && onScreen.getX() >= area.getX() && onScreen.getRight() <= area.getRight();
    }

    for (const auto& area : screens)
    {
        if (!area.intersects (onScreen))
            continue;

        // The offsets are the shifts that would bring the body back inside this area. A body that
        // overflows two opposite edges is aligned to the bottom or right one, because the later
        // test overwrites the earlier.
        if (onScreen.getY() < area.getY())
            dy = area.getY() - onScreen.getY();
        if (area.getBottom() < onScreen.getBottom())
            dy = area.getBottom() - onScreen.getBottom();
        if (onScreen.getX() < area.getX())
            dx = area.getX() - onScreen.getX();
        if (area.getRight() < onScreen.getRight())
            dx = area.getRight() - onScreen.getRight();
    }

    // A flipped tip is placed afresh on the other side: the overflow measured on the first side
    // would only push it away from its control. The offset along the other axis still slides it.
    bool flippedSideways = false;

    if (!fitsHorizontally)
    {
        switch (side)
        {
            case 0:
            case 2:
                at.x += dx;
                break;
            case 1:
                // side changes along with the position, so the vertical switch below rebuilds the
                // tip on its new side instead of undoing the flip.
                at = { rightX, middleY + dy }, side = 3, flippedSideways = true;
                break;
            case 3:
                at = { leftX, middleY + dy }, side = 1, flippedSideways = true;
                break;
            default:
                break;
        }
    }

    if (!fitsVertically)
    {
        const int slideX = flippedSideways ? 0 : dx;

        switch (side)
        {
            case 0:
                // The position is assigned whole, so dx is added again here; otherwise the
                // sideways slide made above would be lost.
                at = { centredX + dx, aboveY };
                break;
            case 2:
                at = { centredX + dx, belowY };
                break;
            case 1:
                at = { leftX + slideX, middleY + dy };
                break;
            case 3:
                at = { rightX + slideX, middleY + dy };
                break;
            default:
                break;
        }
    }

    // After a flip the offset still holds the overflow that caused it. That does no harm to the
    // arrow, since arrowFor uses only the component that runs along the arrow's edge.
    return { { at.x, at.y, bodyWidth, bodyHeight }, { dx, dy } };
}

juce::Rectangle<int> DynamicHelpTip::updatePlacement()
{
    jassert (owner != nullptr);

    const auto scaled = [this] (float v) { return kestrune::scaledLength (v, scale); };

    const int pad = scaled (9.0f), titleHeight = scaled (20.0f);
    // The lower limit wins if maxWidth is smaller than it. With a pad of 9 and limits of 180 and
    // 300, an editor 250 wide gives a body of 268, one 400 wide is held at 300 and one 100 wide is
    // raised to 180.
    const int bodyWidth =
        juce::jmax (scaled (180.0f), juce::jmin (scaled ((float) maxWidth), textEditor.getWidth() + 2 * pad));
    const int bodyHeight = textEditor.getHeight() + titleHeight + 3 * pad;

    const int cut = getMarginCut();
    textEditor.setIndents (0, 0);
    // The 14 is the margin around the body and the 18 two pads, one above the title and one below
    // it. An opaque window starts at the drawn body, so the cut comes off both coordinates.
    textEditor.setTopLeftPosition (pad + scaled (14.0f) - cut, scaled (18.0f) + titleHeight + scaled (14.0f) - cut);

    auto* top = owner->getTopLevelComponent();
    const auto regionInTop = top->getLocalArea (owner, regionArea);
    const int side = resolveSide (tipSide, regionInTop, { top->getWidth(), top->getHeight() });

    // User areas leave out taskbars and menu bars, so the tip is fitted clear of them.
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        areas.add (display.userArea);

    const auto placement = placeBody (regionArea, side, bodyWidth, bodyHeight, scaled (14.0f),
                                      owner->localPointToGlobal (juce::Point<int>()), areas);

    fitOffset = placement.fitOffset;
    return placement.body;
}

// Switches the flag and the opaque state together, as paint relies on both. The text editor moves
// to match only at the next updatePlacement.
void DynamicHelpTip::setSeeThrough (bool withMargin)
{
    seeThrough = withMargin;
    setOpaque (!withMargin);
}

int DynamicHelpTip::getMarginCut() const noexcept
{
    return seeThrough ? 0 : (int) bodyInset;
}

int DynamicHelpTip::getWindowMargin() const noexcept
{
    // At scale 1 this is 14, or 0 for an opaque window. At scale 2 it is 29 or 15: the drawn inset
    // stays 14 while the margin grows, so the drawn body is larger than the body rectangle.
    return (int) (scale * 14.5f) - getMarginCut();
}

juce::RectangleList<int> DynamicHelpTip::getBodyOutline() const
{
    const int w = getWidth(), h = getHeight();
    const float cut = (float) getMarginCut();

    // The body as paint draws it, in window pixels.
    juce::Path body;
    // Must use the same inset and corner radius as paint, or the window's shape would cut into the
    // drawn body or show pixels beyond it.
    body.addRoundedRectangle (bodyInset - cut, bodyInset - cut, (float) w - 2.0f * (bodyInset - cut),
                              (float) h - 2.0f * (bodyInset - cut), (float) kestrune::scaledLength (4.0f, scale));

    return pixelsInside (body, w, h);
}

DynamicHelpTip::Arrow DynamicHelpTip::arrowFor (juce::Rectangle<int> regionOnScreen, juce::Rectangle<int> tipOnScreen,
                                                juce::Point<int> fit, float s)
{
    const int cx = regionOnScreen.getX() + regionOnScreen.getWidth() / 2;
    const int cy = regionOnScreen.getY() + regionOnScreen.getHeight() / 2;
    const int x = tipOnScreen.getX(), y = tipOnScreen.getY();
    const float w = (float) tipOnScreen.getWidth(), h = (float) tipOnScreen.getHeight();
    const float half = (float) (kestrune::scaledLength (8.0f, s) / 2);
    const float fx = (float) fit.x, fy = (float) fit.y;

    if (cx < x || cx > x + tipOnScreen.getWidth())
    {
        // Subtracting the offset undoes the slide: in a tip 100 high that was pushed up by 30 (fy
        // = -30), the arrow sits at 50 + 30 = 80, level with the control again.
        const float midY = h / 2.0f - fy;

        if ((float) cx < (float) x + w / 2.0f)
            return { { bodyInset, midY - half }, { bodyInset, midY + half }, { 0.0f, midY } };

        // The jmax keeps the base from falling left of the inset when the tip is narrower than
        // both insets together.
        const float right = juce::jmax (0.0f, w - 2.0f * bodyInset) + bodyInset;
        return { { right, midY - half }, { right, midY + half }, { w, midY } };
    }

    const float midX = w / 2.0f - fx;

    if ((float) cy >= (float) y + h / 2.0f)
    {
        const float bottom = juce::jmax (0.0f, h - 2.0f * bodyInset) + bodyInset;
        return { { midX - half, bottom }, { midX + half, bottom }, { midX, h } };
    }

    return { { midX - half, bodyInset }, { midX + half, bodyInset }, { midX, 0.0f } };
}

void DynamicHelpTip::paint (juce::Graphics& g)
{
    if (owner == nullptr)
        return;

    const float s = scale;

    // Without see-through pixels the window is the body alone: drawn as in the window with the
    // margin, moved by the part of the margin it leaves out.
    const int cut = getMarginCut();
    if (cut > 0)
    {
        // An opaque component has to paint all its pixels, and the rounded body leaves the corners
        // uncovered.
        g.fillAll (juce::Colours::white);
        g.setOrigin (-cut, -cut);
    }

    // Adds the cut back to get the size with the margin: a window 220 wide counts as 248, and its
    // body from 14 to 234 lands on 0 to 220 after the origin shift. The arrow then falls outside
    // the window and is clipped.
    const int windowWidth = getWidth() + 2 * cut;
    const float w = (float) windowWidth, h = (float) (getHeight() + 2 * cut);

    const auto arrow = arrowFor (owner->localAreaToGlobal (regionArea), getScreenBounds().expanded (cut), fitOffset, s);

    juce::Path path;
    path.startNewSubPath (arrow.baseStart);
    path.lineTo (arrow.baseEnd);
    path.lineTo (arrow.point);
    path.closeSubPath();
    path.addRoundedRectangle (bodyInset, bodyInset, juce::jmax (0.0f, w - 2.0f * bodyInset),
                              juce::jmax (0.0f, h - 2.0f * bodyInset), (float) kestrune::scaledLength (4.0f, s));

    // The shadow lies in the margin, outside a window that is the body alone.
    if (cut == 0 && !g.getClipBounds().isEmpty())
    {
        // a is the step up or left, -1 at scale 1 and -2 at scale 2; b and c step right or down.
        // The white body painted afterwards covers all but the rims of these copies.
        const float a = std::floor (0.5f - s), b = (float) kestrune::scaledLength (1.0f, s),
                    c = (float) kestrune::scaledLength (2.0f, s);
        const struct
        {
            juce::uint32 argb;
            float x, y;
        } shadows[] = { { 0x30000000u, 0.0f, a }, { 0x30000000u, a, 0.0f }, { 0x30000000u, b, 0.0f },
                        { 0x15000000u, 0.0f, b }, { 0x15000000u, b, b },    { 0x15000000u, c, c } };

        for (const auto& shadow : shadows)
        {
            g.setColour (juce::Colour (shadow.argb));
            g.fillPath (path, juce::AffineTransform::translation (shadow.x, shadow.y));
        }
    }

    g.setColour (juce::Colours::white);
    g.fillPath (path);

    const auto scaled = [s] (float v) { return kestrune::scaledLength (v, s); };
    g.setColour (juce::Colours::black);
    g.setFont (getSemiBoldFont ((float) kestrune::scaledLength (16.0f, s)));
    // The title has no part in the body's width, so a long one ends in an ellipsis.
    g.drawText (title, scaled (24.0f), scaled (22.0f), windowWidth - 2 * scaled (23.0f), scaled (20.0f),
                juce::Justification::centredLeft, true);
}
} // namespace kestrune
