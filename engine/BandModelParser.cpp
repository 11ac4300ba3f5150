/*
 * Reads arithmetic text by recursive descent into a juce::Expression. Sums read products, products
 * read signed operands, and those read brackets, numbers, names and calls, so the nesting of the
 * calls sets the precedence. All readers move one shared position, text, and return an empty Term
 * both when nothing fitting stands there and when reading failed; a non-empty error marks the
 * failures already reported. parse() runs a Parser once and hands out the tree or the first
 * message.
 */
#include "engine/BandModelParser.h"

#include <optional>

namespace kestrune
{
namespace
{
using Term = std::optional<juce::Expression>;

bool isDecimalDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isLetterOrDigit (juce::juce_wchar c) noexcept
{
    return BandModelParser::isLetter (c) || isDecimalDigit (c);
}

/* JUCE's Expression parser, step for step: where it moves through the text (blanks skipped
   before every operator, name and number, whether or not one follows), what it builds and
   which message it gives first. Its later messages never replace the first, so reading stops
   there. */
class Parser
{
public:
    // Holds only a position inside source's characters, so the string must outlive the parser.
    explicit Parser (const juce::String& source) : text (source.getCharPointer()) {}

    Term readUpToComma()
    {
        // An empty text is the constant 0, whereas a text of blanks alone gets as far as
        // readExpression() and ends in a syntax error.
        if (text.isEmpty())
            return juce::Expression (0.0);

        auto e = readExpression();

        // readOperator() has to come first: it skips trailing blanks, so that isEmpty() then sees
        // the true end. After a comma the rest stays unread: "1, 2" gives 1.
        if (!e || ((!readOperator (",")) && !text.isEmpty()))
            return parseError ("Syntax error: \"" + juce::String (text) + "\"");

        return e;
    }

    juce::String error;

private:
    juce::String::CharPointerType text;

    bool failed() const noexcept { return error.isNotEmpty(); }

    // Returns an empty Term so that a reader can report and give up in one statement.
    Term parseError (const juce::String& message)
    {
        if (error.isEmpty())
            error = message;

        return {};
    }

    static void skipBlanks (juce::String::CharPointerType& t) noexcept
    {
        while (BandModelParser::isBlank (*t))
            ++t;
    }

    // ops is a set of single characters, any of which matches. The end of the text matches none,
    // since the loop stops at the terminator of ops.
    bool readOperator (const char* ops, char* opType = nullptr) noexcept
    {
        skipBlanks (text);

        for (; *ops != 0; ++ops)
        {
            if (*text == (juce::juce_wchar) (juce::uint8) *ops)
            {
                ++text;

                if (opType != nullptr)
                    *opType = *ops;

                return true;
            }
        }

        return false;
    }

    bool readIdentifier (juce::String& identifier) noexcept
    {
        skipBlanks (text);
        // Scans on a copy, so a failed attempt moves text past blanks only and another reader can
        // try the same spot.
        auto t = text;
        size_t numChars = 0;

        if (BandModelParser::isLetter (*t) || *t == '_')
        {
            ++t;
            ++numChars;

            while (isLetterOrDigit (*t) || *t == '_')
            {
                ++t;
                ++numChars;
            }
        }

        if (numChars == 0)
            return false;

        identifier = juce::String (text, numChars);
        text = t;
        return true;
    }

    Term readNumber() noexcept
    {
        skipBlanks (text);
        auto t = text;

        if (*t == '@')
        {
            ++t;
            skipBlanks (t);
            // An '@' is consumed for good, even if no number follows.
            text = t;
        }

        // Only the copy steps over the minus; text stays on it so that readDoubleValue() takes the
        // sign with the digits. readUnaryExpression() takes a leading minus before this, but "@-5"
        // gets here and gives -5.
        if (*t == '-')
        {
            ++t;
            skipBlanks (t);
        }

        // JUCE's own reading of the digits: it decides nothing by the locale from here on.
        if (isDecimalDigit (*t) || (*t == '.' && isDecimalDigit (t[1])))
            return juce::Expression (juce::CharacterFunctions::readDoubleValue (text));

        return {};
    }

    Term expectedExpressionAfter (char opType)
    {
        return parseError ("Expected expression after \"" +
                           juce::String::charToString ((juce::juce_wchar) (juce::uint8) opType) + "\"");
    }

    /** Operands joined by the operators of one precedence, from the left. */
    template <typename ReadOperand, typename Join>
    Term readOperatorChain (const char* ops, ReadOperand readOperand, Join join)
    {
        auto lhs = readOperand();
        char opType = 0;

        // Joining inside the loop groups from the left: "8-3-2" is (8-3)-2 = 3. An empty first
        // operand is returned without a message, leaving the caller to decide whether that is an
        // error.
        while (lhs && readOperator (ops, &opType))
        {
            auto rhs = readOperand();

            if (!rhs)
                return expectedExpressionAfter (opType);

            lhs = join (opType, *lhs, *rhs);
        }

        return lhs;
    }

    Term readExpression()
    {
        return readOperatorChain (
            "+-", [this] { return readMultiplyOrDivideExpression(); },
            [] (char op, const auto& a, const auto& b) { return op == '+' ? a + b : a - b; });
    }

    Term readMultiplyOrDivideExpression()
    {
        return readOperatorChain (
            "*/", [this] { return readUnaryExpression(); },
            [] (char op, const auto& a, const auto& b) { return op == '*' ? a * b : a / b; });
    }

    Term readUnaryExpression()
    {
        char opType = 0;

        if (readOperator ("+-", &opType))
        {
            // Calls itself, so signs may be stacked ("--2"), and each binds tighter than "*" or
            // "/": "-a*b" is (-a)*b.
            auto e = readUnaryExpression();

            if (!e)
                return expectedExpressionAfter (opType);

            return opType == '-' ? -*e : *e;
        }

        return readPrimaryExpression();
    }

    Term readPrimaryExpression()
    {
        if (auto e = readParenthesisedExpression())
            return e;

        // An empty result above can mean no bracket, an unclosed one or a reported error; only the
        // last ends the attempt here.
        if (failed())
            return {};

        // A bracket that did not close has moved the text on: JUCE reads on from there.
        if (auto e = readNumber())
            return e;

        return readSymbolOrFunction();
    }

    Term readSymbolOrFunction()
    {
        juce::String identifier;

        if (!readIdentifier (identifier))
            return {};

        if (readOperator ("(")) // a call
        {
            juce::Array<juce::Expression> parameters;
            auto param = readExpression();

            if (!param)
            {
                // An empty parameter without an error may just be an empty list, so "f()" is a
                // valid call; a reported error ends the reading before ")" is tried.
                if (failed())
                    return {};

                if (readOperator (")"))
                    return juce::Expression::function (identifier, parameters);

                return parseError ("Expected parameters after \"" + identifier + " (\"");
            }

            parameters.add (*param);

            while (readOperator (","))
            {
                param = readExpression();

                if (!param)
                    return parseError ("Expected expression after \",\"");

                parameters.add (*param);
            }

            if (readOperator (")"))
                return juce::Expression::function (identifier, parameters);

            return parseError ("Expected \")\"");
        }

        if (readOperator ("."))
        {
            // Reads everything to the right first, so "a.b.c" nests as a.(b.c).
            auto rhs = readSymbolOrFunction();

            if (!rhs)
                return parseError ("Expected symbol or function after \".\"");

            // A leading "this" adds nothing to the tree: "this.x" becomes x alone.
            if (identifier == "this")
                return rhs;

            juce::Array<juce::Expression> parts;
            parts.add (juce::Expression::symbol (identifier));
            parts.add (*rhs);
            // A member access is stored as a function named "." with two parameters, the left
            // symbol and the right side.
            return juce::Expression::function (".", parts);
        }

        return juce::Expression::symbol (identifier);
    }

    Term readParenthesisedExpression()
    {
        if (!readOperator ("("))
            return {};

        auto e = readExpression();

        // The text is not moved back when ")" is absent; readPrimaryExpression() goes on from
        // wherever this stopped.
        if (!e || !readOperator (")"))
            return {};

        return e;
    }
};
} // namespace

juce::Expression BandModelParser::parse (const juce::String& text, juce::String& error)
{
    Parser parser (text);
    const auto tree = parser.readUpToComma();
    error = parser.error;
    // A failed read returns the default Expression, which has the value 0 just like an empty text,
    // so callers must tell the two apart by error. A success leaves error empty, whatever it held
    // before.
    return tree && error.isEmpty() ? *tree : juce::Expression();
}

bool BandModelParser::isBlank (juce::juce_wchar c) noexcept
{
    // The gap at 0x2007 is deliberate in effect: that space, like 0xa0, does not count as blank
    // and stops the reading of a number or operator.
    return c == ' ' || (c >= 9 && c <= 13) || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
           (c >= 0x2008 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x205f || c == 0x3000;
}

bool BandModelParser::isLetter (juce::juce_wchar c) noexcept
{
    // The terminating 0 falls in this range and is no letter, which ends a name at the end of the
    // text.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');

    if (c <= 0xbf)
        return c == 0xaa || c == 0xb5 || c == 0xba;

    // From 0xc0 up everything but the multiplication and division signs and the blanks counts, so
    // a name may hold characters that Unicode does not class as letters.
    return c != 0xd7 && c != 0xf7 && c <= 0x10ffff && !isBlank (c);
}
} // namespace kestrune
