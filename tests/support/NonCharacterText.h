#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace kestrune::test
{
/** Bytes that are not well-formed UTF-8, as text copied from some web pages and e-mails holds
    them, and how many U+FFFD take their place: one for each code point that is not a character
    (as JUCE decodes it), one for each ill-formed part. */
struct NonCharacterBytes
{
    const char* what;
    std::string bytes;
    int replacements; // U+FFFD in place of the bytes
};

inline const std::vector<NonCharacterBytes>& nonCharacterByteCases()
{
    static const std::vector<NonCharacterBytes> cases{
        { "lone high surrogate (CESU-8, WTF-8)", "\xed\xa0\x80", 1 },
        { "lone low surrogate", "\xed\xbf\xbf", 1 },
        { "surrogate pair as CESU-8", "\xed\xa0\xbd\xed\xb2\xa9", 2 },
        { "above U+10FFFF", "\xf4\x90\x80\x80", 1 },
        { "five-byte form", "\xf8\x88\x80\x80\x80", 2 },
        { "overlong NUL", "\xc0\x80", 2 },
        { "overlong slash", "\xe0\x80\xaf", 3 },
        { "overlong four-byte form", "\xf0\x80\x80\xaf", 4 },
        { "lone continuation bytes", "\x80\xbf", 2 },
        { "a sequence cut short", "\xe2\x82", 1 },
    };
    return cases;
}

/** A juce::String holding exactly these bytes, as JUCE keeps text it is handed. */
inline juce::String rawText (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

/** "a", the bytes, "b": as raw text, and as it is to read back. */
inline juce::String rawBetween (const NonCharacterBytes& c)
{
    return rawText ("a" + c.bytes + "b");
}

inline juce::String validBetween (const NonCharacterBytes& c)
{
    return "a" + juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0xfffd), c.replacements) +
           "b";
}

/** length code points drawn from every plane, a fifth of them lone surrogates and a fifth values
    beyond U+10FFFF that JUCE's String encodes and decodes as one (up to 0x3fffff), never 0. */
inline juce::String randomCodePoints (juce::Random& random, int length)
{
    juce::String text;

    for (int i = 0; i < length; ++i)
    {
        juce::juce_wchar c = 0;

        switch (random.nextInt (5))
        {
            case 0:
                c = (juce::juce_wchar) (1 + random.nextInt (0x7f));
                break;
            case 1:
                c = (juce::juce_wchar) (0x80 + random.nextInt (0x10000 - 0x80));
                break;
            case 2:
                c = (juce::juce_wchar) (0x10000 + random.nextInt (0x110000 - 0x10000));
                break;
            case 3:
                c = (juce::juce_wchar) (0xd800 + random.nextInt (0x800));
                break;
            default:
                c = (juce::juce_wchar) (0x110000 + random.nextInt (0x400000 - 0x110000));
                break;
        }

        text += juce::String::charToString (c);
    }

    return text;
}
} // namespace kestrune::test
