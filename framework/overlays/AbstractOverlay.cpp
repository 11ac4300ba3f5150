/*
 * Gives overlays their scale change and two ways of drawing text. setScale stores the scale, then
 * calls resized and repaint, so a subclass that places its children in resized follows along. Both
 * text helpers draw twice, a translucent white copy first and the text over it.
 */
#include "framework/overlays/AbstractOverlay.h"

#include "framework/typefaces/SharedTypefaces.h"

#include <cmath>

namespace kestrune
{
AbstractOverlay::AbstractOverlay()
{
    // Overlays change rarely and sit over a busy editor: repaint them from a cached image.
    setBufferedToImage (true);
}

AbstractOverlay::~AbstractOverlay() = default;

void AbstractOverlay::setScale (float newScale)
{
    if (newScale == scale && !std::isnan (newScale))
        return;

    scale = newScale;
    // Called directly, because a new scale need not change the component's size, and JUCE calls
    // resized only when the size changes.
    resized();
    // Renews the cached image, which would otherwise still show the old scale.
    repaint();
}

void AbstractOverlay::drawShadowedText (juce::Graphics& g, const juce::String& text, int x, int y, int width,
                                        int height, float fontHeight, bool semiBold, juce::Justification justification,
                                        bool useColour, juce::Colour colour)
{
    g.setFont (semiBold ? getSemiBoldFont (fontHeight) : getRegularFont (fontHeight));

    const juce::Rectangle<float> box ((float) x, (float) y, (float) width, (float) height);
    g.setColour (juce::Colour (0x7fffffffu));
    g.drawText (text, box.translated (0.0f, 1.0f), justification, true);

    g.setColour (useColour ? colour : juce::Colour (0x55000000u));
    g.drawText (text, box, justification, true);
}

void AbstractOverlay::drawShadowedLabel (juce::Graphics& g, const juce::String& text, int x, int baselineY,
                                         int maxLineWidth, juce::Colour colour)
{
    // Unlike fontHeight in drawShadowedText, the 14 is scaled here: 21 at scale 1.5.
    g.setFont (getRegularFont (14.0f * scale));

    g.setColour (juce::Colour (0x99ffffffu));
    g.drawMultiLineText (text, x, baselineY + 1, maxLineWidth, juce::Justification::left);

    g.setColour (colour);
    g.drawMultiLineText (text, x, baselineY, maxLineWidth, juce::Justification::left);
}
} // namespace kestrune
