/*
 * Provides the drawing helpers that turn text and rounded shapes into paths, create blank images
 * and compress finished ones to PNG in memory. The one piece of shared state is the typeface
 * handle, which is null until a font file has been loaded. Fonts are built from that handle, so
 * loading has to succeed before any are requested.
 */
#include "tools/artgen/ArtCanvas.h"

namespace kestrune
{
namespace
{
juce::Typeface::Ptr& legendTypeface()
{
    // A local static is created on first use and keeps the typeface for the rest of the run.
    static juce::Typeface::Ptr typeface;
    return typeface;
}
} // namespace

namespace ArtCanvas
{
bool loadLegendTypeface (const juce::File& fontFile)
{
    juce::MemoryBlock data;

    // An unreadable or empty file returns here, leaving a previously loaded typeface in place.
    if (!fontFile.loadFileAsData (data) || data.getSize() == 0)
        return false;

    legendTypeface() = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    return legendTypeface() != nullptr;
}

juce::Font legendFont (float height)
{
    return juce::Font (legendTypeface()).withHeight (height);
}

juce::Image makeImage (int width, int height, bool transparent)
{
    // The image starts cleared, and the software type keeps its pixels in ordinary memory instead
    // of a platform's native image.
    return juce::Image (transparent ? juce::Image::ARGB : juce::Image::RGB, width, height, true,
                        juce::SoftwareImageType());
}

juce::Path textOutline (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area)
{
    juce::GlyphArrangement glyphs;
    // The 1 limits the text to a single line, and 0.8 is the smallest horizontal scale allowed.
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::centred, 1, 0.8f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline;
}

juce::Path spacedTextOutline (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                              float extra)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    // Each glyph moves by its index times extra, so the gaps grow evenly. With extra at 2, three
    // letters move by 0, 2 and 4 pixels and the line becomes 4 wider.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        glyphs.getGlyph (i).moveBy (extra * (float) i, 0.0f);

    // Measured after the spreading, so the horizontal centring takes the added width into account.
    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    glyphs.moveRangeOfGlyphs (0, -1, area.getCentreX() - bounds.getCentreX(),
                              area.getCentreY() - (font.getAscent() - font.getDescent()) * 0.5f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline;
}

juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    png.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Appends one closed subpath and leaves what path already holds. Radii are used as given, so two
// corners sharing a side must together fit its length. A radius of 0 collapses its curve into a
// square corner.
void addRoundedRectangle (juce::Path& path, juce::Rectangle<float> r, float topLeft, float topRight, float bottomRight,
                          float bottomLeft, bool clockwise)
{
    // Cubic quarter circles: k is the control distance of a unit circle's quarter.
    constexpr float k = 0.5523f;
    const float l = r.getX(), t = r.getY(), rt = r.getRight(), b = r.getBottom();

    if (clockwise)
    {
        path.startNewSubPath (l + topLeft, t);
        path.lineTo (rt - topRight, t);
        // Control points lie radius * (1 - k) from the corner. With rt at 100 and a radius of 10,
        // the first is at x = 95.523, which is 5.523 past the start of the curve.
        path.cubicTo (rt - topRight * (1 - k), t, rt, t + topRight * (1 - k), rt, t + topRight);
        path.lineTo (rt, b - bottomRight);
        path.cubicTo (rt, b - bottomRight * (1 - k), rt - bottomRight * (1 - k), b, rt - bottomRight, b);
        path.lineTo (l + bottomLeft, b);
        path.cubicTo (l + bottomLeft * (1 - k), b, l, b - bottomLeft * (1 - k), l, b - bottomLeft);
        path.lineTo (l, t + topLeft);
        path.cubicTo (l, t + topLeft * (1 - k), l + topLeft * (1 - k), t, l + topLeft, t);
    }
    else
    {
        // Visits the same points in reverse, down the left side first, which gives the opposite
        // winding.
        path.startNewSubPath (l + topLeft, t);
        path.cubicTo (l + topLeft * (1 - k), t, l, t + topLeft * (1 - k), l, t + topLeft);
        path.lineTo (l, b - bottomLeft);
        path.cubicTo (l, b - bottomLeft * (1 - k), l + bottomLeft * (1 - k), b, l + bottomLeft, b);
        path.lineTo (rt - bottomRight, b);
        path.cubicTo (rt - bottomRight * (1 - k), b, rt, b - bottomRight * (1 - k), rt, b - bottomRight);
        path.lineTo (rt, t + topRight);
        path.cubicTo (rt, t + topRight * (1 - k), rt - topRight * (1 - k), t, rt - topRight, t);
        path.lineTo (l + topLeft, t);
    }

    path.closeSubPath();
}
} // namespace ArtCanvas
} // namespace kestrune
