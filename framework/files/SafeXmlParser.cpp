#include "framework/files/SafeXmlParser.h"

#include "framework/files/ValidText.h"

#include <cstring>
#include <vector>

namespace kestrune
{
namespace
{
using Text = juce::String::CharPointerType;

/** XML's name characters, decided without the C library's locale (JUCE's reader asks iswalnum
    beyond ASCII, so a name reads in one process and not in another). */
bool isNameStart (juce::juce_wchar c) noexcept
{
    return c == ':' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xd6) ||
           (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff) || (c >= 0x370 && c <= 0x37d) ||
           (c >= 0x37f && c <= 0x1fff) || (c >= 0x200c && c <= 0x200d) || (c >= 0x2070 && c <= 0x218f) ||
           (c >= 0x2c00 && c <= 0x2fef) || (c >= 0x3001 && c <= 0xd7ff) || (c >= 0xf900 && c <= 0xfdcf) ||
           (c >= 0xfdf0 && c <= 0xfffd) || (c >= 0x10000 && c <= 0xeffff);
}

bool isNameBody (juce::juce_wchar c) noexcept
{
    return isNameStart (c) || c == '-' || c == '.' || c == 0xb7 || (c >= '0' && c <= '9') ||
           (c >= 0x300 && c <= 0x36f) || (c >= 0x203f && c <= 0x2040);
}

/** The white space JUCE's reader skips in every locale. */
bool isSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

/** Walks a text in the order JUCE's XmlDocument reads it; every step returns false where the
    reader would stop with an error or where the text is not one we accept. Names and white space
    are decided without the locale; the text the reader gets (readerText) has every name beyond
    ASCII in a stand-in that reads the same in every locale, put back by restoreNames. */
class Scanner
{
public:
    explicit Scanner (const juce::String& textToScan) : text (textToScan), p (text.getCharPointer()) {}

    bool document()
    {
        if (!skipSpace() || *p != '<' || p[1] == '!')
            return false; // no element, or a document type declaration

        const auto tag = startTag();

        if (tag == Tag::bad)
            return false;

        if (tag == Tag::selfClosed)
            return true;

        for (int depth = 1; depth > 0;)
        {
            const auto beforeSpace = p;

            if (!skipSpace())
                return false; // unclosed elements

            if (*p != '<')
            {
                p = beforeSpace;

                if (!characters())
                    return false;

                continue;
            }

            if (p[1] == '/')
            {
                const int close = p.indexOf ((juce::juce_wchar) '>');

                if (close < 0)
                    return false;

                p += close + 1;
                --depth;
            }
            else if (p[1] == '!')
            {
                if (!startsWith ("<![CDATA[", 9))
                    return false;

                p += 9;

                if (!skipPast ("]]>", 3))
                    return false;
            }
            else
            {
                const auto tag2 = startTag();

                if (tag2 == Tag::bad || (tag2 == Tag::opened && ++depth > SafeXmlParser::maxDepth))
                    return false;
            }
        }

        return true;
    }

    /** The scanned text as JUCE's reader is to read it. */
    juce::String readerText()
    {
        if (rewrites.empty())
            return text;

        // A stand-in begins with a prefix that the text holds nowhere.
        standInPrefix = "kestrune-name-";

        while (text.contains (standInPrefix))
            standInPrefix << "x";

        juce::String result;
        const char* done = text.toRawUTF8();

        for (const auto& r : rewrites)
        {
            result += juce::String (juce::CharPointer_UTF8 (done), juce::CharPointer_UTF8 (r.begin));
            result += r.name < 0 ? juce::String ("&#65533;") : standInPrefix + juce::String (r.name);
            done = r.end;
        }

        return result + juce::String (juce::CharPointer_UTF8 (done));
    }

    /** Gives every element and attribute from element down that readerText named by a stand-in
        its own name. */
    void restoreNames (juce::XmlElement& element) const
    {
        if (names.isEmpty())
            return;

        if (const auto name = original (element.getTagName()); name.isNotEmpty())
            element.setTagName (name);

        bool renamed = false;

        for (int i = 0; i < element.getNumAttributes() && !renamed; ++i)
            renamed = original (element.getAttributeName (i)).isNotEmpty();

        if (renamed)
        {
            juce::StringArray keys, values;

            for (int i = 0; i < element.getNumAttributes(); ++i)
            {
                const auto name = original (element.getAttributeName (i));
                keys.add (name.isNotEmpty() ? name : element.getAttributeName (i));
                values.add (element.getAttributeValue (i));
            }

            // Of two attributes of one name, the reader's own lookup finds the first.
            element.removeAllAttributes();

            for (int i = 0; i < keys.size(); ++i)
                if (!element.hasAttribute (keys[i]))
                    element.setAttribute (keys[i], values[i]);
        }

        for (auto* child : element.getChildIterator())
            restoreNames (*child);
    }

private:
    /** A stretch of the text that the reader gets in another form: a stand-in for names[name],
        or for name -1 a reference to U+FFFD. */
    struct Rewrite
    {
        const char* begin;
        const char* end;
        int name;
    };

    juce::String original (const juce::String& readName) const
    {
        if (!readName.startsWith (standInPrefix))
            return {};

        return names[readName.substring (standInPrefix.length()).getIntValue()];
    }

    enum class Tag
    {
        opened,
        selfClosed,
        bad
    };

    bool startsWith (const char* s, int length) const
    {
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (s), length) == 0;
    }

    bool skipPast (const char* s, int length)
    {
        const int i = p.indexOf (juce::CharPointer_ASCII (s));

        if (i < 0)
            return false;

        p += i + length;
        return true;
    }

    /** White space, comments and processing instructions, as the reader skips them everywhere.
        False at the end of the text or in an unterminated comment. */
    bool skipSpace()
    {
        for (;;)
        {
            while (isSpace (*p))
                ++p;

            if (p.isEmpty())
                return false;

            if (startsWith ("<!--", 4))
            {
                p += 4;

                if (!skipPast ("-->", 3))
                    return false;
            }
            else if (startsWith ("<?", 2))
            {
                p += 2;

                if (!skipPast ("?>", 2))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** A name as XML cuts it; false when it does not start as one. */
    bool name()
    {
        const auto start = p;

        if (!isNameStart (*p))
            return false;

        bool ascii = *p < 0x80;

        for (++p; isNameBody (*p); ++p)
            ascii = ascii && *p < 0x80;

        if (!ascii)
        {
            const juce::String found (start, p);
            int index = names.indexOf (found);

            if (index < 0)
            {
                index = names.size();
                names.add (found);
            }

            rewrites.push_back ({ start.getAddress(), p.getAddress(), index });
        }

        return true;
    }

    /** At '&': the five predefined references and numeric ones naming a Unicode character. A
        decimal one naming a code point that is not a character, as JUCE's writer stores it, is
        read as U+FFFD. */
    bool reference()
    {
        const auto start = p;
        ++p;

        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const int length = (int) strlen (name);

            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const bool hex = *p == 'x' || *p == 'X';

        if (hex)
            ++p;

        juce::int64 code = 0;
        int digits = 0;

        for (; *p != ';'; ++p)
        {
            const int d = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                              : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);

            if (d < 0 || ++digits > (hex ? 8 : 12))
                return false;

            code = code * (hex ? 16 : 10) + d;
        }

        ++p;

        if (digits == 0 || code == 0)
            return false;

        if (code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff))
            return true;

        if (hex)
            return false;

        rewrites.push_back ({ start.getAddress(), p.getAddress(), -1 });
        return true;
    }

    bool quoted()
    {
        const auto quote = *p;
        ++p;

        for (;;)
        {
            const auto c = *p;

            if (c == 0)
                return false;

            if (c == quote)
            {
                ++p;
                return true;
            }

            if (c == '&')
            {
                if (!reference())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    /** At '<': a tag name (the reader allows a gap before it), then name="value" pairs. */
    Tag startTag()
    {
        ++p;

        if (!isNameBody (*p) && (!skipSpace() || !isNameBody (*p)))
            return Tag::bad;

        if (!name())
            return Tag::bad;

        for (;;)
        {
            if (!skipSpace())
                return Tag::bad;

            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                return Tag::selfClosed;
            }

            if (*p == '>')
            {
                ++p;
                return Tag::opened;
            }

            if (!name())
                return Tag::bad;

            if (!skipSpace() || *p != '=')
                return Tag::bad;

            ++p;

            if (!skipSpace() || (*p != '"' && *p != '\'') || !quoted())
                return Tag::bad;
        }
    }

    /** Text up to the next markup other than a comment. */
    bool characters()
    {
        for (;;)
        {
            const auto c = *p;

            if (c == 0)
                return false;

            if (c == '<')
            {
                if (!startsWith ("<!--", 4))
                    return true;

                p += 4;

                if (!skipPast ("-->", 3))
                    return false;
            }
            else if (c == '&')
            {
                if (!reference())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    const juce::String text;
    Text p;
    std::vector<Rewrite> rewrites;
    juce::StringArray names;
    juce::String standInPrefix;
};
} // namespace

bool SafeXmlParser::isSafe (const juce::String& text)
{
    return Scanner (ValidText::of (text)).document();
}

std::unique_ptr<juce::XmlElement> SafeXmlParser::parse (const juce::String& text)
{
    Scanner scanner (ValidText::of (text));

    if (!scanner.document())
        return nullptr;

    auto root = juce::parseXML (scanner.readerText());

    if (root != nullptr)
        scanner.restoreNames (*root);

    return root;
}
} // namespace kestrune
