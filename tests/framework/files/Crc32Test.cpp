/*
 * Compares Crc32 with known checksums, both in one call and through an object fed one byte at a
 * time.
 */
#include "framework/files/Crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune
{
TEST (Crc32Test, GivesTheKnownChecksumsWholeAndPieceByPiece)
{
    const struct
    {
        std::string text;
        juce::uint32 crc;
    } cases[] = {
        { "", 0x00000000 },
        { "a", 0xe8b7be43 },
        { "123456789", 0xcbf43926 },
        { "The quick brown fox jumps over the lazy dog", 0x414fa339 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Crc32::of (c.text.data(), c.text.size()), c.crc);

        Crc32 pieces;
        // For the empty text this loop never runs, so the check below pins a fresh object's value
        // at 0.
        for (const auto byte : c.text)
            pieces.update (&byte, 1);
        EXPECT_EQ (pieces.getValue(), c.crc);
    }
}
} // namespace kestrune
