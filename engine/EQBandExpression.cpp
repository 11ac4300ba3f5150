#include "engine/EQBandExpression.h"

#include "engine/S_Sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr double pi = 3.141592653589793;

double truth (bool b) noexcept
{
    return b ? 1.0 : 0.0;
}

// NaN counts as true.
bool isTrue (double v) noexcept
{
    return v != 0.0;
}

//==============================================================================
// Functions without side effects: name, fewest arguments, body.

using PureFunction = double (*) (const double* a, int n);

struct FunctionEntry
{
    const char* name;
    int minArgs;
    PureFunction body;
};

double ifFunction (const double* a, int n)
{
    for (int i = 0; i < n - 1; i += 2)
        if (isTrue (a[i]))
            return a[i + 1];
    return a[n - 1];
}

double caseFunction (const double* a, int n)
{
    for (int i = 1; i < n - 1; i += 2)
        if (a[i] == a[0])
            return a[i + 1];
    return a[n - 1];
}

double inFunction (const double* a, int n)
{
    for (int i = 1; i < n; ++i)
        if (a[i] == a[0])
            return 1.0;
    return 0.0;
}

double andFunction (const double* a, int n)
{
    for (int i = 0; i < n; ++i)
        if (!isTrue (a[i]))
            return 0.0;
    return 1.0;
}

double orFunction (const double* a, int n)
{
    for (int i = 0; i < n; ++i)
        if (isTrue (a[i]))
            return 1.0;
    return 0.0;
}

// The running value is replaced only by a strictly smaller (larger) argument.
double minFunction (const double* a, int n)
{
    if (n == 0)
        return 0.0;
    double v = a[0];
    for (int i = 1; i < n; ++i)
        if (a[i] < v)
            v = a[i];
    return v;
}

double maxFunction (const double* a, int n)
{
    if (n == 0)
        return 0.0;
    double v = a[0];
    for (int i = 1; i < n; ++i)
        if (a[i] > v)
            v = a[i];
    return v;
}

/* Piecewise-linear lookup of a[0] in the points (a[1], a[2]), (a[3], a[4]) ...;
   flat beyond both ends. At a vertical step (two points with one x) the
   curve takes the first point's y. */
double pwlFunction (const double* a, int n)
{
    if (n < 3)
        return 0.0;

    const double x = a[0];
    const int points = (n - 1) / 2; // a trailing x without its y is ignored
    const double* p = a + 1;
    if (x < p[0])
        return p[1];

    int k = 0;
    for (; k + 1 < points; ++k)
    {
        const double xk = p[2 * k], yk = p[2 * k + 1];
        const double xNext = p[2 * k + 2], yNext = p[2 * k + 3];
        if (xNext >= x)
            return xNext == xk ? yk : yk + (yNext - yk) * (x - xk) / (xNext - xk);
    }
    return p[2 * k + 1];
}

const FunctionEntry pureFunctions[] = {
    { "greater", 2, [] (const double* a, int) { return truth (a[0] > a[1]); } },
    { "greater_equal", 2, [] (const double* a, int) { return truth (a[0] >= a[1]); } },
    { "less", 2, [] (const double* a, int) { return truth (a[0] < a[1]); } },
    { "less_equal", 2, [] (const double* a, int) { return truth (a[0] <= a[1]); } },
    { "eq", 2, [] (const double* a, int) { return truth (a[0] == a[1]); } },
    { "equal", 2, [] (const double* a, int) { return truth (a[0] == a[1]); } },
    { "not_equal", 2, [] (const double* a, int) { return truth (a[0] != a[1]); } },
    { "and", 0, andFunction },
    { "or", 0, orFunction },
    { "not", 1, [] (const double* a, int) { return truth (a[0] == 0.0); } },
    { "in", 1, inFunction },
    { "if", 1, ifFunction },
    { "case", 1, caseFunction },
    { "seq", 0, [] (const double* a, int n) { return n > 0 ? a[n - 1] : 0.0; } },
    { "min", 0, minFunction },
    { "max", 0, maxFunction },
    { "sin", 1, [] (const double* a, int) { return std::sin (a[0]); } },
    { "cos", 1, [] (const double* a, int) { return std::cos (a[0]); } },
    { "tan", 1, [] (const double* a, int) { return std::tan (a[0]); } },
    { "tanh", 1, [] (const double* a, int) { return std::tanh (a[0]); } },
    { "exp", 1, [] (const double* a, int) { return std::exp (a[0]); } },
    { "exp2", 1, [] (const double* a, int) { return std::exp2 (a[0]); } },
    { "log", 1, [] (const double* a, int) { return std::log (a[0]); } },
    { "log10", 1, [] (const double* a, int) { return std::log10 (a[0]); } },
    { "sqrt", 1, [] (const double* a, int) { return std::sqrt (a[0]); } },
    { "abs", 1, [] (const double* a, int) { return std::fabs (a[0]); } },
    { "pow", 2, [] (const double* a, int) { return std::pow (a[0], a[1]); } },
    { "db2lin", 1, [] (const double* a, int) { return std::pow (10.0, a[0] / 20.0); } },
    { "lin2db", 1, [] (const double* a, int) { return 20.0 * std::log10 (a[0]); } },
    { "pwl", 1, pwlFunction },
};

const FunctionEntry* findPureFunction (const juce::String& name, int count)
{
    for (const auto& entry : pureFunctions)
        if (count >= entry.minArgs && name == entry.name)
            return &entry;
    return nullptr;
}

//==============================================================================
// Symbols.

/* A decimal integer as C's atoi reads it (leading blanks, a sign, digits up to
   the first other character; none reads as 0), held within the int range. */
int readBandNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t')
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    int64_t value = 0;
    constexpr int64_t limit = (int64_t) std::numeric_limits<int>::max() + 1;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (limit, value * 10 + (int64_t) (*p - '0'));

    value = negative ? -value : value;
    return (int) std::clamp (value, (int64_t) std::numeric_limits<int>::min(),
                             (int64_t) std::numeric_limits<int>::max());
}

//==============================================================================
// Limits checked before JUCE's parser sees a text.

struct TextCheck
{
    juce::String error;
    int topLevelComma = -1; // character index, -1 for none
};

/* Bounds the depth of the tree JUCE would build. Within one argument each
   operator adds at most one level above its deepest operand, an operand
   being an atom or a bracket; a bracket (a call or parentheses) adds one
   level above its deepest argument. Every '+', '-', '*', '/' and '.' counts
   as an operator, also in a number or as a sign: an overestimate that only
   matters for texts no model needs. */
template <int maxDepth>
TextCheck checkText (const juce::String& text, int maxLength)
{
    TextCheck check;
    if (text.length() > maxLength)
    {
        check.error = "Expression too long";
        return check;
    }

    struct Level
    {
        int base = 0;           // levels the enclosing arguments add
        int operators = 0;      // in the current argument
        int deepestBracket = 0; // in the current argument
        int deepest = 0;        // of the arguments closed so far

        int current() const noexcept { return operators + std::max (1, deepestBracket); }
    };

    std::array<Level, maxDepth + 1> levels{};
    int level = 0;

    auto closeArgument = [&levels, &level]
    {
        Level& l = levels[(size_t) level];
        l.deepest = std::max (l.deepest, l.current());
        l.operators = 0;
        l.deepestBracket = 0;
    };
    auto closeBracket = [&]
    {
        closeArgument();
        const int depth = 1 + levels[(size_t) level].deepest;
        --level;
        Level& outer = levels[(size_t) level];
        outer.deepestBracket = std::max (outer.deepestBracket, depth);
    };
    auto tooDeep = [&]
    {
        const Level& l = levels[(size_t) level];
        return l.base + std::max (l.deepest, l.current()) > maxDepth;
    };

    int index = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p, ++index)
    {
        switch (*p)
        {
            case '(':
            {
                if (level == maxDepth)
                {
                    check.error = "Expression nested too deeply";
                    return check;
                }
                const Level& outer = levels[(size_t) level];
                levels[(size_t) ++level] = { outer.base + outer.operators + 1 };
                break;
            }
            case ')':
                if (level > 0)
                    closeBracket();
                break;
            case ',':
                closeArgument();
                if (level == 0 && check.topLevelComma < 0)
                    check.topLevelComma = index;
                break;
            case '+':
            case '-':
            case '*':
            case '/':
            case '.':
                ++levels[(size_t) level].operators;
                break;
            default:
                break;
        }

        if (tooDeep())
        {
            check.error = "Expression nested too deeply";
            return check;
        }
    }

    // Unclosed brackets are the parser's to report; their depth still counts.
    while (level > 0)
        closeBracket();
    if (tooDeep())
        check.error = "Expression nested too deeply";
    return check;
}

/* The design a filter constructor asks for; false when its arguments cannot
   make one. The built-in designs would quietly clamp a gain of 0 or below;
   from an expression it is the user's mistake and is reported. */
bool designConstructorFilter (const juce::String& name, const double* args, double rate, SectionDesign& design)
{
    if (name == "unity")
    {
        design = SectionDesign();
        return true;
    }

    if (name == "biquad")
    {
        const AnalogPrototype normalised{ args[0], args[1], args[2], args[3], args[4], args[5] };
        design = designNormalisedSection (normalised, args[6], rate);
        return true;
    }

    if (name == "parallel")
    {
        const FirstOrderPrototype a{ args[0], args[1], args[2], args[3], args[8] };
        const FirstOrderPrototype b{ args[4], args[5], args[6], args[7], args[9] };
        design = designParallelSections (a, b, rate);
        return true;
    }

    const double gain = args[0], q = args[1], freq = args[2];
    if (!(gain > 0.0) || std::isnan (q) || std::isnan (freq))
        return false;

    const double f = freq / rate;
    if (name == "peak")
        design = designPeak (gain, q, f, rate);
    else if (name == "lowshelf")
        design = designLowShelf (gain, q, f, rate);
    else
        design = designHighShelf (gain, q, f, rate);
    return true;
}

juce::String formatIntegerOrValue (double value)
{
    // Values outside the int range are shown as they are rather than wrapped.
    const double truncated = std::trunc (value);
    if (truncated >= (double) std::numeric_limits<int>::min() && truncated <= (double) std::numeric_limits<int>::max())
        return juce::String ((int) truncated);
    return juce::String (value);
}

/* The integer part of v when it lies in [lowest, highest]; false for NaN and
   anything outside, so no conversion is ever undefined. */
bool toCheckedInteger (double v, int64_t lowest, int64_t highest, int64_t& result) noexcept
{
    const double truncated = std::trunc (v);
    if (!(truncated >= (double) lowest && truncated <= (double) highest))
        return false;
    result = (int64_t) truncated;
    return true;
}
} // namespace

//==============================================================================
template <typename T>
std::shared_ptr<const typename EQBandExpression<T>::ParsedModel> EQBandExpression<T>::constantZero()
{
    return std::make_shared<const ParsedModel>();
}

template <typename T>
EQBandExpression<T>::EQBandExpression() : expression (constantZero())
{
}

template <typename T>
EQBandExpression<T>::~EQBandExpression() = default;

template <typename T>
EQBandExpression<T>::EQBandExpression (const EQBandExpression& other)
    : juce::Expression::Scope(), expression (other.expression), treeFromCopy (true), currentBand (other.currentBand),
      scopeRate (other.scopeRate)
{
    std::copy (std::begin (other.bandValues), std::end (other.bandValues), std::begin (bandValues));
}

template <typename T>
EQBandExpression<T>& EQBandExpression<T>::operator= (const EQBandExpression& other)
{
    if (this != &other)
    {
        expression = other.expression;
        treeFromCopy = true;
        currentBand = other.currentBand;
        scopeRate = other.scopeRate;
        std::copy (std::begin (other.bandValues), std::end (other.bandValues), std::begin (bandValues));
    }
    return *this;
}

template <typename T>
void EQBandExpression<T>::swapModel (std::shared_ptr<const void>& holder) noexcept
{
    // Moves and reference counts only: nothing here can free a model.
    std::shared_ptr<const void> mine (std::move (expression));
    expression = std::static_pointer_cast<const ParsedModel> (holder);
    holder = std::move (mine);
    treeFromCopy = true;
}

template <typename T>
bool EQBandExpression<T>::setExpression (const juce::String& text)
{
    TextCheck check = checkText<maxTreeDepth> (text, maxTextLength);
    auto parsed = std::make_shared<ParsedModel>();

    if (check.error.isEmpty())
    {
        parsed->text = text;
        parsed->tree = juce::Expression (text, check.error);

        // JUCE stops at a top-level comma and ignores the rest.
        if (check.error.isEmpty() && check.topLevelComma >= 0)
            check.error = "Syntax error: \"" + text.substring (check.topLevelComma) + "\"";
    }

    const bool ok = check.error.isEmpty();
    const juce::ScopedLock lock (scopeLock);
    expression = ok ? std::shared_ptr<const ParsedModel> (std::move (parsed)) : constantZero();
    treeFromCopy = false;
    if (!ok)
        errorText = "parse error: " + check.error;
    return ok;
}

template <typename T>
void EQBandExpression<T>::setBandValues (int band, int shape, double f, double g, double rate) noexcept
{
    currentBand = band;
    scopeRate = rate;
    bandValues[band] = { shape, f, g };
}

template <typename T>
double EQBandExpression<T>::evaluateBand (BiquadCascade<T>& filters, AnalogPrototype* prototypes)
{
    const juce::ScopedLock lock (scopeLock);

    if (treeFromCopy)
    {
        auto own = std::make_shared<ParsedModel>();
        own->text = expression->text;
        juce::String ignored; // the text parsed before
        own->tree = juce::Expression (own->text, ignored);
        expression = std::move (own);
        treeFromCopy = false;
    }

    bandFilters = &filters;
    bandPrototypes = prototypes;
    filterRecords.clear();
    variables.clear();
    errorText.clear();

    const double result = expression->tree.evaluate (*this, errorText);

    bandFilters = nullptr;
    bandPrototypes = nullptr;
    return result;
}

template <typename T>
juce::String EQBandExpression<T>::getErrorText() const
{
    const juce::ScopedLock lock (scopeLock);
    return errorText;
}

template <typename T>
juce::String EQBandExpression<T>::takeErrorText()
{
    const juce::ScopedLock lock (scopeLock);
    juce::String taken = errorText;
    if (taken.isNotEmpty())
        errorText.clear();
    return taken;
}

//==============================================================================
template <typename T>
juce::Expression EQBandExpression<T>::getSymbolValue (const juce::String& symbol) const
{
    const auto variable = variables.find (symbol);
    if (variable != variables.end())
        return juce::Expression (variable->second);

    if (symbol == "band")
        return juce::Expression ((double) currentBand);
    if (symbol == "Nyquist")
        return juce::Expression (scopeRate * 0.5);
    if (symbol == "PI")
        return juce::Expression (pi);

    const int underscore = symbol.indexOfChar ('_');
    if (underscore < 0)
        return juce::Expression (bandSymbol (symbol, currentBand, symbol));

    if (symbol.indexOfChar (underscore + 1, '_') >= 0)
    {
        errorText = "Invalid symbol format: " + symbol;
        return juce::Expression (0.0);
    }

    const int band = readBandNumber (symbol.substring (underscore + 1));
    if (band < 0 || band >= numBands)
    {
        errorText = "Invalid band " + juce::String (band);
        return juce::Expression (0.0);
    }
    return juce::Expression (bandSymbol (symbol.substring (0, underscore), band, symbol));
}

template <typename T>
double EQBandExpression<T>::bandSymbol (const juce::String& name, int band, const juce::String& symbol) const
{
    const BandValues& v = bandValues[band];
    const bool shelf = v.shape == 0;

    if (name == "type")
        return v.shape;
    if (name == "freq")
        return v.freq * scopeRate;
    if (name == "gain")
        return v.gain;
    if (name == "typeBell")
        return truth (band == 1 || v.shape == 1);
    if (name == "typeBellNarrow")
        return truth (band == 1 && v.shape == 1);
    if (name == "typeLowShelf")
        return truth (band == 0 && shelf);
    if (name == "typeHighShelf")
        return truth (band == 2 && shelf);

    errorText = symbol + ": symbol not found";
    return 0.0;
}

template <typename T>
double EQBandExpression<T>::evaluateFunction (const juce::String& name, const double* args, int count) const
{
    if (const FunctionEntry* entry = findPureFunction (name, count))
        return entry->body (args, count);

    if (count >= 1 && name.startsWith ("set_"))
        return setVariable (name.substring (4), args[0]);

    if (count >= 3 && (name == "lowshelf" || name == "highshelf" || name == "peak"))
        return addFilter (name, args);
    if ((count >= 7 && name == "biquad") || (count >= 10 && name == "parallel") || name == "unity")
        return addFilter (name, args);

    if (count >= 2 && name == "filter")
        return installFilter (args[0], args[1]);

    errorText = "Unknown function: \"" + name + "\"";
    return -1.0;
}

template <typename T>
double EQBandExpression<T>::setVariable (const juce::String& name, double value) const
{
    const auto [position, added] = variables.insert ({ name, value });
    if (!added)
    {
        errorText = "Variable " + name + " redefinition (side effects!)";
        position->second = value;
    }
    return value;
}

template <typename T>
double EQBandExpression<T>::addFilter (const juce::String& name, const double* args) const
{
    SectionDesign design;
    if (!designConstructorFilter (name, args, scopeRate, design) || !isSafeToInstall (design))
    {
        errorText = name + ": Invalid or unstable filter, unity used";
        design = SectionDesign(); // the pass-through
    }

    filterRecords.emplace_back (design);
    return (double) (firstHandle - 1) + (double) filterRecords.size();
}

template <typename T>
double EQBandExpression<T>::installFilter (double bandArgument, double handleArgument) const
{
    int64_t band = 0;
    if (!toCheckedInteger (bandArgument, 0, numBands - 1, band))
    {
        errorText = "filter: Invalid EQ band " + formatIntegerOrValue (bandArgument);
        return -1.0;
    }

    int64_t handle = 0;
    const auto lastHandle = (int64_t) firstHandle + (int64_t) filterRecords.size() - 1;
    if (toCheckedInteger (handleArgument, 0, 0, handle))
        return 0.0;

    if (!toCheckedInteger (handleArgument, firstHandle, lastHandle, handle))
    {
        errorText = "filter: Invalid filter handle " + formatIntegerOrValue (handleArgument);
        return -1.0;
    }

    // Bands are bound only inside evaluateBand.
    if (bandFilters == nullptr || bandPrototypes == nullptr)
        return -1.0;

    const ExpressionFilter<T>& record = filterRecords[(size_t) (handle - firstHandle)];
    (*bandFilters)[(int) band].setCoefficients (record.digital.getCoefficients());
    bandPrototypes[band] = record.analog;
    return bandArgument;
}

template class EQBandExpression<double>;
template class EQBandExpression<S_Sample>;
