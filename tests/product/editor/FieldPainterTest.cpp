/*
 * Checks how a field background is built from one embedded image: end caps copied unchanged and a
 * middle stretched to the wanted width. The image and cap width chosen for a scale are tested
 * first, then the painted columns against the decoded source, and last the recorded draw calls for
 * a field too narrow for a middle.
 */
#include "product/editor/FieldPainter.h"

#include "ProductLookTestSupport.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"
#include "support/PaintBench.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
juce::Image decoded (const FieldPainter::FieldImage& field)
{
    return EmbeddedImageStore::get (field.data, field.size);
}

// Runs over the height of the first image. Beyond the second image's last row getPixelAt gives
// transparent black, so any extra rows of the first must be empty to match.
bool sameColumn (const juce::Image& a, int ax, const juce::Image& b, int bx)
{
    for (int y = 0; y < a.getHeight(); ++y)
        if (a.getPixelAt (ax, y).getARGB() != b.getPixelAt (bx, y).getARGB())
            return false;

    return true;
}
} // namespace

TEST (FieldPainterTest, EachScaleHasItsFieldImageAndCaps)
{
    struct Case
    {
        float scale;
        int width, height, cap;
    };

    // The cap for 2.0 is 21, not twice the 10 of scale 1.0, so caps cannot be worked out by
    // scaling that figure.
    const Case cases[] = {
        { 1.0f, 55, 21, 10 },
        { 1.25f, 68, 26, 13 },
        { 1.5f, 82, 31, 15 },
        // Scales the editor never sets fall back to the smallest image with scaled caps.
        { 1.1f, 55, 21, 11 },
        { 2.0f, 55, 21, 21 },
    };

    for (const auto& c : cases)
    {
        const auto field = FieldPainter::fieldImageFor (c.scale);
        const auto image = decoded (field);
        EXPECT_EQ (image.getWidth(), c.width) << c.scale;
        EXPECT_EQ (image.getHeight(), c.height) << c.scale;
        EXPECT_EQ (field.cap, c.cap) << c.scale;
    }
}

TEST (FieldPainterTest, CapsAreCopiedPixelForPixelAndTheMiddleStretches)
{
    for (const auto s : productlook::scales)
    {
        const auto field = FieldPainter::fieldImageFor (s);
        const auto source = decoded (field);
        const auto iw = source.getWidth();
        const auto ih = source.getHeight();

        // The widths are the narrowest with a middle, the image's own and a wide one. For scale
        // 1.0 these are 21, 55 and 200.
        for (const auto width : { 2 * field.cap + 1, iw, 200 })
        {
            const auto painted =
                PaintBench::paint (width, ih + 4, [&] (juce::Graphics& g) { FieldPainter::drawField (g, width, s); });

            for (int x = 0; x < field.cap; ++x)
            {
                EXPECT_TRUE (sameColumn (painted, x, source, x)) << "left cap column " << x << " at " << s;
                // At scale 1.0 and width 200, columns 190 to 199 must equal source columns 45 to
                // 54.
                EXPECT_TRUE (sameColumn (painted, width - field.cap + x, source, iw - field.cap + x))
                    << "right cap column " << x << " at " << s << ", width " << width;
            }

            // The canvas is 4 rows taller than the image, so stretching to the full height would
            // be noticed.
            EXPECT_EQ (PaintBench::paintedBounds (painted).getBottom(), ih) << "drawn at the image's own height";
        }

        // A wide field repeats the middle's columns: every column between the caps looks like
        // one of the source's middle columns (the middle is uniform across its width).
        const auto wide = PaintBench::paint (200, ih, [&] (juce::Graphics& g) { FieldPainter::drawField (g, 200, s); });
        EXPECT_TRUE (sameColumn (wide, 100, source, iw / 2)) << s;
    }
}

TEST (FieldPainterTest, NarrowerThanItsCapsTheFieldDrawsTheCapsAlone)
{
    const auto field = FieldPainter::fieldImageFor (1.0f);
    const auto record = [&] (int width)
    {
        return opsOfKind (
            RecordingGraphicsContext::record ([&] (juce::Graphics& g) { FieldPainter::drawField (g, width, 1.0f); }),
            DrawOp::Kind::drawImage);
    };

    EXPECT_EQ (record (2 * field.cap + 1).size(), 3u);
    // At width 15 the right cap starts at 5 and overlaps the left one, which ends at 10. The count
    // is asserted before the second entry is read.
    const auto narrow = record (2 * field.cap - 5);
    ASSERT_EQ (narrow.size(), 2u) << "no middle drawn at a negative width";
    EXPECT_EQ (narrow[1].transform, juce::AffineTransform::translation ((float) (field.cap - 5), 0.0f))
        << "the right cap, unscaled, ending at the width";
}
} // namespace kestrune
