#include "engine/BandModelParser.h"
#include "engine/EQBandExpression.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwctype>
#include <random>

namespace kestrune
{
namespace
{
/** The C library's character classes (LC_CTYPE) of a locale for a scope, "C" afterwards. */
class ScopedCharacterClasses
{
public:
    explicit ScopedCharacterClasses (const char* name) : found (std::setlocale (LC_CTYPE, name) != nullptr) {}
    ~ScopedCharacterClasses() { std::setlocale (LC_CTYPE, "C"); }

    const bool found;
};

// A host whose locale is UTF-8 (GTK hosts) and one that keeps "C" (the Standalone, the render tool).
constexpr const char* utf8Locale = "C.UTF-8";

bool sameDouble (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

/** What decides an evaluation: the instructions and the texts of their errors. */
::testing::AssertionResult sameProgram (const BandModelProgram& a, const BandModelProgram& b, bool withErrorTexts)
{
    if (a.code.size() != b.code.size() || a.numVariables != b.numVariables || a.stackSize != b.stackSize ||
        a.numConstructors != b.numConstructors)
        return ::testing::AssertionFailure() << "different shapes";

    for (size_t i = 0; i < a.code.size(); ++i)
    {
        const auto &x = a.code[i], &y = b.code[i];
        const bool errorsAgree =
            (x.error < 0) == (y.error < 0) &&
            (!withErrorTexts || x.error < 0 || a.errors[(size_t) x.error] == b.errors[(size_t) y.error]);
        if (x.op != y.op || x.kind != y.kind || x.band != y.band || x.count != y.count || x.index != y.index ||
            !sameDouble (x.value, y.value) || !errorsAgree)
            return ::testing::AssertionFailure() << "instruction " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

/** JUCE's own reading of text in the present locale, compiled as ours is. */
BandModelProgram compiledByJuce (const juce::String& text, juce::String& error)
{
    const juce::Expression tree (text, error);
    return BandModelProgram::compile (error.isEmpty() ? tree : juce::Expression());
}

BandModelProgram compiledByUs (const juce::String& text, juce::String& error)
{
    const juce::Expression tree = BandModelParser::parse (text, error);
    return BandModelProgram::compile (tree);
}

/** Whether our rules and the locale's classes agree on every character of text. */
bool rulesAgreeOn (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = (wint_t) *p;
        if (BandModelParser::isBlank (*p) != (std::iswspace (c) != 0) ||
            BandModelParser::isLetter (*p) != (std::iswalpha (c) != 0))
            return false;
    }
    return true;
}
} // namespace

// One preset, two hosts: a model with a letter or a blank beyond ASCII compiles, to the program
// of its ASCII twin, in a process whose locale is "C" as in one whose locale is UTF-8.
TEST (BandModelParserTest, AModelReadsTheSameInEveryLocale)
{
    struct Case
    {
        juce::String text, twin;
    };
    const Case cases[] = {
        { juce::CharPointer_UTF8 ("seq(set_g\xc3\xa9(2),filter(0,lowshelf(g\xc3\xa9,0.5,100)))"),
          "seq(set_gx(2),filter(0,lowshelf(gx,0.5,100)))" },
        { juce::CharPointer_UTF8 ("filter(0,\xe3\x80\x80lowshelf(2,0.5,100))"), "filter(0, lowshelf(2,0.5,100))" },
        { juce::CharPointer_UTF8 ("filter(0,\xe2\x80\x83lowshelf(2,0.5,100))"), "filter(0, lowshelf(2,0.5,100))" },
        { juce::CharPointer_UTF8 (
              "seq(set_\xd1\x87\xe6\x9c\xa8\xc2\xaa(3), filter(band, peak(\xd1\x87\xe6\x9c\xa8\xc2\xaa, 1, freq)))"),
          "seq(set_abc(3), filter(band, peak(abc, 1, freq)))" },
    };

    for (const char* locale : { "C", utf8Locale })
    {
        const ScopedCharacterClasses classes (locale);
        ASSERT_TRUE (classes.found) << locale;

        for (const auto& c : cases)
        {
            const auto model = CompiledBandModel::compile (c.text);
            const auto twin = CompiledBandModel::compile (c.twin);
            EXPECT_EQ (model->error, "") << locale << ": " << c.text;
            EXPECT_TRUE (sameProgram (model->program, twin->program, false)) << locale << ": " << c.text;
        }
    }
}

// In a UTF-8 locale, where JUCE's parser knows every letter and blank that ours does, both read
// every text alike: the same program from what parses, the same message for what does not.
TEST (BandModelParserTest, ReadsEveryTextAsJucesParserDoesInAUtf8Locale)
{
    const ScopedCharacterClasses classes (utf8Locale);
    ASSERT_TRUE (classes.found);

    // Texts apart from the empty one, "|" between them.
    const char* const groups[] = {
        "  |1|-1|- 1|+-+1|--1|@5|@ 5|@-5|@- 5|@x|@(1)",                        // signs and JUCE's mark
        "1e3|1E+3|1e|2e-3x|.5|5.|1.2.3|..5|0x10|inf|nan",                      // numbers
        "(1+2|(1+2 3)|(1+2)3|1 +|1 + + 2|-(-1)|(((1)))|(1))|f(1+)|gain*-freq", // brackets, operators
        "f()|f( )|f(,1)|f(1,)|f(1 2)|f(1|f (1)|1,2",                           // calls
        "a.b|a . b|this.x|this.f(1)|a.b.c|a.|a.1|x.f(1, set_y(2))",            // dotted names
        "seq(set_x(1), a.set_x(2), x)|gain_0|_|_x1|x1_2|1x|a b|a\tb|\n1\r",    // names, blanks
        "filter(band, if(typeLowShelf, lowshelf(gain, 0.6, freq), peak(gain, 0.8, freq)))",
    };
    juce::StringArray texts{ "" };
    for (const char* group : groups)
        texts.addTokens (group, "|", {});

    // Names, numbers, operators and blanks beyond ASCII, in random order.
    const char* const pieces[] = {
        "a",
        "gain",
        "set_x",
        "_",
        "9",
        "1.5",
        "2e3",
        "@",
        "-",
        "+",
        "*",
        "/",
        ",",
        ".",
        "(",
        ")",
        " ",
        "\xc3\xa9",
        "\xd0\xb6",
        "\xe4\xb8\xad",
        "\xc2\xaa",
        "\xd9\xa0",
        "\xe2\x85\xab",
        "\xc3\x97",
        "\xc2\xa0",
        "\xe3\x80\x80",
        "\xe2\x80\x83",
        "\xe2\x80\x87",
        "\xe1\x9a\x80",
        "\xf0\x9f\x98\x80",
    };
    std::mt19937 random (3);
    std::uniform_int_distribution<size_t> piece (0, std::size (pieces) - 1);
    std::uniform_int_distribution<int> length (1, 10);
    for (int i = 0; i < 3000; ++i)
    {
        juce::String text;
        for (int n = length (random); n > 0; --n)
            text += juce::String (juce::CharPointer_UTF8 (pieces[piece (random)]));
        texts.add (text);
    }

    for (const auto& text : texts)
    {
        juce::String juceError, ourError;
        const auto juces = compiledByJuce (text, juceError);
        const auto ours = compiledByUs (text, ourError);

        if (juceError.isEmpty())
        {
            EXPECT_EQ (ourError, "") << text;
            EXPECT_TRUE (sameProgram (ours, juces, true)) << text;
        }
        else if (rulesAgreeOn (text))
        {
            // (With a character that is a letter here and not there, a sign or an emoji, a text
            // may read here: one that did not read there never had a program to keep.)
            EXPECT_EQ (ourError, juceError) << text;
        }
    }
}

// The rules against the C library's classes of a UTF-8 locale, character by character: every
// blank there is one here and nothing else is, and every letter or digit there is one here.
TEST (BandModelParserTest, LettersAndBlanksIncludeThoseOfTheUtf8Locales)
{
    const ScopedCharacterClasses classes (utf8Locale);
    ASSERT_TRUE (classes.found);

    int disagreements = 0;
    for (juce::juce_wchar c = 1; c <= 0x10ffff; ++c)
    {
        const auto w = (wint_t) c;
        const bool blank = std::iswspace (w) != 0;
        const bool letterOrDigit = BandModelParser::isLetter (c) || (c >= '0' && c <= '9');

        if (BandModelParser::isBlank (c) != blank || (std::iswalpha (w) != 0 && !BandModelParser::isLetter (c)) ||
            (std::iswalnum (w) != 0 && !letterOrDigit))
        {
            if (++disagreements <= 10)
                ADD_FAILURE() << "U+" << juce::String::toHexString ((int) c).toUpperCase();
        }
    }
    EXPECT_EQ (disagreements, 0);
}
} // namespace kestrune
