#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace kestrune
{
/**
    A small seeded random generator (xorshift64*) for the art's grain and texture. Its own
    code, not the standard library's distributions, so the same seed gives the same numbers
    with every compiler and library.
*/
class ArtNoise
{
public:
    explicit ArtNoise (std::uint64_t seed) noexcept;

    std::uint64_t next() noexcept;

    /** Uniform in [0, 1). */
    float nextFloat() noexcept;

    /** Uniform in [-1, 1). */
    float nextSigned() noexcept { return nextFloat() * 2.0f - 1.0f; }

private:
    std::uint64_t state;
};

/**
    Adds a brushed-metal grain to the pixels of area: streaks along x (each row drifts a
    little) and a fine per-pixel noise, both scaled by strength (in 8-bit steps). Alpha is kept.
*/
void addBrushedGrain (juce::Image& image, juce::Rectangle<int> area, float strength, std::uint64_t seed);
} // namespace kestrune
