#include "framework/files/SafeXmlParser.h"

#include "framework/files/ValidText.h"
#include "framework/juce/PrivateMember.h"

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrune
{
namespace
{
/** XML's name characters, decided without the C library's locale (JUCE's reader asks iswalnum
    beyond ASCII, so a name would read in one process and not in another). */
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

/** The white space JUCE's reader skips in every locale; beyond ASCII nothing is white space. */
bool isSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool isCharacter (juce::int64 code) noexcept
{
    return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
}

/** The code point at q in well-formed UTF-8, and its length in bytes; 0 at the end. */
juce::juce_wchar codePointAt (const char* q, int& length) noexcept
{
    const auto lead = (juce::uint32) (unsigned char) q[0];
    const auto next = [q] (int i) { return (juce::uint32) (unsigned char) q[i] & 0x3fu; };

    if (lead < 0x80)
    {
        length = 1;
        return (juce::juce_wchar) lead;
    }

    if (lead < 0xe0)
    {
        length = 2;
        return (juce::juce_wchar) (((lead & 0x1fu) << 6) | next (1));
    }

    if (lead < 0xf0)
    {
        length = 3;
        return (juce::juce_wchar) (((lead & 0x0fu) << 12) | (next (1) << 6) | next (2));
    }

    length = 4;
    return (juce::juce_wchar) (((lead & 0x07u) << 18) | (next (1) << 12) | (next (2) << 6) | next (3));
}

void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    char bytes[4];
    const auto n = juce::CharPointer_UTF8::getBytesRequiredFor (c);
    juce::CharPointer_UTF8 (bytes).write (c);
    out.append (bytes, n);
}

juce::String stringOf (const char* begin, const char* end)
{
    return juce::String (juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (end));
}

/** XmlElement's list of attributes, which its own reader appends to. setAttribute walks the whole
    list for one of the same name before it appends, so an element of k attributes would cost k
    squared; this reader knows each name is new on its element (it checks that itself) and
    appends at once, as XmlDocument does. The list is private. */
struct AttributeListMember : PrivateMember<AttributeListMember>
{
};
} // namespace

template struct PrivateMember<AttributeListMember>::Of<&juce::XmlElement::attributes>;

namespace
{
auto& attributeListOf (juce::XmlElement& element) noexcept
{
    return element.*memberPointer (AttributeListMember{});
}

using AttributeList = std::remove_reference_t<decltype (attributeListOf (std::declval<juce::XmlElement&>()))>;
using AttributeNode = std::remove_pointer_t<decltype (std::declval<AttributeList&>().get())>;

/** Appends attributes to a new element, each name new on it. */
class AttributeAppender
{
public:
    explicit AttributeAppender (juce::XmlElement& element) : appender (attributeListOf (element)) {}

    void append (const juce::Identifier& name, const juce::String& value)
    {
        appender.append (new AttributeNode (name, value));
    }

private:
    AttributeList::Appender appender;
};

/** A text element holding text. XmlElement::createTextElement looks its attribute's name up in
    the process's string pool, under the pool's lock, each time: a text of many short pieces
    would pay that for every piece. */
juce::XmlElement* makeTextElement (const juce::XmlElement& emptyText, const juce::String& text)
{
    auto* element = new juce::XmlElement (emptyText);
    attributeListOf (*element).get()->value = text;
    return element;
}

/** Reads a document of well-formed UTF-8 in the order JUCE's XmlDocument reads it, and builds the
    tree XmlDocument would build, in one pass without recursion. Every step returns false (or
    null) where XmlDocument would stop with an error, or where the text is not one we accept.

    Each step costs time in proportion to the text it reads. XmlElement appends a child by
    walking its list of children, so each element's children are gathered first and prepended
    when it closes; a name becomes a juce::Identifier once per text, however often it occurs. */
class TreeReader
{
public:
    explicit TreeReader (const juce::String& validText) : text (validText), p (text.toRawUTF8()) {}

    std::unique_ptr<juce::XmlElement> document()
    {
        if (!skipSpace() || *p != '<' || p[1] == '!')
            return nullptr; // no element, or a document type declaration

        std::unique_ptr<juce::XmlElement> root;
        const auto tag = startTag (root);

        if (tag != Tag::opened)
            return tag == Tag::selfClosed ? std::move (root) : nullptr;

        open.push_back ({ std::move (root), 0 });

        for (;;)
        {
            const auto beforeSpace = p;

            if (!skipSpace())
                return nullptr; // unclosed elements

            if (*p != '<')
            {
                p = beforeSpace;

                if (!characters())
                    return nullptr;
            }
            else if (p[1] == '/')
            {
                // As XmlDocument: the closing tag's name is not compared.
                const auto* close = std::strchr (p, '>');

                if (close == nullptr)
                    return nullptr;

                p = close + 1;
                auto closed = closeElement();

                if (open.empty())
                    return closed;

                children.push_back (std::move (closed));
            }
            else if (p[1] == '!')
            {
                if (!startsWith ("<![CDATA["))
                    return nullptr;

                const auto* start = p + 9;
                const auto* end = std::strstr (start, "]]>");

                if (end == nullptr)
                    return nullptr;

                children.emplace_back (makeTextElement (*emptyText, stringOf (start, end)));
                p = end + 3;
            }
            else
            {
                std::unique_ptr<juce::XmlElement> element;
                const auto childTag = startTag (element);

                if (childTag == Tag::bad)
                    return nullptr;

                if (childTag == Tag::selfClosed)
                {
                    children.push_back (std::move (element));
                }
                else
                {
                    if ((int) open.size() >= SafeXmlParser::maxDepth)
                        return nullptr;

                    open.push_back ({ std::move (element), children.size() });
                }
            }
        }
    }

private:
    enum class Tag
    {
        opened,
        selfClosed,
        bad
    };

    /** A name met in the text: its identifier, and the last element that took an attribute of it. */
    struct Name
    {
        juce::Identifier id;
        size_t lastElement = 0;
    };

    /** An element whose closing tag is still to come; its children so far are children[firstChild...]. */
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        size_t firstChild;
    };

    bool startsWith (const char* s) const noexcept
    {
        // Called at every token: no library call that measures s first.
        for (size_t i = 0; s[i] != 0; ++i)
            if (p[i] != s[i])
                return false;

        return true;
    }

    bool startsWithIgnoringCase (const char* s) const noexcept
    {
        // ASCII only: the C library's case rules follow the locale.
        for (size_t i = 0; s[i] != 0; ++i)
            if ((p[i] >= 'A' && p[i] <= 'Z' ? (char) (p[i] - 'A' + 'a') : p[i]) != s[i])
                return false;

        return true;
    }

    bool skipPast (const char* from, const char* end)
    {
        const auto* found = std::strstr (from, end);

        if (found == nullptr)
            return false;

        p = found + std::strlen (end);
        return true;
    }

    bool isNameBodyHere() const noexcept
    {
        int length = 0;
        return isNameBody (codePointAt (p, length));
    }

    /** White space, comments and processing instructions, as the reader skips them everywhere.
        False at the end of the text or in an unterminated comment. */
    bool skipSpace()
    {
        for (;;)
        {
            while (isSpace ((unsigned char) *p))
                ++p;

            if (*p == 0)
                return false;

            if (startsWith ("<!--"))
            {
                if (!skipPast (p + 4, "-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (!skipPast (p + 2, "?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** A name as XML cuts it: the index of its entry in names, or -1 when none starts here or the
        text holds too many. */
    int name()
    {
        const auto* start = p;
        int length = 0;

        if (!isNameStart (codePointAt (p, length)))
            return -1;

        for (p += length; isNameBody (codePointAt (p, length));)
            p += length;

        const std::string_view found (start, (size_t) (p - start));

        if (const auto known = nameIndex.find (found); known != nameIndex.end())
            return known->second;

        if ((int) names.size() >= SafeXmlParser::maxNames)
            return -1;

        names.push_back ({ juce::Identifier (stringOf (start, p)), 0 });
        nameIndex.emplace (found, (int) names.size() - 1);
        return (int) names.size() - 1;
    }

    /** At '&': the five predefined references (in any case, as the reader takes them) and numeric
        ones naming a character; the character, or 0 for a reference we refuse. A decimal one naming a
        code point that is not a character, as JUCE's writer stores a lone surrogate, reads as
        U+FFFD; a hexadecimal one, which it never writes, is refused. */
    juce::juce_wchar reference()
    {
        ++p;

        static constexpr struct
        {
            const char* name;
            char character;
        } predefined[] = { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };

        for (const auto& entity : predefined)
        {
            if (startsWithIgnoringCase (entity.name))
            {
                p += std::strlen (entity.name);
                return (juce::juce_wchar) entity.character;
            }
        }

        if (*p != '#')
            return 0;

        ++p;
        const bool hex = *p == 'x' || *p == 'X';

        if (hex)
            ++p;

        juce::int64 code = 0;
        int digits = 0;

        for (; *p != ';'; ++p)
        {
            const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                              : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);

            if (d < 0 || ++digits > (hex ? 8 : 12))
                return 0;

            code = code * (hex ? 16 : 10) + d;
        }

        ++p;

        if (digits == 0 || code == 0)
            return 0;

        if (isCharacter (code))
            return (juce::juce_wchar) code;

        return hex ? 0 : (juce::juce_wchar) 0xfffd;
    }

    /** A quoted attribute value, its references decoded; everything else stays as it is. */
    bool quoted (juce::String& value)
    {
        const char quote = *p++;
        const auto* start = p;

        // Most values hold no reference: taken as they stand.
        while (*p != quote && *p != '&' && *p != 0)
            ++p;

        if (*p == quote)
        {
            value = stringOf (start, p++);
            return true;
        }

        scratch.assign (start, p);

        for (;;)
        {
            const char c = *p;

            if (c == 0)
                return false;

            if (c == quote)
            {
                ++p;
                value = juce::String::fromUTF8 (scratch.data(), (int) scratch.size());
                return true;
            }

            if (c == '&')
            {
                const auto decoded = reference();

                if (decoded == 0)
                    return false;

                appendUtf8 (scratch, decoded);
            }
            else
            {
                scratch += c;
                ++p;
            }
        }
    }

    /** At '<': a tag name (the reader allows a gap before it), then name="value" pairs. */
    Tag startTag (std::unique_ptr<juce::XmlElement>& element)
    {
        ++p;

        if (!isNameBodyHere() && (!skipSpace() || !isNameBodyHere()))
            return Tag::bad;

        const int tagName = name();

        if (tagName < 0)
            return Tag::bad;

        element = std::make_unique<juce::XmlElement> (names[(size_t) tagName].id);
        AttributeAppender attributesOfElement (*element);
        const auto serial = ++elementCount;
        int attributes = 0;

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

            const int attribute = name();

            if (attribute < 0 || !skipSpace() || *p != '=')
                return Tag::bad;

            ++p;
            juce::String value;

            if (!skipSpace() || (*p != '"' && *p != '\'') || !quoted (value))
                return Tag::bad;

            // Of two of one name the first stands, as XmlElement's lookup finds it.
            auto& entry = names[(size_t) attribute];

            if (entry.lastElement != serial)
            {
                if (++attributes > SafeXmlParser::maxAttributes)
                    return Tag::bad;

                entry.lastElement = serial;
                attributesOfElement.append (entry.id, value);
            }
        }
    }

    /** Character data up to the next markup other than a comment, kept as a text element when it
        holds more than white space; a line end read as '\n', as the reader reads it. False at the
        end of the text, at a reference we refuse, in an unterminated comment, and where the reader
        would read nothing and never move on (a processing instruction where the text begins). */
    bool characters()
    {
        const auto* start = p;
        scratch.clear();
        bool used = false;

        for (;;)
        {
            const char c = *p;

            if (c == 0)
                return false;

            if (c == '<')
            {
                if (!startsWith ("<!--"))
                    break;

                if (!skipPast (p + 4, "-->"))
                    return false;
            }
            else if (c == '&')
            {
                const auto decoded = reference();

                if (decoded == 0)
                    return false;

                appendUtf8 (scratch, decoded);
                used = used || !isSpace (decoded);
            }
            else if (c == '\r')
            {
                if (p[1] != '\n')
                    scratch += '\n';

                ++p;
            }
            else
            {
                scratch += c;
                used = used || !isSpace ((unsigned char) c);
                ++p;
            }
        }

        if (p == start)
            return false;

        if (used)
            children.emplace_back (makeTextElement (*emptyText, textOf (scratch)));

        return true;
    }

    /** The text of bytes, the last one's again when it is the same: a document of many short
        pieces of one text holds it once. */
    juce::String textOf (const std::string& bytes)
    {
        const auto last = lastText.getCharPointer();

        if (lastText.getNumBytesAsUTF8() != bytes.size() ||
            std::memcmp (last.getAddress(), bytes.data(), bytes.size()) != 0)
            lastText = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

        return lastText;
    }

    /** The innermost open element with the children gathered for it. */
    std::unique_ptr<juce::XmlElement> closeElement()
    {
        auto top = std::move (open.back());
        open.pop_back();

        for (auto i = children.size(); i > top.firstChild; --i)
            top.element->prependChildElement (children[i - 1].release());

        children.resize (top.firstChild);
        return std::move (top.element);
    }

    const juce::String text;
    const std::unique_ptr<const juce::XmlElement> emptyText{ juce::XmlElement::createTextElement ({}) };
    const char* p;
    std::unordered_map<std::string_view, int> nameIndex;
    std::vector<Name> names;
    size_t elementCount = 0;
    std::vector<Open> open;
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    std::string scratch;
    juce::String lastText;
};
} // namespace

bool SafeXmlParser::isSafe (const juce::String& text)
{
    return parse (text) != nullptr;
}

std::unique_ptr<juce::XmlElement> SafeXmlParser::parse (const juce::String& text)
{
    return TreeReader (ValidText::of (text)).document();
}
} // namespace kestrune
