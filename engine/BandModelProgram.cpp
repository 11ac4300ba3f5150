/*
 * Turns a juce::Expression tree into a flat list of postfix instructions, with every name,
 * variable slot and error text settled beforehand. compile walks the tree twice: first to give the
 * set_NAME variables their slots, then to emit each node after its operands, asking resolveSymbol
 * and resolveFunction what names mean. The Compiler gathers code, errors and stack depth in one
 * program, whose cost is estimated once the code is complete. Pure functions live in a table; an
 * instruction holds an entry's position there, which callPure uses to run its body.
 */
#include "engine/BandModelProgram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kestrune
{
namespace
{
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

// One row of the table of pure functions. The body may read its first minArgs arguments without
// looking at n, because resolveFunction matches a row only when a call has at least that many.
struct FunctionEntry
{
    const char* name;
    int minArgs;
    PureFunction body;
    int cost = 0; // ns beyond the call itself: a library function's
};

constexpr int libraryCall = 25;

// Takes condition and value pairs, then a default: if (0, 5, 1, 7, 9) skips the 5, finds the 1
// true and gives 7. All arguments are computed before the call, so this picks a value but doesn't
// keep the other branches from running. It reads a[n - 1], so n must be at least 1.
double ifFunction (const double* a, int n)
{
    for (int i = 0; i < n - 1; i += 2)
        if (isTrue (a[i]))
            return a[i + 1];
    return a[n - 1];
}

// Compares a[0] with the first of each pair after it and falls back to the last argument: case (2,
// 1, 10, 2, 20, 99) gives 20. A NaN selector equals nothing and so takes the last argument. With
// one argument the loop doesn't run and the selector itself comes back.
double caseFunction (const double* a, int n)
{
    for (int i = 1; i < n - 1; i += 2)
        if (a[i] == a[0])
            return a[i + 1];
    return a[n - 1];
}

// Whether a[0] equals one of the arguments after it. With nothing to compare against, or with a
// NaN in a[0], the result is 0.
double inFunction (const double* a, int n)
{
    for (int i = 1; i < n; ++i)
        if (a[i] == a[0])
            return 1.0;
    return 0.0;
}

// Without arguments the result is 1, where orFunction gives 0. A NaN argument doesn't make it
// fail, since isTrue accepts NaN.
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

// As in minFunction, a NaN after the first argument is passed over because the comparison fails,
// while a NaN in a[0] stays to the end.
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
    // The table lets a call through with a single argument, so a call without one whole point has
    // to be caught here, before p[0] and p[1] are read.
    if (n < 3)
        return 0.0;

    const double x = a[0];
    const int points = (n - 1) / 2; // a trailing x without its y is ignored
    const double* p = a + 1;
    if (x < p[0])
        return p[1];

    // Finds the first segment whose right end reaches x. For pwl (5, 0, 0, 10, 1) that is the one
    // from (0, 0) to (10, 1), which gives 0 + 1 * 5 / 10 = 0.5.
    int k = 0;
    for (; k + 1 < points; ++k)
    {
        const double xk = p[2 * k], yk = p[2 * k + 1];
        const double xNext = p[2 * k + 2], yNext = p[2 * k + 3];
        // Equal x values would make the divisor zero, so that case is answered before the
        // division.
        if (xNext >= x)
            return xNext == xk ? yk : yk + (yNext - yk) * (x - xk) / (xNext - xk);
    }
    // Here k is the last point: x lies beyond it, there is only one point, or x is NaN and failed
    // each comparison.
    return p[2 * k + 1];
}

// A row's position is what Instruction::index stores. Arguments beyond those a body reads are
// ignored, so greater (3, 2, 9) compares 3 with 2. Rows without a cost are charged only as an
// instruction with its arguments.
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
    { "sin", 1, [] (const double* a, int) { return std::sin (a[0]); }, libraryCall },
    { "cos", 1, [] (const double* a, int) { return std::cos (a[0]); }, libraryCall },
    { "tan", 1, [] (const double* a, int) { return std::tan (a[0]); }, libraryCall },
    { "tanh", 1, [] (const double* a, int) { return std::tanh (a[0]); }, libraryCall },
    { "exp", 1, [] (const double* a, int) { return std::exp (a[0]); }, libraryCall },
    { "exp2", 1, [] (const double* a, int) { return std::exp2 (a[0]); }, libraryCall },
    { "log", 1, [] (const double* a, int) { return std::log (a[0]); }, libraryCall },
    { "log10", 1, [] (const double* a, int) { return std::log10 (a[0]); }, libraryCall },
    { "sqrt", 1, [] (const double* a, int) { return std::sqrt (a[0]); } },
    { "abs", 1, [] (const double* a, int) { return std::fabs (a[0]); } },
    { "pow", 2, [] (const double* a, int) { return std::pow (a[0], a[1]); }, libraryCall },
    { "db2lin", 1, [] (const double* a, int) { return std::pow (10.0, a[0] / 20.0); }, libraryCall },
    { "lin2db", 1, [] (const double* a, int) { return 20.0 * std::log10 (a[0]); }, libraryCall },
    { "pwl", 1, pwlFunction },
};

constexpr int numPureFunctions = (int) (sizeof (pureFunctions) / sizeof (pureFunctions[0]));

//==============================================================================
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

    // Digits saturate at 2^31, one above the largest int, so that the smallest int can still be
    // reached after negation. Capping at each digit also keeps value * 10 far inside 64 bits,
    // however long the text is.
    int64_t value = 0;
    constexpr int64_t limit = (int64_t) std::numeric_limits<int>::max() + 1;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (limit, value * 10 + (int64_t) (*p - '0'));

    value = negative ? -value : value;
    return (int) std::clamp (value, (int64_t) std::numeric_limits<int>::min(),
                             (int64_t) std::numeric_limits<int>::max());
}

// Looks up a name already stripped of its band suffix. symbol is the full text as written and
// serves only the error message.
BandModelProgram::SymbolResolution bandSymbol (const juce::String& name, int band, const juce::String& symbol)
{
    using Kind = BandModelProgram::SymbolKind;
    static const std::pair<const char*, Kind> names[] = {
        { "type", Kind::type },
        { "freq", Kind::freq },
        { "gain", Kind::gain },
        { "typeBell", Kind::typeBell },
        { "typeBellNarrow", Kind::typeBellNarrow },
        { "typeLowShelf", Kind::typeLowShelf },
        { "typeHighShelf", Kind::typeHighShelf },
    };

    for (const auto& [text, kind] : names)
        if (name == text)
            return { kind, band, {} };
    return { Kind::error, band, symbol + ": symbol not found" };
}

//==============================================================================
// Beyond this depth of calls and symbol look-ups JUCE's evaluator stops.
constexpr int maxRecursionDepth = 256;

// Holds the program while it is built, plus the look-up tables needed only during the build. Each
// emit call, whatever the node, leaves the tracked depth one higher than it found it; the pop
// counts of the enclosing nodes rely on that.
struct Compiler
{
    BandModelProgram program;
    std::map<juce::String, int> variableSlots;
    std::map<std::string, int> errorIndices;
    int depth = 0; // of the value stack

    // Gives the slot of name, adding one if it is new. The size is read before the insertion, so
    // slots count up from 0 without gaps, and a repeated name keeps its first slot.
    int variableSlot (const juce::String& name)
    {
        const auto [position, added] = variableSlots.insert ({ name, (int) variableSlots.size() });
        juce::ignoreUnused (added);
        return position->second;
    }

    // Stores each distinct text once and returns its place in program.errors. The map keeps its
    // own copy, so utf8 can be moved into the list afterwards. longestError counts UTF-8 bytes,
    // not characters.
    int errorIndex (const juce::String& text)
    {
        std::string utf8 = text.toStdString();
        const auto [position, added] = errorIndices.insert ({ utf8, (int) program.errors.size() });
        if (added)
        {
            program.longestError = std::max (program.longestError, utf8.size());
            program.errors.push_back (std::move (utf8));
        }
        return position->second;
    }

    // All instructions are appended here, so that depth and stackSize stay in step with the code.
    // A pop count that differs from what the instruction really takes would make stackSize wrong.
    void push (BandModelProgram::Instruction instruction, int popped, int pushed)
    {
        program.code.push_back (instruction);
        depth += pushed - popped;
        program.stackSize = std::max (program.stackSize, depth);
    }

    void stop (const juce::String& error)
    {
        BandModelProgram::Instruction i;
        i.op = BandModelProgram::Op::stop;
        i.error = errorIndex (error);
        // Counted as pushing one value, like any other operand, so that the instructions emitted
        // after it still balance.
        push (i, 0, 1);
    }

    /* The variables set_NAME defines anywhere in the tree: a symbol of that
       name reads the variable once it is set. */
    void collectVariables (const juce::Expression& e)
    {
        if (e.getType() == juce::Expression::functionType)
        {
            const auto name = e.getSymbolOrFunction();
            if (e.getNumInputs() >= 1 && name.startsWith ("set_"))
                variableSlot (name.substring (4));
        }
        for (int i = 0; i < e.getNumInputs(); ++i)
            collectVariables (e.getInput (i));
    }

    // Emits the operands of e, then e itself. recursion counts enclosing function calls only:
    // operators pass it on unchanged, and emitFunction adds one for its arguments.
    void emit (const juce::Expression& e, int recursion)
    {
        using Op = BandModelProgram::Op;
        BandModelProgram::Instruction i;
        const auto type = e.getType();
        const auto name = type == juce::Expression::constantType ? juce::String() : e.getSymbolOrFunction();

        // A dotted name: JUCE's operator, or the function BandModelParser stands in for it.
        // Our scope has no relative scopes: JUCE's default refuses them.
        if (name == "." && type != juce::Expression::symbolType)
        {
            stop (recursion > maxRecursionDepth ? juce::String ("Recursive symbol references")
                                                : "Unknown symbol: " + e.getInput (0).getSymbolOrFunction());
            return;
        }

        switch (type)
        {
            case juce::Expression::constantType:
                i.op = Op::constant;
                i.value = e.evaluate();
                push (i, 0, 1);
                return;

            case juce::Expression::symbolType:
                emitSymbol (name, recursion);
                return;

            case juce::Expression::functionType:
                emitFunction (e, recursion);
                return;

            case juce::Expression::operatorType:
            default:
                break;
        }

        // An operator with a single input is a negation; the binary ones have two.
        if (e.getNumInputs() == 1)
        {
            emit (e.getInput (0), recursion);
            i.op = Op::negate;
            push (i, 1, 1);
            return;
        }

        // The order decides which operand lies on top of the stack: with the right one first, a -
        // b becomes b, a, subtract, and the left operand is on top. Whatever runs the code must
        // pop by the same constant, or subtraction and division come out reversed.
        if (BandModelProgram::rightOperandFirst)
        {
            emit (e.getInput (1), recursion);
            emit (e.getInput (0), recursion);
        }
        else
        {
            emit (e.getInput (0), recursion);
            emit (e.getInput (1), recursion);
        }

        i.op = name == "+" ? Op::add : name == "-" ? Op::subtract : name == "*" ? Op::multiply : Op::divide;
        push (i, 2, 1);
    }

    void emitSymbol (const juce::String& symbol, int recursion)
    {
        if (recursion > maxRecursionDepth)
        {
            stop ("Recursive symbol references");
            return;
        }

        const auto resolved = BandModelProgram::resolveSymbol (symbol);
        BandModelProgram::Instruction i;
        i.op = BandModelProgram::Op::symbol;
        i.kind = (uint8_t) resolved.kind;
        i.band = resolved.band;
        // The error is recorded even if the symbol has a variable slot, because only the
        // evaluation can tell whether that variable has been set by then.
        if (resolved.error.isNotEmpty())
            i.error = errorIndex (resolved.error);
        // A plain look-up that adds no slot: a symbol no set_NAME defines gets -1. It also finds
        // variables whose set_ call comes later in the tree, since collectVariables has already
        // run.
        const auto slot = variableSlots.find (symbol);
        i.index = slot != variableSlots.end() ? slot->second : -1;
        push (i, 0, 1);
    }

    void emitFunction (const juce::Expression& e, int recursion)
    {
        if (recursion > maxRecursionDepth)
        {
            stop ("Recursive symbol references");
            return;
        }

        const int count = e.getNumInputs();
        // Arguments go from first to last, whatever rightOperandFirst says, so the first lies
        // deepest and the values sit in call order on the stack.
        for (int a = 0; a < count; ++a)
            emit (e.getInput (a), recursion + 1);

        const auto resolved = BandModelProgram::resolveFunction (e.getSymbolOrFunction(), count);
        BandModelProgram::Instruction i;
        i.op = resolved.op;
        i.count = count;
        // The index means a variable slot for setVariable and a table row for a pure function; it
        // stays -1 for the others.
        i.index = resolved.op == BandModelProgram::Op::setVariable ? variableSlot (resolved.variable) : resolved.index;
        i.kind = (uint8_t) resolved.filter;
        if (resolved.error.isNotEmpty())
            i.error = errorIndex (resolved.error);
        if (resolved.op == BandModelProgram::Op::addFilter)
            ++program.numConstructors;
        // A call without arguments, such as unity(), pops nothing and so raises the depth by one.
        push (i, count, 1);
    }
};

//==============================================================================
/* The weights of the cost estimate, in ns, measured by BM_BandModelEvaluation and rounded
   up: an operation on the value stack; a filter constructor's design and its checks; a
   filter() call, which measures the filter at every sixth of an octave up to half of a rate
   of 384 kHz; the first filter() into a band whose own frequency lies beyond its built-in
   range, which designs what the built-in models reach from there; an error's text, copied
   where it is raised. */
constexpr int64_t perInstruction = 4;
constexpr int64_t perArgument = 1;
constexpr int64_t perConstructor = 150;
constexpr int64_t perInstall = 1200;
constexpr int64_t perWidenedBand = 1500;
constexpr int64_t errorBytesPerNanosecond = 8;

// Adds up every instruction as if it ran and raised its error, which makes the sum an upper
// estimate by these weights. For sin (gain) the symbol costs 4 and the call 4 + 1 + 25, so 34 in
// all.
int64_t estimateCost (const BandModelProgram& program)
{
    using Op = BandModelProgram::Op;
    int64_t cost = 0;
    bool installs = false;

    for (const auto& in : program.code)
    {
        cost += perInstruction + perArgument * in.count;
        if (in.error >= 0)
            cost += (int64_t) program.errors[(size_t) in.error].size() / errorBytesPerNanosecond;

        if (in.op == Op::pure)
            cost += pureFunctions[in.index].cost;
        else if (in.op == Op::addFilter)
            cost += perConstructor;
        else if (in.op == Op::installFilter)
            cost += perInstall, installs = true;
    }

    constexpr int64_t bands = 3;
    // The widening is charged once for each of the three bands, 4500 in all, however many filter()
    // calls there are: the band is an argument whose value isn't known here.
    return cost + (installs ? bands * perWidenedBand : 0);
}
} // namespace

// The order matters: variables are collected before emit so that symbols find their slots, and the
// cost comes last because it reads the finished code and error texts.
BandModelProgram BandModelProgram::compile (const juce::Expression& tree)
{
    Compiler compiler;
    compiler.collectVariables (tree);
    compiler.emit (tree, 0);
    compiler.program.numVariables = (int) compiler.variableSlots.size();
    compiler.program.cost = estimateCost (compiler.program);
    // A member of a local object isn't moved implicitly on return; without std::move the vectors
    // would be copied.
    return std::move (compiler.program);
}

BandModelProgram::SymbolResolution BandModelProgram::resolveSymbol (const juce::String& symbol)
{
    if (symbol == "band")
        return { SymbolKind::band, -1, {} };
    if (symbol == "Nyquist")
        return { SymbolKind::nyquist, -1, {} };
    if (symbol == "PI")
        return { SymbolKind::pi, -1, {} };

    // Splits a name such as "freq_1" into "freq" and band 1. Without an underscore the band is -1,
    // the current one.
    const int underscore = symbol.indexOfChar ('_');
    if (underscore < 0)
        return bandSymbol (symbol, -1, symbol);

    if (symbol.indexOfChar (underscore + 1, '_') >= 0)
        return { SymbolKind::error, -1, "Invalid symbol format: " + symbol };

    // Bands run from 0 to 2, so "gain_3" ends in "Invalid band 3". The message shows the number as
    // read, not the text.
    const int band = readBandNumber (symbol.substring (underscore + 1));
    if (band < 0 || band >= 3)
        return { SymbolKind::error, -1, "Invalid band " + juce::String (band) };
    return bandSymbol (symbol.substring (0, underscore), band, symbol);
}

// Tries the pure functions, then set_NAME, the filter constructors and filter. A known name with
// too few arguments matches none of them and ends as an unknown function, as peak with two
// arguments does; extra arguments are accepted.
BandModelProgram::FunctionResolution BandModelProgram::resolveFunction (const juce::String& name, int count)
{
    FunctionResolution r;
    for (int index = 0; index < numPureFunctions; ++index)
        if (count >= pureFunctions[index].minArgs && name == pureFunctions[index].name)
        {
            r.op = Op::pure;
            r.index = index;
            return r;
        }

    if (count >= 1 && name.startsWith ("set_"))
    {
        r.op = Op::setVariable;
        r.variable = name.substring (4);
        r.error = "Variable " + r.variable + " redefinition (side effects!)";
        return r;
    }

    static const struct
    {
        const char* name;
        int minArgs;
        FilterKind kind;
    } constructors[] = {
        { "lowshelf", 3, FilterKind::lowshelf },  { "highshelf", 3, FilterKind::highshelf },
        { "peak", 3, FilterKind::peak },          { "biquad", 7, FilterKind::biquad },
        { "parallel", 10, FilterKind::parallel }, { "unity", 0, FilterKind::unity },
    };
    for (const auto& c : constructors)
        if (count >= c.minArgs && name == c.name)
        {
            r.op = Op::addFilter;
            r.filter = c.kind;
            r.error = name + ": Invalid or unstable filter, unity used";
            return r;
        }

    if (count >= 2 && name == "filter")
    {
        r.op = Op::installFilter;
        return r;
    }

    // r.op still has its default here, unknownFunction.
    r.error = "Unknown function: \"" + name + "\"";
    return r;
}

// Checks neither index nor count: the index must come from resolveFunction, and args must hold at
// least the number of values it was resolved with.
double BandModelProgram::callPure (int index, const double* args, int count) noexcept
{
    return pureFunctions[index].body (args, count);
}

juce::String BandModelProgram::formatErrorValue (double value)
{
    // Values outside the int range are shown as they are rather than wrapped.
    const double truncated = std::trunc (value);
    // The range is tested before the cast, since converting a double that doesn't fit an int is
    // undefined. 2.7 is written as 2; NaN fails both comparisons and goes to the double form
    // below.
    if (truncated >= (double) std::numeric_limits<int>::min() && truncated <= (double) std::numeric_limits<int>::max())
        return juce::String ((int) truncated);
    return juce::String (value);
}
} // namespace kestrune
