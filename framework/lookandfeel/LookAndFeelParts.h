#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/** Pieces of drawing that several of the framework's looks share. */
namespace LookAndFeelParts
{
/** The scroll strip: a fade of the menu background over (1, 1, width - 2, height - 2) and a
    triangle of half-width 0.3 x height pointing the way the menu scrolls, in arrowColour with
    alpha 0x7f. */
void drawUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow, juce::Colour background,
                      juce::Colour arrowColour);

/** An item's icon at full opacity, centred and only ever reduced; without one, the tick shape
    scaled to fit (nothing when the area or the shape is empty), in the current colour. */
void drawIconOrTick (juce::Graphics& g, const juce::Drawable* icon, bool isTicked, const juce::Path& tick,
                     juce::Rectangle<float> area);

/** The submenu arrow: the closed triangle (x, cy - a/2), (x, cy + a/2), (x + 0.6 a, cy). */
void fillSubMenuArrow (juce::Graphics& g, float x, float centreY, float arrowHeight);
/** A menu separator: the area inset by `inset` left and right, half its height less one row
    skipped, then one row in dark and the row below in light (each less when the area runs out). */
void drawSeparator (juce::Graphics& g, juce::Rectangle<int> area, int inset, juce::Colour dark, juce::Colour light);

/** The start of a menu item: its highlight filled one pixel inside the area, then the text colour
    (the item's own, the menu's, or the highlighted text colour) set, at 0.3 opacity when inactive.
    Returns the area one pixel inside. */
juce::Rectangle<int> beginMenuItem (juce::Graphics& g, const juce::LookAndFeel& lf, juce::Rectangle<int> area,
                                    bool isActive, bool isHighlighted, const juce::Colour* textColour);

/** A button's text colour: its on or off colour by its toggle state, at half alpha when disabled. */
juce::Colour buttonTextColour (juce::Button&);

/** The width of text in font, rounded up to whole pixels. */
int textWidthIn (const juce::Font& font, const juce::String& text);

/** A tooltip's text in one font and colour, lines balanced within maxWidth; centred and wrapped
    by word, or with AttributedString's defaults (left, by word). */
juce::TextLayout tooltipLayout (const juce::String& text, const juce::Font& font, juce::Colour colour, float maxWidth,
                                bool centred);
} // namespace LookAndFeelParts
} // namespace kestrune
