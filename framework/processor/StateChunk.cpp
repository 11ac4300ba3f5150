/*
 * Writes plug-in state in JUCE's binary XML form and reads it back with its own checks of size,
 * magic and length before the text is parsed.
 */
#include "framework/processor/StateChunk.h"

#include "framework/files/SafeXmlParser.h"
#include "framework/files/ValidText.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrune
{
void StateChunk::write (const juce::XmlElement& root, juce::MemoryBlock& block)
{
    juce::AudioProcessor::copyXmlToBinary (root, block);
}

std::unique_ptr<juce::XmlElement> StateChunk::read (const void* data, int sizeInBytes)
{
    // A header, at least one byte of text and the closing 0.
    if (data == nullptr || sizeInBytes < headerSize + 1)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    // Taken as signed, so a length with the top bit set fails the check below.
    const auto storedLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (storedLength <= 0)
        return nullptr;

    // In a 100-byte block a stored 91 leaves out the closing 0, while a stored 500 is cut to 92.
    const int textBytes = juce::jmin (sizeInBytes - headerSize, (int) storedLength);
    const char* text = bytes + headerSize;

    return SafeXmlParser::parse (ValidText::fromUtf8 (text, (size_t) textBytes));
}
} // namespace kestrune
