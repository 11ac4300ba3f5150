#include "framework/files/ValidText.h"

#include <cstring>

namespace kestrune
{
namespace
{
bool isContinuation (const unsigned char* p, const unsigned char* end) noexcept
{
    return p < end && (*p & 0xc0) == 0x80;
}

/** What the bytes at p are, and how many of them it takes. */
enum class Kind
{
    character,
    nonCharacter, // one code point as JUCE decodes it: a surrogate or a value above U+10FFFF
    illFormed     // the longest start of a well-formed sequence there (Unicode's maximal subpart)
};

Kind sequenceAt (const unsigned char* p, const unsigned char* end, std::size_t& length) noexcept
{
    const auto lead = *p;
    length = 1;

    if (lead < 0x80)
        return Kind::character;

    if (lead < 0xc2)
        return Kind::illFormed; // a continuation byte, or the lead of an overlong pair

    const std::size_t size = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    juce::uint32 value = lead & (size == 2 ? 0x1fu : size == 3 ? 0x0fu : lead < 0xf8 ? 0x07u : 0x0fu);
    std::size_t got = 1;

    for (; got < size && isContinuation (p + got, end); ++got)
        value = (value << 6) | (p[got] & 0x3fu);

    const juce::uint32 least = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;

    if (got == size && value >= least)
    {
        length = size;
        return value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff) ? Kind::nonCharacter : Kind::character;
    }

    // Cut short or overlong: as far as the bytes could still start a character.
    const unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;

    if (got > 1 && lead <= 0xf4 && p[1] >= low && p[1] <= high)
        length = got;

    return Kind::illFormed;
}

bool isWellFormed (const unsigned char* p, const unsigned char* end) noexcept
{
    for (std::size_t n = 0; p < end; p += n)
        if (sequenceAt (p, end, n) != Kind::character)
            return false;

    return true;
}

juce::String replaceIllFormed (const unsigned char* p, const unsigned char* end)
{
    static const char replacement[] = "\xef\xbf\xbd"; // U+FFFD
    juce::MemoryOutputStream out ((std::size_t) (end - p) + 16);
    std::size_t n = 0;

    for (; p < end; p += n)
    {
        if (sequenceAt (p, end, n) == Kind::character)
            out.write (p, n);
        else
            out.write (replacement, 3);
    }

    return out.toUTF8();
}
} // namespace

juce::String ValidText::of (const juce::String& text)
{
    const auto* data = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto* end = data + std::strlen (text.toRawUTF8());

    return isWellFormed (data, end) ? text : replaceIllFormed (data, end);
}

juce::String ValidText::fromUtf8 (const char* data, std::size_t size)
{
    if (data == nullptr)
        return {};

    const auto* begin = reinterpret_cast<const unsigned char*> (data);
    const auto* end = begin + strnlen (data, size);

    if (isWellFormed (begin, end))
        return juce::String (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + (end - begin)));

    return replaceIllFormed (begin, end);
}
} // namespace kestrune
