/*
 * Paints a combo box and, while the glow has a visible opacity, lays a cut-out of the glow image
 * over it. paint takes both rectangles from the same size, so source and destination match and the
 * glow is not stretched.
 */
#include "product/editor/GlowingComboBox.h"

#include "KestruneArt.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"

namespace kestrune
{
namespace
{
constexpr int glowImageWidth = 154;
}

GlowingComboBox::GlowingComboBox() = default;

GlowingComboBox::~GlowingComboBox() = default;

juce::Rectangle<int> GlowingComboBox::glowDestination (int width, int height) noexcept
{
    return { 2, 2, juce::jmax (0, width - 6), juce::jmax (0, height - 4) };
}

juce::Rectangle<int> GlowingComboBox::glowSource (int width, int height) noexcept
{
    const auto d = glowDestination (width, height);
    // A selector 100 wide has a 94 wide glow, taken from column (154 - 94) / 2 = 30.
    return { (glowImageWidth - d.getWidth()) / 2, 0, d.getWidth(), d.getHeight() };
}

juce::uint8 GlowingComboBox::drawnAlpha (float glow) noexcept
{
    // As the renderer turns an opacity into a colour's alpha (Colour::withAlpha).
    return glow <= 0.0f ? 0 : (glow >= 1.0f ? 255 : (juce::uint8) juce::roundToInt (glow * 255.0f));
}

void GlowingComboBox::paint (juce::Graphics& g)
{
    juce::ComboBox::paint (g);

    // A level of 0.001 rounds to alpha 0, so nothing is drawn although the level is above zero.
    if (drawnAlpha (glowLevel) == 0)
        return;

    const auto glow = EmbeddedImageStore::get (KestruneArt::comboGlowImage, KestruneArt::comboGlowImageSize);
    const auto dst = glowDestination (getWidth(), getHeight());
    const auto src = glowSource (getWidth(), getHeight());

    g.setOpacity (glowLevel);
    g.drawImage (glow, dst.getX(), dst.getY(), dst.getWidth(), dst.getHeight(), src.getX(), src.getY(), src.getWidth(),
                 src.getHeight());
}
} // namespace kestrune
