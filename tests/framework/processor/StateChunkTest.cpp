/*
 * Checks the binary block that carries a product's state: four magic bytes, a little-endian
 * length, XML text and a closing zero. The write tests send an XmlElement through
 * StateChunk::write and back through read, while chunkOf builds blocks by hand so that read also
 * meets lengths and bytes that do not fit together. The last test hands such blocks in two sizes
 * to a whole processor and compares what restoring them costs.
 */
#include "framework/processor/StateChunk.h"

#include "TestProduct.h"
#include "framework/files/ValidText.h"
#include "support/CostRatio.h"
#include "support/CostlyXmlShapes.h"
#include "support/NonCharacterText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace kestrune
{
namespace
{
// storedLength replaces only the number in the header; the text and its zero are still written in
// full, so a test can make the two disagree. With "<a/>" and no storedLength the block is 4 + 4 +
// 4 + 1 = 13 bytes and stores 4.
juce::MemoryBlock chunkOf (const juce::String& text, std::optional<int> storedLength = {})
{
    // The bytes as they are: JUCE counts those of text that is not UTF-8 otherwise.
    const auto bytes = text.toStdString();
    juce::MemoryOutputStream out;
    out.writeInt ((int) StateChunk::magic);
    out.writeInt (storedLength.value_or ((int) bytes.size()));
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (StateChunkTest, TheBlockIsJucesBinaryXmlOnOneLine)
{
    juce::XmlElement root ("KSNPLXBrellix");
    // The line break has to leave write in escaped form, since the block may hold none, and still
    // come back from read as a line break.
    root.setAttribute ("a", "1\n2");
    root.createNewChildElement ("undo")->createNewChildElement ("ui");

    juce::MemoryBlock block;
    StateChunk::write (root, block);
    const auto* bytes = static_cast<const char*> (block.getData());

    // The header's 8 bytes and the closing zero make 9. A block no larger stops the test here,
    // before the reads at offsets 4 and 8.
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

    // The size is kept apart from the block so that a case can pass fewer bytes than the block
    // holds. In the last case 8 + 10 bytes end the text at "<KSNPLXBre".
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
        { "truncated inside the tag", block, 8 + 10 },
    };

    for (const auto& c : refused)
        EXPECT_EQ (StateChunk::read (c.block.getData(), c.size), nullptr) << c.what;

    // The size is a plausible one, so it is the null pointer that has to be refused.
    EXPECT_EQ (StateChunk::read (nullptr, 100), nullptr);
}

TEST (StateChunkTest, AStoredLengthBeyondTheBlockReadsWhatTheBlockHolds)
{
    const juce::String text ("<KSNPLXBrellix a=\"1\"/>");
    // The text is 22 bytes and the block 31, while the header claims 1073741824.
    const auto block = chunkOf (text, 1 << 30);
    const auto root = StateChunk::read (block.getData(), (int) block.getSize());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("a"), "1");
}

TEST (StateChunkTest, BytesThatAreNotCharactersReadAsTheReplacement)
{
    auto invalidUtf8 = chunkOf ("<a b=\"#\"/>");
    // The text starts at byte 8 and '#' is at offset 6 in it. 0xff occurs nowhere in valid UTF-8.
    static_cast<char*> (invalidUtf8.getData())[8 + 6] = (char) 0xff; // in place of '#'
    const auto root = StateChunk::read (invalidUtf8.getData(), (int) invalidUtf8.getSize());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("b"), juce::String::charToString ((juce::juce_wchar) 0xfffd));

    for (const auto& c : test::nonCharacterByteCases())
    {
        SCOPED_TRACE (c.what);
        const auto block = chunkOf ("<a b=\"" + test::rawBetween (c) + "\"/>");
        const auto read = StateChunk::read (block.getData(), (int) block.getSize());
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->getStringAttribute ("b"), test::validBetween (c));
    }
}

TEST (StateChunkTest, WhatItWritesOfAnyCodePointsReadsBack)
{
    // A fixed seed, so that a failing name comes up again on the next run.
    juce::Random random (4301);

    for (int i = 0; i < 200; ++i)
    {
        juce::XmlElement root ("KSNPLXBrellix");
        const auto name = test::randomCodePoints (random, 1 + random.nextInt (40));
        root.setAttribute ("CUSTOM_MODEL_German_NAME", name);

        juce::MemoryBlock block;
        StateChunk::write (root, block);
        const auto read = StateChunk::read (block.getData(), (int) block.getSize());
        ASSERT_NE (read, nullptr);
        // The round trip is held to ValidText::of (name) rather than to name, because random code
        // points may include some that do not survive as they are.
        EXPECT_EQ (read->getStringAttribute ("CUSTOM_MODEL_German_NAME"), ValidText::of (name));
    }
}

// GoogleTest does not let TEST and TEST_F share a suite, so the test that needs a processor has
// its own.
class StateChunkRestoreTest : public test::ProcessorTest
{
};

TEST_F (StateChunkRestoreTest, ARestoreCostsTimeInProportionToTheChunk)
{
    const auto p = make();
    const auto firstId = parameterOf (*p, test::inputGain).getId();
    auto shapes = test::costlyXmlShapes();

    for (auto& shape : test::costlyStateShapes (firstId))
        shapes.push_back (shape);

    constexpr int small = 16 * 1024, large = 256 * 1024;

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.what);
        // Both blocks are built ahead of the lambdas, which keeps the building out of the cost
        // compared.
        const auto smallChunk = chunkOf (shape.make (p->getStateTag(), small));
        const auto largeChunk = chunkOf (shape.make (p->getStateTag(), large));
        const auto restore = [&p] (const juce::MemoryBlock& chunk)
        { p->setStateInformation (chunk.getData(), (int) chunk.getSize()); };

        // The size ratio is 256 / 16 = 16. A restore quadratic in the chunk would cost about 16 *
        // 16 = 256 times as much.
        test::expectCostInProportion ([&] { restore (smallChunk); }, [&] { restore (largeChunk); },
                                      (double) large / small);
    }
}
} // namespace kestrune
