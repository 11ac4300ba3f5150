/*
 * Computes the knob's two images pixel by pixel. The texture is noise smoothed along each row, so
 * it reads as horizontal brushing; the highlight depends only on the angle around the centre, not
 * on the distance from it.
 */
#include "tools/artgen/KnobArt.h"

#include "tools/artgen/ArtCanvas.h"
#include "tools/artgen/ArtNoise.h"

#include <cmath>
#include <vector>

namespace kestrune
{
juce::Image drawKnobTexture()
{
    constexpr int side = 800;
    auto image = ArtCanvas::makeImage (side, side, false);
    ArtNoise noise (0x6b6e6f62ull);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    std::vector<float> streak (side);

    for (int y = 0; y < side; ++y)
    {
        float level = noise.nextSigned();
        // Each value keeps 0.9 of its left neighbour, so a bump fades to about a third over ten
        // pixels and forms a streak. Every row starts afresh.
        for (auto& v : streak)
            v = level = level * 0.9f + noise.nextSigned() * 0.3f;

        const float row = noise.nextSigned() * 0.35f;

        for (int x = 0; x < side; ++x)
        {
            const float v = 0.5f + 0.32f * streak[(size_t) x] + row * 0.3f + 0.12f * noise.nextSigned();
            // v = 0 maps to 0x4d and v = 1 to 0x7a. The noise can push v outside that range, so it
            // is clamped before narrowing to a byte.
            const auto grey = (juce::uint8) juce::jlimit (0x4d, 0x7a, juce::roundToInt (0x4d + v * (0x7a - 0x4d)));
            pixels.setPixelColour (x, y, juce::Colour (grey, grey, grey));
        }
    }

    return image;
}

juce::Image drawKnobHighlight()
{
    constexpr int side = 200;
    constexpr int samples = 4;
    auto image = ArtCanvas::makeImage (side, side, true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // Averaged over sub-pixels, so the quarters meet cleanly at the centre.
            float sum = 0.0f;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx)
                {
                    // Samples lie at eighths of a pixel (0.125, 0.375 and so on), so none hits the
                    // exact centre, where the angle has no meaning.
                    const float dx = (float) x + ((float) sx + 0.5f) / samples - side * 0.5f;
                    const float dy = (float) y + ((float) sy + 0.5f) / samples - side * 0.5f;
                    const float angle = std::atan2 (dy, dx);
                    // Brightest along the upper-left to lower-right diagonal.
                    const float wave = 0.5f + 0.5f * std::cos (2.0f * (angle + juce::MathConstants<float>::pi * 0.75f));
                    // The power narrows the bright quarters: straight up, wave is 0.5 and becomes
                    // about 0.33.
                    sum += std::pow (wave, 1.6f);
                }

            pixels.setPixelColour (x, y, juce::Colours::white.withAlpha (0.85f * sum / (samples * samples)));
        }

    return image;
}
} // namespace kestrune
