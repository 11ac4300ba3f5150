#include "framework/files/SafeXmlParser.h"

#include "framework/files/ValidText.h"
#include "support/CostRatio.h"
#include "support/CostlyXmlShapes.h"
#include "support/NonCharacterText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace kestrune
{
namespace
{
juce::String nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}

/** The C library's character classes of a locale for a scope; "C" restored after. */
class ScopedCharacterLocale
{
public:
    explicit ScopedCharacterLocale (const char* name) : found (std::setlocale (LC_CTYPE, name) != nullptr) {}
    ~ScopedCharacterLocale() { std::setlocale (LC_CTYPE, "C"); }

    const bool found;
};

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

TEST (SafeXmlParserTest, TakesWhatJuceWritesAndReadsItAsJuceDoes)
{
    juce::XmlElement root ("KSNPLXBrellix");
    root.setAttribute ("text", juce::String::fromUTF8 ("a <b> & \"c\" 'd'\nline\ttab \xc3\xa9"));
    root.setAttribute ("number", 0.1);
    auto* child = root.createNewChildElement ("undo");
    child->createNewChildElement ("ui")->setAttribute ("op", 3);
    child->addTextElement ("some text & more");

    for (const auto& format : { juce::XmlElement::TextFormat().singleLine(), juce::XmlElement::TextFormat() })
    {
        const auto text = root.toString (format);
        const auto parsed = SafeXmlParser::parse (text);
        ASSERT_NE (parsed, nullptr) << text;
        EXPECT_TRUE (parsed->isEquivalentTo (&root, false)) << text;
    }
}

TEST (SafeXmlParserTest, TakesCommentsCharacterDataAndCharacterReferences)
{
    const char* accepted[] = {
        "<?xml version=\"1.0\"?><!-- c --><a x='1' y = \"&#65;&#x42;&lt;\"><!-- c --><![CDATA[<not a tag>]]>t</a>",
        "<a/>",
        "< a b=\"1\"/>",
        "<a><b/><c></c>text &amp; more</a> trailing text is ignored",
    };

    for (const auto* text : accepted)
        EXPECT_NE (SafeXmlParser::parse (text), nullptr) << text;
}

TEST (SafeXmlParserTest, RefusesWhatCouldHurtOrWhatJuceWouldRefuse)
{
    const char* refused[] = {
        "",
        "just text",
        "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>", // self-referring entity
        "<a>&unknown;</a>",
        "<a x=\"&#0;\"/>",
        "<a x=\"&#x110000;\"/>",
        "<a x=\"&#xD800;\"/>",
        "<a x=\"&#;\"/>",
        "<a x=\"1\"",          // truncated in the root tag
        "<a><b></a>",          // unclosed
        "<a x=1/>",            // unquoted value
        "<a \"x\"><b/></a>",   // stray quote
        "<a x=\"1\" y></a>",   // attribute without value
        "<a><!-- open</a>",    // unterminated comment
        "<a><![CDATA[x</a>",   // unterminated character data
        "<a><!ELEMENT b></a>", // declaration inside
        "<a></",               // close tag without '>'
        // JUCE's reader would never finish: character data after a processing instruction.
        "<a>x<?p?>y</a>",
        "<a><?p?> y</a>",
    };

    for (const auto* text : refused)
        EXPECT_EQ (SafeXmlParser::parse (text), nullptr) << text;
}

TEST (SafeXmlParserTest, ReadsAsJucesReaderReads)
{
    const char* texts[] = {
        "<a>  leading and trailing space  <b/>\r\n  <c/>   </a>", // white space alone is no text
        "<a x=\"1\r\n2\" y='&AMP;&Lt;&#x41;&#13;'>line\r\nends\rand&#13;references</a>",
        "<a><![CDATA[raw\r\n&amp;]]><![CDATA[]]> a<!-- gone -->b </a>",
        "< a x=\"1\"y=\"2\" ><b></c><!-- between --><?pi?>\n<d/></a> trailing text",
        "<?xml version=\"1.0\"?>\n<!-- before --><a>&#32;&#9;<b/>x<?pi?></a>",
    };

    for (const auto* text : texts)
    {
        const auto juces = juce::parseXML (text);
        const auto ours = SafeXmlParser::parse (text);
        ASSERT_NE (juces, nullptr) << text;
        ASSERT_NE (ours, nullptr) << text;
        EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false)) << text << "\n" << ours->toString();
    }
}

TEST (SafeXmlParserTest, NamesAndAttributesAreBoundedFarAboveWhatWeWrite)
{
    // Attributes a0, a1 ... on one element, and a0 once more.
    const auto attributes = [] (int count)
    {
        juce::MemoryOutputStream text;
        text << "<a";

        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"" << i << "\"";

        text << " a0=\"again\"/>";
        return text.toUTF8();
    };
    // Element and attribute names together: the root r with 100 attributes, then children.
    const auto names = [] (int count)
    {
        juce::MemoryOutputStream text;
        text << "<r";

        for (int i = 0; i < 100; ++i)
            text << " x" << i << "=\"\"";

        text << ">";

        for (int i = 101; i < count; ++i)
            text << "<n" << i << "/>";

        text << "</r>";
        return text.toUTF8();
    };

    // An attribute given twice counts once, and the first stands, as XmlElement finds it.
    const auto most = SafeXmlParser::parse (attributes (SafeXmlParser::maxAttributes));
    ASSERT_NE (most, nullptr);
    EXPECT_EQ (most->getNumAttributes(), SafeXmlParser::maxAttributes);
    EXPECT_EQ (most->getStringAttribute ("a0"), "0");
    EXPECT_EQ (SafeXmlParser::parse (attributes (SafeXmlParser::maxAttributes + 1)), nullptr);

    const auto mostNames = SafeXmlParser::parse (names (SafeXmlParser::maxNames));
    ASSERT_NE (mostNames, nullptr);
    EXPECT_EQ (mostNames->getNumChildElements(), SafeXmlParser::maxNames - 101);
    EXPECT_EQ (SafeXmlParser::parse (names (SafeXmlParser::maxNames + 1)), nullptr);
}

TEST (SafeXmlParserTest, CostGrowsInProportionToTheText)
{
    constexpr int small = 16 * 1024, large = 256 * 1024;

    auto shapes = test::costlyXmlShapes();
    shapes.insert (shapes.end(), test::densestXmlShapes().begin(), test::densestXmlShapes().end());

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.what);
        const auto smallText = shape.make ("a", small), largeText = shape.make ("a", large);
        test::expectCostInProportion ([&] { SafeXmlParser::parse (smallText); },
                                      [&] { SafeXmlParser::parse (largeText); }, (double) large / small);
    }
}

TEST (SafeXmlParserTest, AnAttributeCostsTheSameWhateverTheNumberBesideIt)
{
    // The same bytes and attributes in elements of 16 attributes and of 1,024, the most an
    // element may hold, cost a reader the same. One that walks the element's attributes before
    // it adds one (as XmlElement::setAttribute does) spends about six times as long on the
    // second: the most that limit lets the walk cost, so the bound sits halfway between.
    constexpr int bytes = 256 * 1024;
    const auto few = test::elementsOfAttributes ("16 attributes", 16).make ("a", bytes);
    const auto most = test::elementsOfAttributes ("1,024 attributes", SafeXmlParser::maxAttributes).make ("a", bytes);
    ASSERT_NE (SafeXmlParser::parse (most), nullptr);

    const double fewSeconds = test::threadSecondsOf ([&] { SafeXmlParser::parse (few); });
    const double mostSeconds = test::threadSecondsOf ([&] { SafeXmlParser::parse (most); });
    EXPECT_LT (mostSeconds, 2.5 * fewSeconds)
        << "16 attributes an element " << fewSeconds << " s, 1,024 " << mostSeconds << " s";
}

TEST (SafeXmlParserTest, NestingIsBoundedWithoutRecursion)
{
    EXPECT_TRUE (SafeXmlParser::isSafe (nested (SafeXmlParser::maxDepth)));
    EXPECT_FALSE (SafeXmlParser::isSafe (nested (SafeXmlParser::maxDepth + 1)));

    // Deep enough to overflow the stack of a recursive reader.
    EXPECT_EQ (SafeXmlParser::parse (nested (1000000)), nullptr);

    // Self-closing siblings do not nest.
    juce::String siblings ("<a>");

    for (int i = 0; i < 1000; ++i)
        siblings << "<b x=\"/>\"/>";

    EXPECT_NE (SafeXmlParser::parse (siblings + "</a>"), nullptr);
}

TEST (SafeXmlParserTest, ReadsBackWhatJuceWritesOfCodePointsThatAreNotCharacters)
{
    juce::Random random (43);

    for (int i = 0; i < 200; ++i)
    {
        const auto written = test::randomCodePoints (random, 1 + random.nextInt (40));
        juce::XmlElement root ("KSNPLXBrellix");
        root.setAttribute ("name", written);
        // JUCE's reader takes a CR in a text element for a line end.
        const auto inText = written.removeCharacters ("\r");
        root.createNewChildElement ("child")->addTextElement ("<" + inText + ">");

        const auto text = root.toString (i % 2 == 0 ? juce::XmlElement::TextFormat()
                                                    : juce::XmlElement::TextFormat().singleLine().withoutHeader());
        const auto parsed = SafeXmlParser::parse (text);
        ASSERT_NE (parsed, nullptr) << text;
        EXPECT_EQ (parsed->getStringAttribute ("name"), ValidText::of (written)) << text;
        EXPECT_EQ (parsed->getChildElement (0)->getAllSubText(), "<" + ValidText::of (inText) + ">") << text;
    }
}

TEST (SafeXmlParserTest, ADecimalReferenceToACodePointThatIsNotACharacterReadsAsTheReplacement)
{
    // As JUCE's writer stores a lone surrogate or a value beyond U+10FFFF; hexadecimal ones,
    // which it never writes, stay refused.
    const auto parsed = SafeXmlParser::parse ("<a x=\"1&#55296;&#56320;&#57343;&#1114112;&#4194303;2\">&#55357;</a>");
    ASSERT_NE (parsed, nullptr);
    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    EXPECT_EQ (parsed->getStringAttribute ("x"), "1" + juce::String::repeatedString (replacement, 5) + "2");
    EXPECT_EQ (parsed->getAllSubText(), replacement);
}

TEST (SafeXmlParserTest, BytesThatAreNotCharactersReadAsTheReplacement)
{
    for (const auto& c : test::nonCharacterByteCases())
    {
        SCOPED_TRACE (c.what);
        const auto raw = test::rawBetween (c);
        const auto parsed = SafeXmlParser::parse ("<a x=\"" + raw + "\">" + raw + "</a>");
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (parsed->getStringAttribute ("x"), test::validBetween (c));
        EXPECT_EQ (parsed->getAllSubText(), test::validBetween (c));
    }
}

TEST (SafeXmlParserTest, NamesAndWhiteSpaceReadTheSameInEveryLocale)
{
    // XML's name characters beyond ASCII (a middle dot, a combining accent among them); a text
    // that holds the reader's own stand-in prefix.
    const auto accepted = utf8 ("<Kestrune z=\"0\" n\xc3\xa4me=\"1\" b=\"2\" x\xc2\xb7y=\"3\" k=\"kestrune-name-0\">"
                                "<pr\xc3\xa9set/><cafe\xcc\x81 n\xc3\xa4me=\"4\"/></Kestrune>");
    // Spaces beyond ASCII, and a letter that is not a name character, where only a name or
    // XML's white space may stand.
    const juce::String refused[] = {
        utf8 ("<a\xe2\x80\x83"
              "b=\"1\"/>"),
        utf8 ("<a b=\"1\"\xe3\x80\x80/>"),
        utf8 ("<a\xc2\xaa/>"),
        utf8 ("\xe3\x80\x80<a/>"),
    };

    for (const char* locale : { "C", "C.UTF-8" })
    {
        SCOPED_TRACE (locale);
        const ScopedCharacterLocale scoped (locale);
        ASSERT_TRUE (scoped.found);

        const auto parsed = SafeXmlParser::parse (accepted);
        ASSERT_NE (parsed, nullptr);
        ASSERT_EQ (parsed->getNumAttributes(), 5);
        const char* names[] = { "z", "n\xc3\xa4me", "b", "x\xc2\xb7y", "k" };

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (parsed->getAttributeName (i), utf8 (names[i]));

        EXPECT_EQ (parsed->getStringAttribute (utf8 ("n\xc3\xa4me")), "1");
        EXPECT_EQ (parsed->getStringAttribute (utf8 ("x\xc2\xb7y")), "3");
        EXPECT_EQ (parsed->getStringAttribute ("k"), "kestrune-name-0");
        ASSERT_EQ (parsed->getNumChildElements(), 2);
        EXPECT_EQ (parsed->getChildElement (0)->getTagName(), utf8 ("pr\xc3\xa9set"));
        EXPECT_EQ (parsed->getChildElement (1)->getTagName(), utf8 ("cafe\xcc\x81"));
        EXPECT_EQ (parsed->getChildElement (1)->getStringAttribute (utf8 ("n\xc3\xa4me")), "4");

        for (const auto& text : refused)
            EXPECT_EQ (SafeXmlParser::parse (text), nullptr) << text;
    }
}
} // namespace kestrune
