#include "tools/artgen/BackgroundArt.h"

#include "tools/artgen/ArtCanvas.h"
#include "tools/artgen/ArtNoise.h"
#include "tools/artgen/ShapeArt.h"

#include <cmath>

namespace kestrune
{
namespace
{
// Centres and radii of the knobs the editor places over the background (design units).
struct KnobSeat
{
    float x, y, radius;
};

constexpr KnobSeat knobSeats[] = {
    { 45.0f, 134.0f, 20.2f },  // high pass
    { 142.5f, 69.5f, 28.3f },  // low frequency
    { 226.5f, 69.5f, 28.3f },  // low gain
    { 314.5f, 123.5f, 28.3f }, // mid frequency
    { 398.5f, 123.5f, 28.3f }, // mid gain
    { 487.5f, 69.5f, 28.3f },  // high frequency
    { 571.5f, 69.5f, 28.3f },  // high gain
};

constexpr float grooveXs[] = { 271.5f, 443.5f };

void drawScrew (juce::Graphics& g, juce::Point<float> c, float angle)
{
    constexpr float r = 3.6f;
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (c.x - r - 0.6f, c.y - r, 2 * r + 1.2f, 2 * r + 1.4f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc8c8cc), c.x - r, c.y - r, juce::Colour (0xff46464a),
                                             c.x + r, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawEllipse (c.x - r + 0.25f, c.y - r + 0.25f, 2 * r - 0.5f, 2 * r - 0.5f, 0.5f);

    const auto slot = juce::AffineTransform::rotation (angle).translated (c);
    juce::Path line;
    line.addRectangle (-r * 0.78f, -0.55f, r * 1.56f, 1.1f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.fillPath (line, juce::AffineTransform::translation (0.0f, 0.5f).followedBy (slot));
    g.setColour (juce::Colour (0xff161618));
    g.fillPath (line, slot);
}

void drawEngravedLine (juce::Graphics& g, juce::Line<float> line)
{
    g.setColour (juce::Colours::black.withAlpha (0.32f));
    g.drawLine (line, 1.0f);
    // The groove's far wall catches the light: right of an upright groove, below a level one.
    const bool upright = std::abs (line.getEndX() - line.getStartX()) < std::abs (line.getEndY() - line.getStartY());
    const auto offset = upright ? juce::Point<float> (1.0f, 0.0f) : juce::Point<float> (0.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    g.drawLine ({ line.getStart() + offset, line.getEnd() + offset }, 1.0f);
}

void drawBranding (juce::Graphics& g)
{
    // Silver print on the dark frame, with a shadow a hair below it.
    auto print = [&g] (const juce::Path& p, juce::Colour colour)
    {
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillPath (p, juce::AffineTransform::translation (0.0f, 0.8f));
        g.setColour (colour);
        g.fillPath (p);
    };

    auto emblem = makeEmblemShape();
    emblem.applyTransform (emblem.getTransformToScaleToFit (31.0f, 9.0f, 27.0f, 27.0f, true));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillPath (emblem, juce::AffineTransform::translation (0.0f, 0.8f));
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xffd6d6da), 0.0f, 9.0f, juce::Colour (0xff7c7c82), 0.0f, 36.0f, false));
    g.fillPath (emblem);

    print (ArtCanvas::spacedTextOutline ("KESTRUNE", ArtCanvas::legendFont (8.0f), { 4.0f, 40.0f, 81.0f, 10.0f }, 1.4f),
           juce::Colour (0xffa6a6ac));
    print (ArtCanvas::textOutline ("BRELLIX", ArtCanvas::legendFont (19.0f), { 4.0f, 50.0f, 81.0f, 22.0f }),
           juce::Colour (0xffececf0));
    print (ArtCanvas::spacedTextOutline ("KSN PLX", ArtCanvas::legendFont (7.5f), { 4.0f, 73.0f, 81.0f, 9.0f }, 2.0f),
           juce::Colour (0xff8c8c92));
}
} // namespace

int scaledEditorLength (float designLength, float scale) noexcept
{
    return (int) std::floor (designLength * scale + 0.5f);
}

juce::Image drawBackground (const ArtSkin& skin, float scale)
{
    const int width = scaledEditorLength (715.0f, scale);
    const int height = scaledEditorLength (195.0f, scale);
    auto image = ArtCanvas::makeImage (width, height, false);
    const auto panel = backgroundPanelArea;
    const auto toPixels = juce::AffineTransform::scale (scale);
    const auto panelPixels = panel.transformedBy (toPixels).getSmallestIntegerContainer();
    const float radius = 5.0f;

    {
        juce::Graphics g (image);
        g.addTransform (toPixels);

        g.setGradientFill (juce::ColourGradient (frameColour.withMultipliedBrightness (1.12f), 0.0f, 0.0f,
                                                 frameColour.withMultipliedBrightness (0.9f), 0.0f, 195.0f, false));
        g.fillAll();

        // The panel stands a little off the frame: a soft shadow, widest below it.
        for (int i = 4; i > 0; --i)
        {
            g.setColour (juce::Colours::black.withAlpha (0.12f));
            g.fillRoundedRectangle (panel.expanded ((float) i * 0.7f).translated (0.0f, (float) i * 0.5f),
                                    radius + (float) i);
        }

        // Paint: lighter at the top, the skin's colour at the middle, darker at the bottom.
        juce::ColourGradient paint (skin.panel.brighter (0.1f), 0.0f, panel.getY(), skin.panel.darker (0.12f), 0.0f,
                                    panel.getBottom(), false);
        paint.addColour (0.5, skin.panel);
        g.setGradientFill (paint);
        g.fillRoundedRectangle (panel, radius);
    }

    addBrushedGrain (image, image.getBounds(), 1.6f, 0x6672616d65ull);
    addBrushedGrain (image, panelPixels.reduced (juce::roundToInt (2 * scale)), 2.6f, 0x70616e656cull);

    juce::Graphics g (image);
    g.addTransform (toPixels);

    // Bevel: light along the top and left edges, shade along the bottom and right.
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path outline;
        outline.addRoundedRectangle (panel, radius);
        g.reduceClipRegion (outline);
        g.setColour (juce::Colours::white.withAlpha (0.22f));
        g.drawRoundedRectangle (panel.translated (0.6f, 0.6f).reduced (0.5f), radius, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.drawRoundedRectangle (panel.translated (-0.6f, -0.6f).reduced (0.5f), radius, 1.0f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (panel.expanded (0.5f), radius + 0.5f, 1.0f);

    // A soft sheen on the lacquer where the light falls from the upper left.
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path outline;
        outline.addRoundedRectangle (panel, radius);
        g.reduceClipRegion (outline);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), panel.getX() + 60.0f,
                                                 panel.getY(), juce::Colours::white.withAlpha (0.0f),
                                                 panel.getX() + 300.0f, panel.getBottom(), true));
        g.fillRect (panel);
    }

    // Seats under the knobs: a soft dark ring the knob's own shadow falls into.
    for (const auto& seat : knobSeats)
    {
        const float r = seat.radius + 5.0f;
        juce::ColourGradient ring (juce::Colours::black.withAlpha (0.0f), seat.x, seat.y,
                                   juce::Colours::black.withAlpha (0.0f), seat.x + r, seat.y, true);
        ring.addColour ((seat.radius - 2.0f) / r, juce::Colours::black.withAlpha (0.0f));
        ring.addColour ((seat.radius + 1.5f) / r, juce::Colours::black.withAlpha (0.28f));
        g.setGradientFill (ring);
        g.fillEllipse (seat.x - r, seat.y - r, 2 * r, 2 * r);
    }

    for (auto x : grooveXs)
        drawEngravedLine (g, { x, panel.getY() + 14.0f, x, panel.getBottom() - 14.0f });

    const float inset = 7.5f;
    drawScrew (g, { panel.getX() + inset, panel.getY() + inset }, 0.5f);
    drawScrew (g, { panel.getRight() - inset, panel.getY() + inset }, 1.9f);
    drawScrew (g, { panel.getX() + inset, panel.getBottom() - inset }, 2.6f);
    drawScrew (g, { panel.getRight() - inset, panel.getBottom() - inset }, 1.1f);

    // The frame's top edge meets the toolbar: a faint lit rim keeps the two apart.
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (0.0f, 0.0f, 715.0f, 1.0f / scale);

    drawBranding (g);
    // The branding apart from the high-pass section below it.
    drawEngravedLine (g, { 14.0f, 85.5f, 75.0f, 85.5f });
    return image;
}
} // namespace kestrune
