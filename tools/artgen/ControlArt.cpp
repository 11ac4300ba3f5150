/*
 * Paints three small widget images with JUCE: a strip of LED frames, a recessed field and a soft
 * white glow. The strip and the field take the UI scale and get whole pixel sizes from one lookup;
 * the glow has a single fixed size. Each LED is measured from its frame's side, so lens, bezel and
 * halo keep their proportions as the frame grows. Layers go on back to front, and later opaque
 * ones hide the middle of earlier ones, so their order matters.
 */
#include "tools/artgen/ControlArt.h"

#include "tools/artgen/ArtCanvas.h"
#include "tools/artgen/ArtSkin.h"

#include <cmath>

namespace kestrune
{
namespace
{
int byScale (float scale, int at100, int at125, int at150) noexcept
{
    // Exact comparison works because 1.25 and 1.5 have exact float values; any other scale gets
    // the 100 % size. The sizes passed in are cut, not rounded: 55 x 1.25 = 68.75 is listed as 68.
    return scale == 1.5f ? at150 : scale == 1.25f ? at125 : at100;
}

void drawLed (juce::Graphics& g, int frame, int frameSize, juce::Colour lit, bool isLit)
{
    const float unit = (float) frameSize / 26.0f;
    const auto c = ledCentre (frameSize);
    const float lens = 4.6f * unit;
    const float bezel = lens + 1.7f * unit;
    // Frames are stacked downwards, so only y needs the offset: frame 2 of 26 pixels starts at y =
    // 52.
    const float top = (float) (frame * frameSize);
    auto circle = [&] (float r) { return juce::Rectangle<float> (c.x - r, top + c.y - r, 2 * r, 2 * r); };

    if (isLit)
    {
        // The halo spills over the bezel onto the panel.
        juce::ColourGradient halo (lit.withAlpha (0.55f), c.x, top + c.y, lit.withAlpha (0.0f), c.x + bezel * 1.9f,
                                   top + c.y, true);
        // The opaque bezel drawn next covers the halo out to 1 / 1.9, about 0.53 of its radius, so
        // only the fall from roughly 0.26 alpha to nothing stays visible.
        halo.addColour (0.45, lit.withAlpha (0.3f));
        g.setGradientFill (halo);
        g.fillEllipse (circle (bezel * 1.9f));
    }

    // Bezel: a recess, shaded at the top and catching light at the bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050505), 0.0f, top + c.y - bezel,
                                             juce::Colour (0xff5a5a5e), 0.0f, top + c.y + bezel, false));
    g.fillEllipse (circle (bezel));
    g.setColour (juce::Colour (0xff0c0c0d));
    g.fillEllipse (circle (lens + 0.6f * unit));

    if (isLit)
    {
        juce::ColourGradient glass (lit.interpolatedWith (juce::Colours::white, 0.35f), c.x, top + c.y,
                                    lit.darker (0.25f), c.x + lens, top + c.y, true);
        glass.addColour (0.55, lit);
        g.setGradientFill (glass);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff48484c), c.x - lens * 0.3f, top + c.y - lens * 0.3f,
                                                 juce::Colour (0xff1c1c1e), c.x + lens, top + c.y + lens, true));
    }
    g.fillEllipse (circle (lens));

    // Reflection on the dome, up and to the left.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (isLit ? 0.75f : 0.45f), c.x - lens * 0.35f,
                                             top + c.y - lens * 0.45f, juce::Colours::white.withAlpha (0.0f),
                                             c.x - lens * 0.35f, top + c.y + lens * 0.05f, false));
    g.fillEllipse (c.x - lens * 0.72f, top + c.y - lens * 0.8f, lens * 0.9f, lens * 0.62f);
}
} // namespace

int ledFrameSize (float scale) noexcept
{
    return byScale (scale, 26, 32, 39);
}

juce::Point<float> ledCentre (int frameSize) noexcept
{
    // Half of 23/26 of the frame: 11.5 for a side of 26, 17.25 for 39. The LED therefore sits up
    // and left of the frame's own middle.
    const float middle = (float) frameSize * 23.0f / 52.0f;
    return { middle, middle };
}

juce::Image drawLedStrip (float scale)
{
    const int f = ledFrameSize (scale);
    auto image = ArtCanvas::makeImage (f, 6 * f, true);
    juce::Graphics g (image);

    for (int frame = 0; frame < 6; ++frame)
    {
        // Restores the full clip after each frame; otherwise the next frame's region would be
        // intersected with this one and come out empty.
        juce::Graphics::ScopedSaveState state (g);
        // At 26 pixels the halo's radius is 11.97 around a centre at 11.5, so it would spill about
        // half a pixel into the frame above.
        g.reduceClipRegion (0, frame * f, f, f);
        // Frame 0 never indexes the colours, and its black goes unused because the unlit branch
        // has its own greys. Frames 1 to 5 read entries 0 to 4, so ledColours() needs at least
        // five.
        drawLed (g, frame, f, frame == 0 ? juce::Colours::black : ledColours()[(size_t) frame - 1], frame > 0);
    }

    return image;
}

juce::Image drawField (float scale)
{
    const int width = byScale (scale, 55, 68, 82);
    const int height = byScale (scale, 21, 26, 31);
    auto image = ArtCanvas::makeImage (width, height, true);
    juce::Graphics g (image);

    const float radius = 2.5f * scale;
    // Columns 0 and width - 1 stay transparent.
    const auto rim = juce::Rectangle<float> (1.0f, 0.0f, (float) width - 2.0f, (float) height);
    // Each layer is one pixel smaller on every side and its corner radius one less, which leaves
    // even one-pixel rings: radii 3.5, 2.5 and 1.5 at 100 %.
    const auto edge = rim.reduced (1.0f);
    const auto fill = edge.reduced (1.0f);

    g.setColour (juce::Colour (0x66a0a0a0));
    g.fillRoundedRectangle (rim, radius + 1.0f);
    g.setColour (juce::Colour (0xff050505));
    g.fillRoundedRectangle (edge, radius);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2d2d2d), 0.0f, fill.getY(), juce::Colour (0xff141414),
                                             0.0f, fill.getBottom(), false));
    g.fillRoundedRectangle (fill, radius - 1.0f);

    // The lip under the top edge throws a shadow into the recess.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // Shortened by the fill's corner radius at both ends, so the square-ended row stays off the
    // rounded corners.
    g.fillRect (fill.withHeight (1.0f).reduced (radius - 1.0f, 0.0f));

    return image;
}

juce::Image drawGlow()
{
    constexpr int width = 154, height = 102;
    auto image = ArtCanvas::makeImage (width, height, true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float dx = ((float) x + 0.5f - width * 0.5f) / (width * 0.5f);
            const float dy = ((float) y + 0.5f - height * 0.5f) / (height * 0.5f);
            const float r = std::sqrt (dx * dx + dy * dy);
            // Flat near 0.94 out to 0.62 of the radius, then a smooth fall to the edge.
            const float t = juce::jlimit (0.0f, 1.0f, (r - 0.62f) / 0.38f);
            // Smoothstep falloff: r = 0.81 gives t = 0.5 and alpha 0.47. Clamping t keeps the
            // middle flat and the corners, where r exceeds 1, at zero.
            const float alpha = 0.94f * (1.0f - t * t * (3.0f - 2.0f * t));
            pixels.setPixelColour (x, y, juce::Colours::white.withAlpha (alpha));
        }

    return image;
}
} // namespace kestrune
