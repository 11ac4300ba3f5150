/*
 * Computes a CRC-32 byte by byte through a table built at compile time; state carries over between
 * updates, so data fed in pieces gives the same value as in one go.
 */
#include "framework/files/Crc32.h"

#include <array>

namespace kestrune
{
namespace
{
constexpr std::array<juce::uint32, 256> makeTable() noexcept
{
    std::array<juce::uint32, 256> table{};

    for (juce::uint32 i = 0; i < 256; ++i)
    {
        // Each entry is its index put through eight single-bit steps.
        auto c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto table = makeTable();
} // namespace

void Crc32::update (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < size; ++i)
        state = table[(state ^ bytes[i]) & 0xff] ^ (state >> 8);
}

juce::uint32 Crc32::of (const void* data, size_t size) noexcept
{
    Crc32 crc;
    crc.update (data, size);
    return crc.getValue();
}
} // namespace kestrune
