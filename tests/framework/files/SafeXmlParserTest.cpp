#include "framework/files/SafeXmlParser.h"

#include <gtest/gtest.h>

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
    };

    for (const auto* text : refused)
        EXPECT_EQ (SafeXmlParser::parse (text), nullptr) << text;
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
} // namespace kestrune
