#include "tools/artgen/ShapeArt.h"

#include "tools/artgen/ArtCanvas.h"

namespace kestrune
{
juce::Path makeMouseShape()
{
    constexpr float k = 0.5523f;
    constexpr float width = 254.4f, bottom = 474.7f, top = 64.0f, corner = 60.0f;
    constexpr float middle = width * 0.5f, lowerRadius = middle, lowerTop = bottom - lowerRadius;
    juce::Path p;

    // The body, clockwise on screen, with the cable leaving the top edge and bending right.
    p.startNewSubPath (corner, top);
    p.lineTo (178.0f, top);
    p.lineTo (178.0f, 34.0f);
    p.quadraticTo (178.0f, 0.0f, 212.0f, 0.0f);
    p.lineTo (212.0f, 10.0f);
    p.quadraticTo (188.0f, 10.0f, 188.0f, 34.0f);
    p.lineTo (188.0f, top);
    p.lineTo (width - corner, top);
    p.cubicTo (width - corner * (1 - k), top, width, top + corner * (1 - k), width, top + corner);
    p.lineTo (width, lowerTop);
    p.cubicTo (width, lowerTop + lowerRadius * k, middle + lowerRadius * k, bottom, middle, bottom);
    p.cubicTo (middle - lowerRadius * k, bottom, 0.0f, lowerTop + lowerRadius * k, 0.0f, lowerTop);
    p.lineTo (0.0f, top + corner);
    p.cubicTo (0.0f, top + corner * (1 - k), corner * (1 - k), top, corner, top);
    p.closeSubPath();

    // The cut-outs run the other way. The wall between them is 20 units, as around the body.
    using ArtCanvas::addRoundedRectangle;
    addRoundedRectangle (p, { 119.0f, 128.0f, 16.0f, 55.0f }, 8.0f, 8.0f, 8.0f, 8.0f, false);
    addRoundedRectangle (p, { 20.0f, 94.0f, 93.0f, 120.0f }, corner - 20.0f, 6.0f, 6.0f, 6.0f, false);
    addRoundedRectangle (p, { 20.0f, 234.0f, 214.4f, 221.0f }, 6.0f, 6.0f, lowerRadius - 20.0f, lowerRadius - 20.0f,
                         false);
    addRoundedRectangle (p, { 141.0f, 94.0f, 93.4f, 120.0f }, 6.0f, corner - 20.0f, 6.0f, 6.0f, false);
    return p;
}

juce::Path makeEmblemShape()
{
    juce::Path p;
    constexpr float outer = 46.0f, inner = 39.0f;
    const float twoPi = juce::MathConstants<float>::twoPi;

    // The ring: the outer circle clockwise, the inner one against it.
    p.addCentredArc (0.0f, 0.0f, outer, outer, 0.0f, 0.0f, twoPi, true);
    p.closeSubPath();
    p.addCentredArc (0.0f, 0.0f, inner, inner, 0.0f, twoPi, 0.0f, true);
    p.closeSubPath();

    // The rune: a stave with two arms, one outline, clockwise.
    const float rune[][2] = { { -18, -28 }, { -9, -28 }, { -9, -6 }, { 10, -28 }, { 21, -28 }, { 1, -2 },
                              { 21, 28 },   { 10, 28 },  { -4, 5 },  { -9, 10 },  { -9, 28 },  { -18, 28 } };
    p.startNewSubPath (rune[0][0], rune[0][1]);
    for (size_t i = 1; i < std::size (rune); ++i)
        p.lineTo (rune[i][0], rune[i][1]);
    p.closeSubPath();

    // Marks at the compass points, pointing outwards.
    for (int i = 0; i < 4; ++i)
    {
        juce::Path mark;
        mark.addTriangle (-5.0f, -outer - 2.0f, 5.0f, -outer - 2.0f, 0.0f, -outer - 10.0f);
        p.addPath (mark, juce::AffineTransform::rotation ((float) i * twoPi * 0.25f));
    }

    return p;
}

juce::MemoryBlock pathData (const juce::Path& path)
{
    juce::MemoryOutputStream out;
    path.writePathToStream (out);
    return out.getMemoryBlock();
}
} // namespace kestrune
