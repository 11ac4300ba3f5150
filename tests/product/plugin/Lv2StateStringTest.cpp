/*
 * Checks isWholeJuceBase64 from both sides: it must accept what JUCE's MemoryBlock encoder writes
 * and refuse text that differs from it. The first test encodes random blocks, asks for acceptance,
 * then decodes them back to the same bytes. The second takes one good text, damages its count, dot
 * or body one case at a time, and expects each result to be refused. The form under test is a
 * decimal byte count, a dot, then six bits per character.
 */
#include "product/plugin/lv2/Lv2StateString.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <random>
#include <string>

namespace kestrune
{
namespace
{
bool isWhole (const std::string& text)
{
    return isWholeJuceBase64 (text.c_str(), text.size() + 1); // as a host stores it, with its NUL
}

std::string encoded (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding().toStdString();
}

juce::MemoryBlock randomBlock (size_t size, std::mt19937& rng)
{
    juce::MemoryBlock block (size);

    // Takes the low byte of each draw; a size of 0 draws nothing and leaves the block empty.
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) (rng() & 0xff);

    return block;
}
} // namespace

TEST (Lv2StateString, EveryStringJucesEncoderWritesIsWholeAndDecodesToItsBytes)
{
    // A fixed seed gives the same bytes on every run, so a failing size can be reproduced.
    std::mt19937 rng (11);

    // 0 to 9 cover each remainder of a division by 3, where the last character is filled
    // differently: 1 byte takes 2 characters, 2 take 3, 3 take 4.
    for (const size_t size : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 63, 64, 65, 1000, 5172, 70001 })
    {
        SCOPED_TRACE (size);
        const auto block = randomBlock (size, rng);
        const auto text = encoded (block);
        EXPECT_TRUE (isWhole (text));
        // Without the NUL, or with more bytes after it, the text is the same.
        EXPECT_TRUE (isWholeJuceBase64 (text.data(), text.size()));
        // The 5 added to the size are the NUL and the four letters after it.
        EXPECT_TRUE (isWholeJuceBase64 ((text + '\0' + "junk").data(), text.size() + 5));

        juce::MemoryBlock decoded;
        ASSERT_TRUE (decoded.fromBase64Encoding (text));
        EXPECT_EQ (decoded, block);
    }
}

TEST (Lv2StateString, RefusesWhatJucesEncoderDoesNotWrite)
{
    std::mt19937 rng (12);
    const auto text = encoded (randomBlock (5172, rng)); // "5172." and 6896 characters
    const auto dot = text.find ('.');
    const auto body = text.substr (dot + 1);
    ASSERT_EQ (text.substr (0, dot), "5172");

    // The body stays intact, so only the count can be at fault: 5171 bytes would need 6895
    // characters and 5173 would need 6898, not 6896.
    auto withCount = [&] (const std::string& count) { return count + "." + body; };
    auto withBodyCharacter = [&] (char c)
    {
        // Overwriting in place keeps the length matching the count, which leaves the character
        // itself as the only reason to refuse.
        auto damaged = text;
        damaged[dot + 100] = c;
        return damaged;
    };

    const struct
    {
        const char* damage;
        std::string text;
    } cases[] = {
        { "a negative count", withCount ("-1e39") },
        { "minus one", withCount ("-1") },
        { "a count of 2^31", withCount ("2147483648") },
        { "a count of 2^32 (zero as an int)", withCount ("4294967296") },
        { "a count of 2^31 - 1", withCount ("2147483647") },
        { "a count far beyond the body", withCount ("51720") },
        { "a count one beyond the body", withCount ("5173") },
        { "a count one short of the body", withCount ("5171") },
        { "no number", withCount ("abc") },
        { "an empty count", withCount ("") },
        { "letters after the digits", withCount ("5172x") },
        { "a leading space", withCount (" 5172") },
        { "a trailing space", withCount ("5172 ") },
        { "a plus sign", withCount ("+5172") },
        { "a leading zero", withCount ("05172") },
        { "no dot", "5172" + body },
        { "a truncated body", text.substr (0, text.size() / 2) },
        { "an extra character", text + "A" },
        { "a character JUCE decodes that is not in its alphabet", withBodyCharacter ('-') },
        { "a character JUCE skips", withBodyCharacter (' ') },
        { "a line break", withBodyCharacter ('\n') },
        { "a byte beyond ASCII", withBodyCharacter ('\xc3') },
        { "a NUL inside the body", withBodyCharacter ('\0') },
        { "nothing", "" },
        { "a dot alone", "." },
    };

    // The size goes along with the pointer, so a NUL inside the body doesn't hide the characters
    // behind it.
    for (const auto& c : cases)
        EXPECT_FALSE (isWholeJuceBase64 (c.text.data(), c.text.size())) << c.damage;

    EXPECT_FALSE (isWholeJuceBase64 (nullptr, 0));
    // The missing character still lies in memory just past the given size, so this passes only if
    // the size is respected.
    EXPECT_FALSE (isWholeJuceBase64 (text.data(), text.size() - 1)) << "a size that cuts the text";
}
} // namespace kestrune
