#include "framework/files/SafeXmlParser.h"

#include <cstring>

namespace kestrune
{
namespace
{
using Text = juce::String::CharPointerType;

/** JUCE's reader takes these as name characters; 128..159 are not, above that letters and digits. */
bool isNameChar (juce::juce_wchar c) noexcept
{
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == ':' || c == '.';

    return juce::CharacterFunctions::isLetterOrDigit (c);
}

/** The names JUCE's XmlElement takes without complaint (XML's name characters). */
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

/** Walks a text in the order JUCE's XmlDocument reads it; every step returns false where the
    reader would stop with an error or where the text is not one we accept. */
class Scanner
{
public:
    explicit Scanner (const juce::String& text) : p (text.getCharPointer()) {}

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

private:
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
            p.incrementToEndOfWhitespace();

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

    /** A name as the reader cuts it; false when it is not one XmlElement takes. */
    bool name()
    {
        if (!isNameStart (*p))
            return false;

        for (++p; isNameChar (*p); ++p)
            if (!isNameBody (*p))
                return false;

        return true;
    }

    /** At '&': the five predefined references and numeric ones naming a Unicode character. */
    bool reference()
    {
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
        return digits > 0 && code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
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

        if (!isNameChar (*p) && (!skipSpace() || !isNameChar (*p)))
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

            if (!isNameChar (*p) || !name())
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

    Text p;
};
} // namespace

bool SafeXmlParser::isSafe (const juce::String& text)
{
    return Scanner (text).document();
}

std::unique_ptr<juce::XmlElement> SafeXmlParser::parse (const juce::String& text)
{
    if (!isSafe (text))
        return nullptr;

    return juce::parseXML (text);
}
} // namespace kestrune
