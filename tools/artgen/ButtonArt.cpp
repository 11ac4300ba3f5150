#include "tools/artgen/ButtonArt.h"

#include "tools/artgen/ArtCanvas.h"

#include <cstring>

namespace kestrune
{
const std::array<ButtonKind, 11>& buttonKinds()
{
    static const std::array<ButtonKind, 11> kinds{ {
        { "lowshelf", 27, 20 },
        { "highshelf", 27, 20 },
        { "bell", 27, 20 },
        { "eqsat", 76, 20 },
        { "right", 22, 20 },
        { "left", 22, 20 },
        { "up", 27, 20 },
        { "down", 27, 20 },
        { "bypass", 52, 22 },
        { "auto", 53, 20 },
        { "on", 23, 15 },
    } };
    return kinds;
}

namespace
{
bool is (const ButtonKind& kind, const char* base)
{
    return std::strcmp (kind.base, base) == 0;
}

/** The filter curve of a shape button across box: a low shelf, a high shelf or a bell. */
juce::Path curveIcon (const ButtonKind& kind, juce::Rectangle<float> box)
{
    const float l = box.getX(), r = box.getRight(), top = box.getY(), bottom = box.getBottom();
    const float w = box.getWidth();
    juce::Path p;

    if (is (kind, "bell"))
    {
        p.startNewSubPath (l, bottom);
        p.cubicTo (l + w * 0.28f, bottom, l + w * 0.34f, top, l + w * 0.5f, top);
        p.cubicTo (l + w * 0.66f, top, l + w * 0.72f, bottom, r, bottom);
    }
    else
    {
        const bool low = is (kind, "lowshelf");
        const float y0 = low ? top : bottom, y1 = low ? bottom : top;
        p.startNewSubPath (l, y0);
        p.lineTo (l + w * 0.22f, y0);
        p.cubicTo (l + w * 0.5f, y0, l + w * 0.5f, y1, l + w * 0.78f, y1);
        p.lineTo (r, y1);
    }

    return p;
}

/** A filled triangle in box pointing left, right, up or down. */
juce::Path arrowIcon (const ButtonKind& kind, juce::Rectangle<float> box)
{
    const auto c = box.getCentre();
    const float hw = box.getWidth() * 0.5f, hh = box.getHeight() * 0.5f;
    juce::Path p;

    if (is (kind, "right"))
        p.addTriangle (c.x - hw * 0.8f, c.y - hh, c.x - hw * 0.8f, c.y + hh, c.x + hw, c.y);
    else if (is (kind, "left"))
        p.addTriangle (c.x + hw * 0.8f, c.y - hh, c.x + hw * 0.8f, c.y + hh, c.x - hw, c.y);
    else if (is (kind, "up"))
        p.addTriangle (c.x - hw, c.y + hh * 0.8f, c.x + hw, c.y + hh * 0.8f, c.x, c.y - hh);
    else
        p.addTriangle (c.x - hw, c.y - hh * 0.8f, c.x + hw, c.y - hh * 0.8f, c.x, c.y + hh);

    return p;
}

/** A power symbol: an open ring with a bar through its gap. */
juce::Path powerIcon (juce::Rectangle<float> box, float thickness)
{
    const auto c = box.getCentre();
    const float radius = box.getHeight() * 0.5f - thickness * 0.5f;
    juce::Path ring;
    ring.addCentredArc (c.x, c.y + thickness * 0.25f, radius, radius, 0.0f, 0.75f,
                        juce::MathConstants<float>::twoPi - 0.75f, true);
    ring.startNewSubPath (c.x, c.y - radius - thickness * 0.35f);
    ring.lineTo (c.x, c.y + thickness * 0.1f);
    juce::Path stroked;
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (stroked, ring);
    return stroked;
}

/** The legend of a kind, as a filled outline inside the key's face. */
juce::Path legendFor (const ButtonKind& kind, juce::Rectangle<float> face, float scale)
{
    const float stroke = 1.5f * scale;

    if (is (kind, "lowshelf") || is (kind, "highshelf") || is (kind, "bell"))
    {
        const auto box = face.withSizeKeepingCentre (juce::jmin (face.getWidth() * 0.7f, face.getHeight() * 1.35f),
                                                     face.getHeight() * 0.46f);
        juce::Path stroked;
        juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (stroked, curveIcon (kind, box));
        return stroked;
    }

    if (is (kind, "right") || is (kind, "left"))
        return arrowIcon (kind, face.withSizeKeepingCentre (face.getHeight() * 0.34f, face.getHeight() * 0.46f));

    if (is (kind, "up") || is (kind, "down"))
        return arrowIcon (kind, face.withSizeKeepingCentre (face.getHeight() * 0.5f, face.getHeight() * 0.36f));

    if (is (kind, "on"))
        return powerIcon (face.withSizeKeepingCentre (face.getHeight() * 0.8f, face.getHeight() * 0.8f), 1.3f * scale);

    const char* text = is (kind, "eqsat") ? "EQ SAT" : is (kind, "bypass") ? "BYPASS" : "AUTO GAIN";
    const float height = (is (kind, "auto") ? 9.5f : 11.0f) * scale;
    return ArtCanvas::textOutline (text, ArtCanvas::legendFont (height),
                                   face.reduced (2.0f * scale, 0.0f).translated (0.0f, -0.5f * scale));
}

void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    g.fillRoundedRectangle (r, juce::jmin (radius, r.getHeight() * 0.5f, r.getWidth() * 0.5f));
}
} // namespace

juce::Image drawButton (const ButtonKind& kind, bool down, float scale, const ArtSkin& skin)
{
    const int width = scaledImageSize (kind.width, scale);
    const int height = scaledImageSize (kind.height, scale);
    auto image = ArtCanvas::makeImage (width, height, true);
    juce::Graphics g (image);

    const float shadow = juce::jmax (1.0f, std::round (1.5f * scale));
    const float radius = 3.0f * scale;
    // Half-pixel edges keep the outline crisp at 100 %.
    auto key = juce::Rectangle<float> (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f - shadow);

    if (down)
        key = key.translated (0.0f, shadow - 0.5f * scale);

    // The plastic of the keys takes a little of the panel's colour.
    const auto plastic = juce::Colour (0xff2e2e33).interpolatedWith (skin.panel, 0.28f);

    // Drop shadow under the key, shorter when it is pressed.
    g.setColour (juce::Colours::black.withAlpha (down ? 0.35f : 0.55f));
    fillRounded (g, key.translated (0.0f, down ? 0.5f * scale : shadow), radius);
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    fillRounded (g, key.expanded (0.5f * scale).translated (0.0f, down ? 0.0f : shadow * 0.5f), radius + 0.5f * scale);

    // Rim, bevel and face.
    g.setColour (juce::Colour (0xff0b0b0d));
    fillRounded (g, key, radius);

    const auto bevel = key.reduced (1.0f * scale);
    const auto face = bevel.withTrimmedTop (1.0f * scale).withTrimmedBottom (down ? 0.0f : 1.0f * scale);
    auto shade = [&] (juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom)
    {
        g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
        fillRounded (g, r, radius - scale);
    };

    if (down)
    {
        // Hollowed: dark at the top, where the rim shades it, lighter towards the bottom.
        shade (bevel, plastic.darker (0.9f), plastic.darker (0.15f));
        shade (face, plastic.darker (0.55f), plastic.brighter (0.05f));
    }
    else
    {
        // Raised: the bevel's top edge catches the light above the face.
        shade (bevel, plastic.brighter (1.1f), plastic.darker (0.6f));
        shade (face, plastic.brighter (0.45f), plastic.darker (0.25f));
    }

    const auto legend = legendFor (kind, face, scale);
    // The band switches are down while their band is off: their power symbol is lit when up.
    const bool lit = is (kind, "on") ? !down : down;

    if (lit)
    {
        // Lit: a soft wash of the light over the face, then the legend glowing.
        g.setGradientFill (juce::ColourGradient (skin.light.withAlpha (0.22f), face.getCentreX(), face.getCentreY(),
                                                 skin.light.withAlpha (0.0f), face.getX(), face.getY(), true));
        fillRounded (g, face, radius - scale);

        juce::Path glow;
        juce::PathStrokeType (2.2f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (glow, legend);
        g.setColour (skin.light.withAlpha (0.28f));
        g.fillPath (glow);
        g.setColour (skin.light.interpolatedWith (juce::Colours::white, 0.35f));
        g.fillPath (legend);
    }
    else
    {
        // Printed legend with a dark edge below it, as on the panel.
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillPath (legend, juce::AffineTransform::translation (0.0f, scale));
        g.setColour (juce::Colour (0xffd9d9dc));
        g.fillPath (legend);
    }

    return image;
}
} // namespace kestrune
