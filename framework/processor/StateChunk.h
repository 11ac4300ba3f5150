#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kestrune
{
/**
    The block a host stores for the plug-in: JUCE's binary XML layout, the magic "VC2!", the
    text length L (little-endian int32, the block size - 9), the UTF-8 text (the XML declaration,
    a blank and the root element on one line) and a 0 byte.

    A chunk comes from a project file and may come from anywhere: read accepts only a block whose
    header is sound and whose text, as ValidText makes it, SafeXmlParser takes.
*/
class StateChunk
{
public:
    static constexpr juce::uint32 magic = 0x21324356; // the bytes "VC2!"
    static constexpr int headerSize = 8;

    static void write (const juce::XmlElement& root, juce::MemoryBlock& block);
    /** The root element, or null for a block that is not a sound chunk. At most size - 8 bytes
        of text are read, whatever the stored length says. */
    static std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
};
} // namespace kestrune
