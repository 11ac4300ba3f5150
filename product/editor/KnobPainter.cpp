/*
 * Turns a slider's value and width into a painted knob. sizeClassFor and sizeClass pick the
 * proportions, pointerAngle the rotation, and drawRotaryKnob then paints from back to front:
 * shadows, body discs, grip ring and pointer, star cap, cap discs, highlight, grain. The order
 * matters because later layers cover parts of earlier ones. No state is kept between paints, and
 * lengths derive from the knob's diameter or the UI scale. The gradients stay fixed while the
 * shapes turn, so the light keeps coming from the top left.
 */
#include "product/editor/KnobPainter.h"

#include "KestruneArt.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"

#include <cmath>

namespace kestrune
{
namespace KnobPainter
{
namespace
{
// The dark disc's inset is the smaller one in each row, so it shows as a thin ring around the grey
// disc: in the first row the ring is about 0.013 of the diameter wide.
const SizeClass sizeClasses[4] = {
    { 43, 0.042f, 13, 0.26746574f, 0.25439408f },
    { 63, 0.028f, 17, 0.2514178f, 0.23913044f },
    { 71, 0.028f, 21, 0.23944552f, 0.22774328f },
    { 83, 0.028f, 17, 0.23944552f, 0.22774328f },
};

juce::ColourGradient gradient (juce::uint32 from, float x1, float y1, juce::uint32 to, float x2, float y2)
{
    return juce::ColourGradient (juce::Colour (from), x1, y1, juce::Colour (to), x2, y2, false);
}

// Insets are subtracted from the diameter without a check, so a tiny knob can ask for a negative
// size; that becomes an empty ellipse here.
void fillEllipse (juce::Graphics& g, float x, float y, float w, float h)
{
    g.fillEllipse (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h));
}

juce::Path star (int points, float innerRadius, float outerRadius)
{
    juce::Path p;
    p.addStar ({}, points, innerRadius, outerRadius);
    return p;
}
} // namespace

// Dividing by the scale keeps a knob's look the same at each UI scale: 140 pixels at scale 2 and
// 70 at scale 1 both give class 1. The scale must not be zero.
int sizeClassFor (int width, float scale) noexcept
{
    const auto w = (float) width / scale;

    if (w < 67.0f)
        return 0;
    if (w < 77.0f)
        return 1;
    if (w < 88.0f)
        return 2;
    return 3;
}

const SizeClass& sizeClass (int sizeClassIndex) noexcept
{
    return sizeClasses[juce::jlimit (0, 3, sizeClassIndex)];
}

// Linear in the value, so a skew set on the slider does not move the pointer: 500 in 0 to 1000
// gives p = 0.5 and points straight up. The value is not clamped; the caller passes one within the
// range.
float pointerAngle (double value, double minimum, double maximum) noexcept
{
    const auto range = maximum - minimum;
    const auto p = range != 0.0 ? (float) ((value - minimum) / range) : 0.0f;
    return juce::MathConstants<float>::twoPi * (p * 264.0f - 132.0f) / 360.0f;
}
} // namespace KnobPainter

void drawRotaryKnob (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider, float scale)
{
    using namespace KnobPainter;

    const auto s = scale;
    const auto angle = pointerAngle (slider.getValue(), slider.getMinimum(), slider.getMaximum());
    const auto& style = sizeClass (sizeClassFor (width, s));

    // The knob is the largest square that fits, centred when the slider is wider than high.
    const auto d = (float) juce::jmin (width, height);

    if (width > height)
        x = (int) (((float) width + 0.5f - (float) height) * 0.5f);

    // The margin leaves room for the shadows, which reach 3 * s past the disc at the lower right.
    // With d = 66 and s = 1, m is 5 and the diameter k is 66 - 2 - 10 = 54, starting 6 pixels
    // inside the square.
    const auto m = d / 13.2f;
    const auto k = juce::jmax (juce::jmax (d - 2.0f * s, 0.0f) - 2.0f * m, 0.0f);
    const auto kx = (float) x + s + m;
    const auto ky = (float) y + s + m;
    const auto cx = kx + k * 0.5f;
    const auto cy = ky + k * 0.5f;
    const auto r = k * 0.5f;

    // Shadows.
    g.setColour (juce::Colour (0x10000000));
    fillEllipse (g, kx - s, ky - s, k + 2.0f * s, k + 2.0f * s);
    g.setColour (juce::Colour (0x25000000));
    fillEllipse (g, kx + 3.0f * s, ky + 3.0f * s, k - 2.0f * s, k - 2.0f * s);
    fillEllipse (g, kx + s, ky + s, k + 2.0f * s, k + 2.0f * s);
    fillEllipse (g, kx + s, ky + s, k, k);

    // Body: three discs lit from the top left.
    g.setGradientFill (gradient (0xffa0a0a0, kx, ky, 0xff080808, kx + 0.6f * k, ky + 0.6f * k));
    fillEllipse (g, kx, ky, k, k);
    g.setGradientFill (gradient (0xffcacaca, kx, ky, 0xff1e1e1e, kx + 0.5f * k, ky + 0.5f * k));
    // Each disc is inset a little more than the one before (0, 0.5 * s, 1.2 * s), so the earlier
    // ones remain visible as thin rims.
    fillEllipse (g, kx + 0.5f * s, ky + 0.5f * s, k - s, k - s);

    auto rim = gradient (0xff7e7e7e, kx, ky, 0xff262626, kx + k, ky + k);
    rim.addColour (0.5, juce::Colour (0xff262626));
    rim.addColour (0.8, juce::Colour (0xff060606));
    g.setGradientFill (rim);
    fillEllipse (g, kx + 1.2f * s, ky + 1.2f * s, k - 2.4f * s, k - 2.4f * s);

    // This state is saved for the clip to the grey disc further down; without the matching restore
    // the grain would be limited to that disc.
    g.saveState();

    // Grip ring and pointer, turning with the value.
    const juce::Rectangle<float> ring (kx + 1.5f * s, ky + 1.5f * s, juce::jmax (0.0f, k - 3.0f * s),
                                       juce::jmax (0.0f, k - 3.0f * s));
    const auto step = juce::MathConstants<float>::twoPi / (float) style.gripSegments;
    juce::Path grip;

    // Each segment fills 0.36 of a step and leaves the rest open. The inner ends, at 0.4 of the
    // ring's radius, are hidden later by the cap discs.
    for (int i = 1; i <= style.gripSegments; ++i)
        grip.addPieSegment (ring, angle + ((float) i - 0.76f) * step, angle + ((float) i - 0.4f) * step, 0.4f);

    g.setGradientFill (gradient (0x84101010, ring.getX(), ring.getY(), 0x84000000, ring.getRight(), ring.getBottom()));
    g.fillPath (grip);

    juce::Path pointer;
    pointer.addPieSegment (ring, angle - style.pointerHalfWidth, angle + style.pointerHalfWidth, 0.4f);
    g.setColour (juce::Colours::white);
    g.fillPath (pointer);

    // The star cap, built around the origin and turned onto the knob's centre.
    const auto toKnob = juce::AffineTransform::rotation (angle).translated (cx, cy);
    // The box bx, by, bb only places the cap's gradients. It is not rotated, so the shading stays
    // still while the star turns.
    const auto b = k * 0.36f * 1.05f * 0.5f;
    const auto bx = kx + b;
    const auto by = ky + b;
    const auto bb = juce::jmax (k - 2.0f * b, 0.0f);
    const auto points = style.starPoints;

    const auto starA = star (points, 0.605f * r, 0.64f * r);
    g.setColour (juce::Colour (0x25000000));
    // The offset is applied after the rotation, so the shadow falls to the lower right at any
    // angle.
    g.fillPath (starA, toKnob.translated (s, s));
    g.fillPath (starA, toKnob.translated (3.0f * s, 3.0f * s));

    // These end points multiply absolute coordinates: the shading depends on where the knob sits.
    g.setGradientFill (gradient (0xff999999, bx, by, 0xff101010, 0.8f * (bx + bb), 0.8f * (by + bb)));
    g.fillPath (starA, toKnob);
    g.setGradientFill (gradient (0xffffffff, bx, by, 0x00ffffff, 0.5f * (bx + bb), 0.5f * (by + bb)));
    g.fillPath (starA, toKnob);

    g.setGradientFill (gradient (0xffdddddd, bx, by, 0xff222222, 0.9f * (bx + 0.5f * bb), 0.9f * (by + 0.5f * bb)));
    g.fillPath (star (points, 0.99f * 0.605f * r, 0.94f * 0.64f * r), toKnob);

    g.setGradientFill (gradient (0xff303030, bx + 0.45f * bb, by + 0.45f * bb, 0xff292929, bx + bb, by + bb));
    g.fillPath (star (points, 1.02f * 0.92f * 0.605f * r, 0.92f * 0.64f * r), toKnob);

    g.setGradientFill (gradient (0x99141414, bx + 0.6f * bb, by + 0.65f * bb, 0x99ffffff, bx + bb, by + bb));
    g.fillPath (star (points, 1.01f * 0.935f * 0.92f * 0.605f * r, 0.935f * 0.92f * 0.64f * r), toKnob);

    // The cap discs and the sheen on the grey one.
    const auto dark = style.darkDiscInset * k;
    g.setGradientFill (gradient (0xff000000, bx, by, 0xffb3b3b3, bx + bb, by + bb));
    fillEllipse (g, kx + dark, ky + dark, k - 2.0f * dark, k - 2.0f * dark);

    const auto grey = style.greyDiscInset * k;
    const auto d1 = juce::jmax (k - 2.0f * grey, 0.0f);
    const auto gx = kx + grey;
    const auto gy = ky + grey;
    g.setColour (juce::Colour (0xff808080));
    fillEllipse (g, gx, gy, d1, d1);

    juce::Path capClip;
    capClip.addEllipse (gx, gy, d1, d1);
    g.reduceClipRegion (capClip);

    const auto highlight =
        EmbeddedImageStore::get (KestruneArt::knobHighlightImage, KestruneArt::knobHighlightImageSize);
    // Takes a d1-sized square from the middle of a 200-pixel square and stretches it by 3 * s on
    // each side. For d1 = 25.1 and s = 1, the source starts at 87 and 25 pixels are drawn onto 31.
    const auto sourceOrigin = (int) ((200.0f - d1) * 0.5f);
    const auto destinationSide = (int) (d1 + 6.0f * s);
    g.drawImage (highlight, (int) (gx - 3.0f * s), (int) (gy - 3.0f * s), destinationSide, destinationSide,
                 sourceOrigin, sourceOrigin, (int) d1, (int) d1);

    g.restoreState();
    g.saveState();

    // Grain over the whole knob, turning with it; only the part the knob covers is transformed.
    juce::Path knobClip;
    knobClip.addEllipse (kx, ky, k, k);
    g.reduceClipRegion (knobClip);
    g.setOpacity (0.14f);

    const auto texture = EmbeddedImageStore::get (KestruneArt::knobTextureImage, KestruneArt::knobTextureImageSize);
    // Limited to the texture's size so the clipped rectangle stays inside the image; an image
    // without pixels gives 0 and the grain is skipped.
    const auto n = juce::jmin ((int) (k + 10.0f * s), texture.getWidth(), texture.getHeight());

    if (n > 0)
        g.drawImageTransformed (texture.getClippedImage ({ 0, 0, n, n }),
                                juce::AffineTransform::rotation (angle, cx, cy));

    g.restoreState();
}
} // namespace kestrune
