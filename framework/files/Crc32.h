#pragma once

#include <juce_core/juce_core.h>

namespace kestrune
{
/** The CRC-32 of zip archives (reflected polynomial 0xEDB88320), fed piece by piece:
    JUCE's zip reader never checks it, and JUCE offers no public function for it. */
class Crc32
{
public:
    void update (const void* data, size_t size) noexcept;
    juce::uint32 getValue() const noexcept { return ~state; }

    static juce::uint32 of (const void* data, size_t size) noexcept;

private:
    juce::uint32 state = 0xffffffff;
};
} // namespace kestrune
