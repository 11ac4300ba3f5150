/*
 * Generates repeatable noise and uses it to give an image a brushed look. The grain function
 * creates its own generator from the seed and draws from it in a fixed order, so adding, removing
 * or moving a draw changes the pattern that follows.
 */
#include "tools/artgen/ArtNoise.h"

#include <algorithm>
#include <vector>

namespace kestrune
{
// A state of zero would stay zero through every shift and xor, so a zero seed is replaced by a
// fixed nonzero constant.
ArtNoise::ArtNoise (std::uint64_t seed) noexcept : state (seed != 0 ? seed : 0x9E3779B97F4A7C15ull) {}

std::uint64_t ArtNoise::next() noexcept
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // The multiplication scrambles only the returned value. The stored state stays unmultiplied.
    return state * 0x2545F4914F6CDD1Dull;
}

float ArtNoise::nextFloat() noexcept
{
    // The top 24 bits fit a float exactly, so the largest result is (2^24 - 1) / 2^24, just below
    // 1.
    return static_cast<float> (next() >> 40) / static_cast<float> (1 << 24);
}

void addBrushedGrain (juce::Image& image, juce::Rectangle<int> area, float strength, std::uint64_t seed)
{
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return;

    ArtNoise noise (seed);
    const int width = area.getWidth();
    std::vector<float> streak (static_cast<size_t> (width));
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // A streak is noise smoothed along the row, so the grain runs horizontally.
        float level = noise.nextSigned();
        for (auto& v : streak)
        {
            level = level * 0.93f + noise.nextSigned() * 0.07f * 3.0f;
            v = level;
        }

        const float rowOffset = noise.nextSigned() * 0.5f;

        for (int i = 0; i < width; ++i)
        {
            const int x = area.getX() + i;
            // One delta serves all three colour channels. With strength 4, streak 0.5, rowOffset
            // 0.2 and noise -0.5 it is 0.9, turning 100 into 101.
            const float delta = strength * (0.55f * streak[(size_t) i] + 0.25f * rowOffset + 0.2f * noise.nextSigned());
            auto colour = pixels.getPixelColour (x, y);
            auto shift = [delta] (juce::uint8 c)
            { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c + delta)); };
            pixels.setPixelColour (x, y,
                                   juce::Colour (shift (colour.getRed()), shift (colour.getGreen()),
                                                 shift (colour.getBlue()), colour.getAlpha()));
        }
    }
}
} // namespace kestrune
