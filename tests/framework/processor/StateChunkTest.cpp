#include "framework/processor/StateChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace kestrune
{
namespace
{
juce::MemoryBlock chunkOf (const juce::String& text, std::optional<int> storedLength = {})
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) StateChunk::magic);
    out.writeInt (storedLength.value_or ((int) text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (StateChunkTest, TheBlockIsJucesBinaryXmlOnOneLine)
{
    juce::XmlElement root ("KSNPLXBrellix");
    root.setAttribute ("a", "1\n2");
    root.createNewChildElement ("undo")->createNewChildElement ("ui");

    juce::MemoryBlock block;
    StateChunk::write (root, block);
    const auto* bytes = static_cast<const char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ ((juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4), (juce::int64) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (bytes + 8);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KSNPLXBrellix ")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto back = StateChunk::read (block.getData(), (int) block.getSize());
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (&root, false));
}

TEST (StateChunkTest, OnlySoundBlocksAreRead)
{
    const juce::String good ("<KSNPLXBrellix a=\"1\"/>");
    const auto block = chunkOf (good);
    EXPECT_NE (StateChunk::read (block.getData(), (int) block.getSize()), nullptr);

    auto wrongMagic = block;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto invalidUtf8 = chunkOf ("<a b=\"#\"/>");
    static_cast<char*> (invalidUtf8.getData())[8 + 6] = (char) 0xff; // in place of '#'

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
        int size;
    } refused[] = {
        { "8 bytes", block, 8 },
        { "wrong magic", wrongMagic, (int) wrongMagic.getSize() },
        { "zero length", chunkOf (good, 0), (int) chunkOf (good, 0).getSize() },
        { "negative length", chunkOf (good, -5), (int) chunkOf (good, -5).getSize() },
        { "not XML", chunkOf ("not xml"), (int) chunkOf ("not xml").getSize() },
        { "invalid UTF-8", invalidUtf8, (int) invalidUtf8.getSize() },
        { "truncated inside the tag", block, 8 + 10 },
    };

    for (const auto& c : refused)
        EXPECT_EQ (StateChunk::read (c.block.getData(), c.size), nullptr) << c.what;

    EXPECT_EQ (StateChunk::read (nullptr, 100), nullptr);
}

TEST (StateChunkTest, AStoredLengthBeyondTheBlockReadsWhatTheBlockHolds)
{
    const juce::String text ("<KSNPLXBrellix a=\"1\"/>");
    const auto block = chunkOf (text, 1 << 30);
    const auto root = StateChunk::read (block.getData(), (int) block.getSize());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("a"), "1");
}
} // namespace kestrune
