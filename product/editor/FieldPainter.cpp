/*
 * Paints a horizontal strip of any width from one PNG, by copying its two ends and stretching the
 * part between. drawField picks the image and cap width for the scale and hands both to
 * drawThreeSliceImage.
 */
#include "product/editor/FieldPainter.h"

#include "KestruneArt.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"

namespace kestrune
{
void drawThreeSliceImage (juce::Graphics& g, const void* pngData, int pngSize, int width, int leftCap, int rightCap)
{
    const auto image = EmbeddedImageStore::get (pngData, pngSize);

    if (!image.isValid())
        return;

    const auto iw = image.getWidth();
    const auto ih = image.getHeight();

    const auto middle = width - leftCap - rightCap;

    g.drawImage (image, 0, 0, leftCap, ih, 0, 0, leftCap, ih);

    // Narrower than the two caps: no middle, rather than one drawn mirrored at a negative width.
    if (middle > 0)
        g.drawImage (image, leftCap, 0, middle, ih, leftCap, 0, iw - leftCap - rightCap, ih);

    g.drawImage (image, width - rightCap, 0, rightCap, ih, iw - rightCap, 0, rightCap, ih);
}

namespace FieldPainter
{
FieldImage fieldImageFor (float scale) noexcept
{
    // Exact comparison works because 1.25 and 1.5 have exact float values.
    if (scale == 1.25f)
        return { KestruneArt::fieldImage125, KestruneArt::fieldImage125Size, 13 };

    if (scale == 1.5f)
        return { KestruneArt::fieldImage150, KestruneArt::fieldImage150Size, 15 };

    // At scale 1 the caps are 10 pixels, so a field 100 wide stretches the image's middle 35
    // columns over 80.
    return { KestruneArt::fieldImage100, KestruneArt::fieldImage100Size, (int) (10.5f * scale) };
}

void drawField (juce::Graphics& g, int width, float scale)
{
    const auto field = fieldImageFor (scale);
    drawThreeSliceImage (g, field.data, field.size, width, field.cap, field.cap);
}
} // namespace FieldPainter
} // namespace kestrune
