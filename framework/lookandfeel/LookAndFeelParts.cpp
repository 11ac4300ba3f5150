/*
 * Draws menu details and works out text colours, widths and layouts from what the caller passes
 * in, keeping no state between calls. The menu item pieces meet in the graphics context:
 * beginMenuItem leaves the text colour set, and drawIconOrTick and fillSubMenuArrow paint with
 * whatever colour is current, so it has to run before them. The scroll strip and the separator set
 * their own colours.
 */
#include "framework/lookandfeel/LookAndFeelParts.h"

#include <cmath>

namespace kestrune
{
namespace LookAndFeelParts
{
void drawUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow, juce::Colour background,
                      juce::Colour arrowColour)
{
    const auto h = (float) height;
    // Solid from the menu's outer edge to the middle, then fading out towards the items: at height
    // 20 an up strip fades from y 10 to y 20, a down strip from y 10 to y 0.
    g.setGradientFill (juce::ColourGradient (background, 0.0f, h * 0.5f, background.withAlpha ((juce::uint8) 0), 0.0f,
                                             isScrollUpArrow ? h : 0.0f, false));
    g.fillRect (1, 1, width - 2, height - 2);

    const auto hw = (float) width * 0.5f;
    const auto aw = h * 0.3f;
    const auto y1 = h * (isScrollUpArrow ? 0.6f : 0.3f);
    const auto y2 = h * (isScrollUpArrow ? 0.3f : 0.6f);

    juce::Path p;
    p.addTriangle (hw - aw, y1, hw + aw, y1, hw, y2);
    // The cast picks the byte overload of withAlpha; the float one expects 0 to 1.
    g.setColour (arrowColour.withAlpha ((juce::uint8) 0x7f));
    g.fillPath (p);
}

void drawIconOrTick (juce::Graphics& g, const juce::Drawable* icon, bool isTicked, const juce::Path& tick,
                     juce::Rectangle<float> area)
{
    if (icon != nullptr)
    {
        icon->drawWithin (g, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        return;
    }

    const auto shape = tick.getBounds();

    // Scaling to fit divides by the shape's size, so an empty shape is ruled out first.
    if (isTicked && !area.isEmpty() && shape.getWidth() > 0.0f && shape.getHeight() > 0.0f)
        g.fillPath (tick, tick.getTransformToScaleToFit (area, true));
}

void fillSubMenuArrow (juce::Graphics& g, float x, float centreY, float arrowHeight)
{
    juce::Path p;
    p.addTriangle (x, centreY - arrowHeight * 0.5f, x, centreY + arrowHeight * 0.5f, x + 0.6f * arrowHeight, centreY);
    g.fillPath (p);
}

void drawSeparator (juce::Graphics& g, juce::Rectangle<int> area, int inset, juce::Colour dark, juce::Colour light)
{
    juce::Rectangle<int> r (area.getX() + inset, area.getY(), juce::jmax (0, area.getWidth() - 2 * inset),
                            juce::jmax (0, area.getHeight()));
    // Height 10 skips 4 rows and paints rows 4 and 5. Height 1 gives -1, which the clamp turns
    // into 0, so dark takes the only row and light gets an empty one.
    r.removeFromTop (juce::jlimit (0, r.getHeight(), r.getHeight() / 2 - 1));
    g.setColour (dark);
    g.fillRect (r.removeFromTop (1));
    g.setColour (light);
    g.fillRect (r.removeFromTop (1));
}

juce::Rectangle<int> beginMenuItem (juce::Graphics& g, const juce::LookAndFeel& lf, juce::Rectangle<int> area,
                                    bool isActive, bool isHighlighted, const juce::Colour* textColour)
{
    auto colour = textColour != nullptr ? *textColour : lf.findColour (juce::PopupMenu::textColourId);
    const auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        colour = lf.findColour (juce::PopupMenu::highlightedTextColourId);
    }

    g.setColour (colour);

    // Has to follow setColour, which would replace the opacity, and stays in force for what the
    // caller draws next.
    if (!isActive)
        g.setOpacity (0.3f);

    return r;
}

juce::Colour buttonTextColour (juce::Button& button)
{
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    // Multiplying respects a translucent colour's own alpha: 0x80 becomes 0x40 when disabled.
    return colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
}

int textWidthIn (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

juce::TextLayout tooltipLayout (const juce::String& text, const juce::Font& font, juce::Colour colour, float maxWidth,
                                bool centred)
{
    juce::AttributedString s;

    if (centred)
    {
        s.setJustification (juce::Justification::centred);
        s.setWordWrap (juce::AttributedString::byWord);
    }

    s.append (text, font, colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, maxWidth);
    return layout;
}
} // namespace LookAndFeelParts
} // namespace kestrune
