#include "product/plugin/lv2/Lv2StateString.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

namespace kestrune
{
namespace
{
// JUCE's own base-64 alphabet (juce_MemoryBlock.cpp), in the order of the values it encodes.
constexpr std::string_view juceAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr std::size_t maxCountDigits = 10; // INT_MAX has ten

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}
} // namespace

bool isWholeJuceBase64 (const char* text, std::size_t size) noexcept
{
    if (text == nullptr)
        return false;

    const std::string_view whole (text, (std::size_t) (std::find (text, text + size, '\0') - text));
    const auto dot = whole.find ('.');

    if (dot == std::string_view::npos || dot == 0 || dot > maxCountDigits)
        return false;

    const auto count = whole.substr (0, dot);

    if (!std::all_of (count.begin(), count.end(), isDigit) || (count.size() > 1 && count[0] == '0'))
        return false;

    std::uint64_t bytes = 0;

    for (const char digit : count)
        bytes = bytes * 10 + (std::uint64_t) (digit - '0');

    // The wrapper hands the decoded block on with an int size.
    if (bytes > (std::uint64_t) INT_MAX)
        return false;

    const auto body = whole.substr (dot + 1);

    return body.size() == (bytes * 8 + 5) / 6 &&
           std::all_of (body.begin(), body.end(),
                        [] (char c) { return juceAlphabet.find (c) != std::string_view::npos; });
}
} // namespace kestrune
