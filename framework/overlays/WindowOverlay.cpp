/*
 * Paints the body of a dialog window and works out the numbers its subclasses place controls by.
 * setScale passes the scale to the look-and-feels, computeLayout turns it into whole pixels, and
 * painting works from the component's current bounds instead. A new scale reaches the layout
 * values only once computeLayout has run again.
 */
#include "framework/overlays/WindowOverlay.h"

namespace kestrune
{
WindowOverlay::WindowOverlay (const juce::String& windowTitle) : title (windowTitle) {}

WindowOverlay::~WindowOverlay() = default;

void WindowOverlay::paint (juce::Graphics& g)
{
    paintWindowFrame (g, title);
}

void WindowOverlay::resized()
{
    computeLayout();
}

void WindowOverlay::computeLayout()
{
    // The casts drop the fraction: at scale 1 the window is 420 by 200 and the margin 14, leaving
    // content of 392 by 172.
    windowWidth = (int) (420.5f * scale);
    windowHeight = (int) (200.5f * scale);
    outerMargin = {};
    innerMargin = (int) (14.5f * scale);
    contentBounds = { innerMargin, 0, windowWidth - 2 * innerMargin, windowHeight - 2 * innerMargin };
}

void WindowOverlay::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);

    // Even when unchanged: a subclass may have rebuilt its look-and-feels since.
    buttonLookAndFeel.scale = newScale;
    symbolLookAndFeel.scale = newScale;
}

void WindowOverlay::paintWindowFrame (juce::Graphics& g, const juce::String&)
{
    frameBounds = getLocalBounds();
    const auto frame = frameBounds.toFloat();

    // The body reaches above the top edge so the title bar and the body meet without a seam.
    g.setColour (juce::Colour (0xffeeeeeeu));
    g.fillRect (frame.withTop (frame.getY() - 10.0f));

    struct ShadowLine
    {
        float y;
        juce::uint32 argb;
    };
    static constexpr ShadowLine shadowAtOne[] = {
        { 0.5f, 0x99000000u }, { 1.5f, 0x55000000u }, { 2.5f, 0x22000000u }, { 3.5f, 0x11000000u }
    };
    static constexpr ShadowLine shadowScaled[] = { { 0.5f, 0x99000000u },
                                                   { 1.5f, 0x50000000u },
                                                   { 2.5f, 0x20000000u },
                                                   { 3.5f, 0x10000000u },
                                                   { 4.5f, 0x09000000u } };

    const bool atOne = scale == 1.0f;
    const float x0 = atOne ? 0.0f : 1.0f;
    const float right = frame.getWidth() - 0.5f;

    auto drawShadow = [&] (const auto& lines)
    {
        // Each y sits on a half pixel, so a line of thickness 1 fills exactly one row: 0.5 covers
        // 0 to 1.
        for (const auto& line : lines)
        {
            g.setColour (juce::Colour (line.argb));
            g.drawLine (x0, line.y, right, line.y, 1.0f);
        }
    };

    // The arrays differ in length and therefore in type, which is why the lambda is generic.
    if (atOne)
        drawShadow (shadowAtOne);
    else
        drawShadow (shadowScaled);

    // Drawn last, over the first shadow line at the same height.
    g.setColour (juce::Colour (0xeeffffffu));
    g.drawLine (0.0f, 0.5f, frame.getWidth(), 0.5f, 1.0f);
}
} // namespace kestrune
