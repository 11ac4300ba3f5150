#pragma once

#include <cstddef>

namespace kestrune
{
/** True when an LV2 state's string is exactly what JUCE's MemoryBlock::toBase64Encoding writes
    and its LV2 wrapper stores: the byte count in decimal digits (no sign, space or leading
    zero, at most INT_MAX), a dot, and exactly the characters of JUCE's alphabet that the count
    needs. The text ends at its first NUL or after size bytes, as the wrapper reads it.

    JUCE 7.0.5's decoder (MemoryBlock::fromBase64Encoding) reads the count with atoi and sizes
    its block from it unchecked: "-1" or "2147483648" throw std::bad_alloc out of the host's C
    call, and a count far beyond the body allocates it all the same. It also takes spaces, a
    sign, trailing letters, foreign characters and a body shorter or longer than the count,
    and restores whatever that decodes to. */
bool isWholeJuceBase64 (const char* text, std::size_t size) noexcept;
} // namespace kestrune
