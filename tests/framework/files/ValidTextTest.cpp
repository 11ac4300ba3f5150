/*
 * Passes text to ValidText by its two entries, a string and a counted run of bytes, and expects
 * the same result from both: bad parts replaced, well-formed text unchanged.
 */
#include "framework/files/ValidText.h"

#include "support/NonCharacterText.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

TEST (ValidTextTest, EachCodePointThatIsNotACharacterAndEachIllFormedPartBecomesTheReplacement)
{
    for (const auto& c : nonCharacterByteCases())
    {
        SCOPED_TRACE (c.what);
        // A letter on each side puts the case's bytes in the middle of the text, not at its start
        // or end.
        const auto bytes = "a" + c.bytes + "b";
        EXPECT_EQ (ValidText::of (rawBetween (c)), validBetween (c));
        EXPECT_EQ (ValidText::fromUtf8 (bytes.data(), bytes.size()), validBetween (c));
    }
}

TEST (ValidTextTest, WellFormedTextComesBackAsItWas)
{
    const juce::String samples[] = {
        {},
        "plain",
        juce::String::fromUTF8 ("\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf"),
        juce::String::fromUTF8 ("\xf0\x90\x80\x80 \xf0\x9f\x8e\xb9 \xf4\x8f\xbf\xbf \xef\xbf\xbd"),
    };

    for (const auto& text : samples)
    {
        EXPECT_EQ (ValidText::of (text), text);
        EXPECT_EQ (ValidText::fromUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()), text);
    }

    // The bytes end at the first 0, as JUCE reads them.
    EXPECT_EQ (ValidText::fromUtf8 ("ab\0cd", 5), "ab");
    // A null pointer must give the empty string, even with a length that is not 0.
    EXPECT_EQ (ValidText::fromUtf8 (nullptr, 3), "");
}
} // namespace kestrune
