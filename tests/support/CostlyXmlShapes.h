#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace kestrune::test
{
/** A shape of XML text that once cost a reader of ours (or JUCE's) time growing faster than the
    text: make (root, bytes) gives a document of about that many bytes under an element named
    root, whose attributes come first (so a paste cut at the first "/>" keeps them). */
struct CostlyXmlShape
{
    const char* what;
    std::function<juce::String (const juce::String& root, int bytes)> make;
};

namespace costlyXml
{
/** The text unit repeated until about bytes, between head and tail; built in a stream, since a
    juce::String appended to copies itself whole each time. */
inline juce::String repeated (const juce::String& head, const std::function<juce::String (int)>& unit, int bytes,
                              const juce::String& tail)
{
    juce::MemoryOutputStream out ((size_t) bytes + 256);
    out << head;

    for (int i = 0; (int) out.getDataSize() < bytes; ++i)
        out << unit (i);

    out << tail;
    return out.toUTF8();
}

inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace costlyXml

/** A shape whose root's value v is unit repeated. */
inline CostlyXmlShape inAValue (const char* what, std::function<juce::String (int)> unit)
{
    return { what, [unit] (const juce::String& root, int bytes)
             { return costlyXml::repeated ("<" + root + " v=\"", unit, bytes, "\"/>"); } };
}

/** A shape whose root holds unit repeated, between open and close when given. */
inline CostlyXmlShape inTheContent (const char* what, std::function<juce::String (int)> unit,
                                    const juce::String& open = {}, const juce::String& close = {})
{
    return { what, [unit, open, close] (const juce::String& root, int bytes)
             { return costlyXml::repeated ("<" + root + ">" + open, unit, bytes, close + "</" + root + ">"); } };
}

/** Each shape at any size; the names beyond ASCII are "näme" and the like. */
inline const std::vector<CostlyXmlShape>& costlyXmlShapes()
{
    using costlyXml::repeated;
    using costlyXml::utf8;
    const auto text = [] (const char* unit) { return [unit] (int) { return juce::String (unit); }; };

    static const std::vector<CostlyXmlShape> shapes = {
        { "a value that begins like the stand-in names a reader once gave names beyond ASCII, and such a name",
          [] (const juce::String& root, int bytes)
          {
              return repeated (
                  "<" + root + utf8 (" n\xc3\xa4me=\"1\" v=\"kestrune-name-"), [] (int) { return juce::String ("x"); },
                  bytes, "\"/>");
          } },
        inAValue ("references to lone surrogates in a value, as JUCE's writer stores them", text ("&#55296;")),
        inAValue ("predefined and numeric references in a value", text ("&amp;&#233;&quot;")),
        inAValue ("the maker's tag many times in a value", text ("Kestrune ")),
        inAValue ("a plain value", text ("y")),
        { "distinct attribute names on one element",
          [] (const juce::String& root, int bytes)
          {
              return repeated (
                  "<" + root, [] (int i) { return " a" + juce::String (i) + "=\"\""; }, bytes, "/>");
          } },
        inTheContent ("distinct names beyond ASCII",
                      [] (int i) { return utf8 ("<b n\xc3\xa4") + juce::String (i) + "=\"\"/>"; }),
        inTheContent ("names beyond ASCII, again and again",
                      [] (int) { return utf8 ("<pr\xc3\xa9set n\xc3\xa4me=\"1\" \xc3\xa9=\"2\"/>"); }),
        inTheContent ("references, comments and line ends in text", text ("x&lt;&#233;<!-- -->\r\n")),
        inTheContent ("many children", text ("<b/>")),
    };

    return shapes;
}

/** Element after element of perElement attributes each, a0 to a(perElement - 1). */
inline CostlyXmlShape elementsOfAttributes (const char* what, int perElement)
{
    juce::String element ("<b");

    for (int i = 0; i < perElement; ++i)
        element << " a" << i << "=\"\"";

    element << "/>";
    return inTheContent (what, [element] (int) { return element; });
}

/** An empty element and a character of text in turn: a piece of text for every five bytes. */
inline CostlyXmlShape piecesOfText()
{
    return inTheContent ("an empty element and a character of text in turn",
                         [] (int) { return juce::String ("<a/>t"); });
}

/** The densest shapes a reader of ours takes: as many attributes as an element may hold, on
    element after element; and an element and a character of text in turn. */
inline const std::vector<CostlyXmlShape>& densestXmlShapes()
{
    static const std::vector<CostlyXmlShape> shapes = {
        elementsOfAttributes ("elements of 1,024 attributes each", 1024),
        piecesOfText(),
    };
    return shapes;
}

/** Plain text of about bytes under root, to compare the cost of other shapes with. */
inline juce::String plainXmlText (const juce::String& root, int bytes)
{
    return costlyXml::repeated (
        "<" + root + ">", [] (int) { return juce::String ("plain text "); }, bytes, "</" + root + ">");
}

/** Shapes of our own state documents, under root (a state chunk's or a settings file's): many
    presets, a long history, an instance element of many children. firstId names a parameter. */
inline std::vector<CostlyXmlShape> costlyStateShapes (const juce::String& firstId)
{
    return {
        inTheContent (
            "many presets",
            [firstId] (int i)
            {
                return "<preset _No_=\"" + juce::String (i % 2 == 0 ? 2 + i % 18 : 1000 + i % 10) + "\" _Name_=\"P" +
                       juce::String (i % 7) + "\" " + firstId + "=\"" + juce::String (i % 5) + "\"/>";
            },
            "<presets active=\"1\">", "</presets>"),
        inTheContent (
            "a long history", [] (int i) { return "<ui op=\"1\" pi=\"" + juce::String (i % 8) + "\" nv=\"0.5\"/>"; },
            "<undo>", "</undo>"),
        inTheContent (
            "an instance element of many children", [] (int) { return juce::String ("<b x=\"1\"/>"); },
            "<param instance=\"Mine\">", "</param>"),
    };
}
} // namespace kestrune::test
