#include "engine/EQBandExpression.h"

#include "engine/BandModelParser.h"
#include "engine/S_Sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kestrune
{
namespace
{
constexpr double pi = 3.141592653589793;

double truth (bool b) noexcept
{
    return b ? 1.0 : 0.0;
}

using Op = BandModelProgram::Op;
using SymbolKind = BandModelProgram::SymbolKind;
using FilterKind = BandModelProgram::FilterKind;

//==============================================================================
// Limits checked before the parser sees a text.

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
   from an expression it is the user's mistake and is reported. A larger gain
   is held within the band gain controls' range and a shelf no wider than one
   that keeps to its gain: what a built-in band can do (BandLimits). */
bool designConstructorFilter (FilterKind kind, const double* args, double rate, SectionDesign& design) noexcept
{
    if (kind == FilterKind::unity)
    {
        design = SectionDesign();
        return true;
    }

    if (kind == FilterKind::biquad)
    {
        const AnalogPrototype normalised{ args[0], args[1], args[2], args[3], args[4], args[5] };
        design = designNormalisedSection (normalised, args[6], rate);
        return true;
    }

    if (kind == FilterKind::parallel)
    {
        const FirstOrderPrototype a{ args[0], args[1], args[2], args[3], args[8] };
        const FirstOrderPrototype b{ args[4], args[5], args[6], args[7], args[9] };
        design = designParallelSections (a, b, rate);
        return true;
    }

    const double freq = args[2];
    double gain = args[0], q = args[1];
    if (!(gain > 0.0) || std::isnan (q) || std::isnan (freq))
        return false;

    gain = std::clamp (gain, BandLimits::lowestGain, BandLimits::highestGain);
    if (kind != FilterKind::peak)
        q = std::min (q, BandLimits::widestShelfQ);

    const double f = freq / rate;
    if (kind == FilterKind::peak)
        design = designPeak (gain, q, f, rate);
    else if (kind == FilterKind::lowshelf)
        design = designLowShelf (gain, q, f, rate);
    else
        design = designHighShelf (gain, q, f, rate);
    return true;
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
std::shared_ptr<const CompiledBandModel> CompiledBandModel::compile (const juce::String& text)
{
    TextCheck check = checkText<maxTreeDepth> (text, maxTextLength);
    auto model = std::make_shared<CompiledBandModel>();
    model->text = text;

    if (check.error.isEmpty())
    {
        const juce::Expression tree = BandModelParser::parse (text, check.error);

        // JUCE stops at a top-level comma and ignores the rest.
        if (check.error.isEmpty() && check.topLevelComma >= 0)
            check.error = "Syntax error: \"" + text.substring (check.topLevelComma) + "\"";
        if (check.error.isEmpty())
        {
            model->program = BandModelProgram::compile (tree);
            if (model->program.cost <= BandModelProgram::costBudget)
                return model;

            // A band is designed on the audio thread too: a model that would take too long
            // there is refused here, and the user is told as for any text we refuse.
            check.error = "Expression too long";
        }
    }

    model->program = BandModelProgram::compile (juce::Expression());
    model->error = ("parse error: " + check.error).toStdString();
    return model;
}

namespace
{
/* The model a scope starts with, shared by all and kept for the whole run, so
   that the first model a core installs never frees it on the audio thread. */
std::shared_ptr<const CompiledBandModel> constantZero()
{
    static const std::shared_ptr<const CompiledBandModel> zero = CompiledBandModel::compile ({});
    return zero;
}
} // namespace

template <typename T>
EQBandExpression<T>::EQBandExpression() : expression (constantZero())
{
    reserveStorage (*expression);
}

template <typename T>
EQBandExpression<T>::~EQBandExpression() = default;

template <typename T>
EQBandExpression<T>::EQBandExpression (const EQBandExpression& other)
    : expression (other.expression), currentBand (other.currentBand), scopeRate (other.scopeRate)
{
    std::copy (std::begin (other.bandValues), std::end (other.bandValues), std::begin (bandValues));
    reserveStorage (*expression);
}

template <typename T>
EQBandExpression<T>& EQBandExpression<T>::operator= (const EQBandExpression& other)
{
    // The audio thread hands cores over by this: no storage is reserved here.
    if (this != &other)
    {
        expression = other.expression;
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
    expression = std::static_pointer_cast<const CompiledBandModel> (holder);
    holder = std::move (mine);
}

namespace
{
// Room for filter()'s texts too, whose values getErrorText appends.
size_t errorRoomFor (const CompiledBandModel& model)
{
    return std::max ({ model.program.longestError, model.error.size(), (size_t) 64 });
}
} // namespace

template <typename T>
void EQBandExpression<T>::reserveStorage (const CompiledBandModel& model)
{
    // Growing only: a model's needs never shrink what an earlier one reserved.
    const BandModelProgram& program = model.program;
    if (valueStack.size() < (size_t) program.stackSize)
        valueStack.resize ((size_t) program.stackSize);
    if (variableValues.size() < (size_t) program.numVariables)
    {
        variableValues.resize ((size_t) program.numVariables);
        variableIsSet.resize ((size_t) program.numVariables);
    }
    filterRecords.reserve ((size_t) program.numConstructors);
    if (errorChars.size() < errorRoomFor (model))
        errorChars.resize (errorRoomFor (model));
    publishReserved();
}

template <typename T>
void EQBandExpression<T>::publishReserved() noexcept
{
    reservedStack.store (valueStack.size(), std::memory_order_release);
    reservedVariables.store (variableValues.size(), std::memory_order_release);
    reservedRecords.store (filterRecords.capacity(), std::memory_order_release);
    reservedError.store (errorChars.size(), std::memory_order_release);
}

template <typename T>
bool EQBandExpression<T>::holdsRoomFor (const CompiledBandModel& model) const noexcept
{
    // Storage only grows, so a published size is never more than what is there.
    const BandModelProgram& program = model.program;
    return reservedStack.load (std::memory_order_acquire) >= (size_t) program.stackSize &&
           reservedVariables.load (std::memory_order_acquire) >= (size_t) program.numVariables &&
           reservedRecords.load (std::memory_order_acquire) >= (size_t) program.numConstructors &&
           reservedError.load (std::memory_order_acquire) >= errorRoomFor (model);
}

template <typename T>
void EQBandExpression<T>::reserveFor (const CompiledBandModel& model)
{
    // Allocated outside scopeLock and swapped in under it, so that an evaluation on the audio
    // thread never waits for an allocation; what was replaced is freed after the lock.
    if (holdsRoomFor (model))
        return;

    const BandModelProgram& program = model.program;
    size_t stackSize = 0, numVariables = 0, numRecords = 0, errorSize = 0;
    {
        const kestrune::RankedScopedLock lock (scopeLock);
        stackSize = std::max (valueStack.size(), (size_t) program.stackSize);
        numVariables = std::max (variableValues.size(), (size_t) program.numVariables);
        numRecords = std::max (filterRecords.capacity(), (size_t) program.numConstructors);
        errorSize = std::max (errorChars.size(), errorRoomFor (model));
        if (stackSize == valueStack.size() && numVariables == variableValues.size() &&
            numRecords == filterRecords.capacity() && errorSize == errorChars.size())
            return;
    }

    std::vector<double> stack (stackSize), values (numVariables);
    std::vector<uint8_t> isSet (numVariables);
    std::vector<ExpressionFilter<T>> records;
    records.reserve (numRecords);
    std::vector<char> chars (errorSize);

    const kestrune::RankedScopedLock lock (scopeLock);
    if (stack.size() > valueStack.size())
        valueStack.swap (stack);
    if (values.size() > variableValues.size())
    {
        variableValues.swap (values);
        variableIsSet.swap (isSet);
    }
    if (records.capacity() > filterRecords.capacity() && records.capacity() >= filterRecords.size())
    {
        records.assign (filterRecords.begin(), filterRecords.end()); // within the capacity
        filterRecords.swap (records);
    }
    if (chars.size() > errorChars.size())
    {
        std::copy (errorChars.begin(), errorChars.begin() + (std::ptrdiff_t) errorLength, chars.begin());
        errorChars.swap (chars);
    }
    publishReserved();
}

template <typename T>
bool EQBandExpression<T>::setExpression (const juce::String& text)
{
    ModelPtr model = CompiledBandModel::compile (text);
    reserveFor (*model);
    return installModel (model); // the replaced model goes here, off the audio thread
}

template <typename T>
bool EQBandExpression<T>::installModel (ModelPtr& model) noexcept
{
    const kestrune::RankedScopedLock lock (scopeLock);
    expression.swap (model);

    // On success the error text is left alone.
    if (expression->error.empty())
        return true;
    setError (expression->error);
    return false;
}

template <typename T>
void EQBandExpression<T>::setBandValues (int band, int shape, double f, double g, double rate) noexcept
{
    currentBand = band;
    scopeRate = rate;
    bandValues[band] = { shape, f, g };
}

template <typename T>
double EQBandExpression<T>::evaluateBand (BiquadCascade<T>& filters, AnalogPrototype* prototypes,
                                          const BandReach* reach)
{
    const kestrune::RankedScopedLock lock (scopeLock);
    reserveStorage (*expression); // allocates only for a model that came by copy and needs more

    bandFilters = &filters;
    bandPrototypes = prototypes;
    bandReach = reach;
    filterRecords.clear();
    clearError();

    const double result = runProgram (expression->program);

    bandFilters = nullptr;
    bandPrototypes = nullptr;
    bandReach = nullptr;
    return result;
}

template <typename T>
double EQBandExpression<T>::runProgram (const BandModelProgram& program) noexcept
{
    double* stack = valueStack.data();
    std::fill (variableIsSet.begin(), variableIsSet.end(), uint8_t (0));
    int top = 0; // values on the stack

    for (const auto& in : program.code)
    {
        switch (in.op)
        {
            case Op::constant:
                stack[top++] = in.value;
                break;

            case Op::symbol:
                if (in.index >= 0 && variableIsSet[(size_t) in.index] != 0)
                {
                    stack[top++] = variableValues[(size_t) in.index];
                }
                else if (in.error >= 0)
                {
                    setError (program.errors[(size_t) in.error]);
                    stack[top++] = 0.0;
                }
                else
                {
                    stack[top++] = symbolValue ((SymbolKind) in.kind, in.band);
                }
                break;

            case Op::negate:
                stack[top - 1] = -stack[top - 1];
                break;

            case Op::add:
            case Op::subtract:
            case Op::multiply:
            case Op::divide:
            {
                const double first = stack[top - 2], second = stack[top - 1];
                const double left = BandModelProgram::rightOperandFirst ? second : first;
                const double right = BandModelProgram::rightOperandFirst ? first : second;
                --top;
                stack[top - 1] = in.op == Op::add        ? left + right
                                 : in.op == Op::subtract ? left - right
                                 : in.op == Op::multiply ? left * right
                                                         : left / right;
                break;
            }

            case Op::pure:
            case Op::setVariable:
            case Op::addFilter:
            case Op::installFilter:
            case Op::unknownFunction:
            {
                const double* args = in.count > 0 ? stack + top - in.count : nullptr;
                double value = -1.0;

                if (in.op == Op::pure)
                {
                    value = BandModelProgram::callPure (in.index, args, in.count);
                }
                else if (in.op == Op::setVariable)
                {
                    value = args[0];
                    if (variableIsSet[(size_t) in.index] != 0)
                        setError (program.errors[(size_t) in.error]);
                    variableValues[(size_t) in.index] = value;
                    variableIsSet[(size_t) in.index] = 1;
                }
                else if (in.op == Op::addFilter)
                {
                    if (!addFilter ((FilterKind) in.kind, args, value))
                        setError (program.errors[(size_t) in.error]);
                }
                else if (in.op == Op::installFilter)
                {
                    value = installFilter (args[0], args[1]);
                }
                else
                {
                    setError (program.errors[(size_t) in.error]);
                }

                top -= in.count;
                stack[top++] = value;
                break;
            }

            case Op::stop:
                setError (program.errors[(size_t) in.error]);
                return 0.0;
        }
    }
    return top > 0 ? stack[top - 1] : 0.0;
}

//==============================================================================
template <typename T>
void EQBandExpression<T>::setError (const char* utf8, size_t length)
{
    if (errorChars.size() < length)
    {
        errorChars.resize (length); // only for texts no compiled program prepared
        publishReserved();
    }
    std::copy (utf8, utf8 + length, errorChars.begin());
    errorLength = length;
    errorHasValue = false;
}

template <typename T>
void EQBandExpression<T>::setErrorWithValue (const char* prefix, double value) noexcept
{
    // Prefixes are short literals that every scope's storage holds.
    size_t length = 0;
    while (prefix[length] != 0 && length < errorChars.size())
    {
        errorChars[length] = prefix[length];
        ++length;
    }
    errorLength = length;
    errorHasValue = true;
    errorValue = value;
}

template <typename T>
void EQBandExpression<T>::clearError() noexcept
{
    errorLength = 0;
    errorHasValue = false;
}

template <typename T>
juce::String EQBandExpression<T>::getErrorText() const
{
    const kestrune::RankedScopedLock lock (scopeLock);
    juce::String text = juce::String::fromUTF8 (errorChars.data(), (int) errorLength);
    if (errorHasValue)
        text += BandModelProgram::formatErrorValue (errorValue);
    return text;
}

template <typename T>
juce::String EQBandExpression<T>::takeErrorText()
{
    const kestrune::RankedScopedLock lock (scopeLock);
    juce::String taken = getErrorText();
    clearError();
    return taken;
}

//==============================================================================
template <typename T>
double EQBandExpression<T>::symbolValue (SymbolKind kind, int band) const noexcept
{
    if (kind == SymbolKind::band)
        return (double) currentBand;
    if (kind == SymbolKind::nyquist)
        return scopeRate * 0.5;
    if (kind == SymbolKind::pi)
        return pi;

    if (band < 0)
        band = currentBand;
    const BandValues& v = bandValues[band];
    const bool shelf = v.shape == 0;

    switch (kind)
    {
        case SymbolKind::type:
            return v.shape;
        case SymbolKind::freq:
            return v.freq * scopeRate;
        case SymbolKind::gain:
            return v.gain;
        case SymbolKind::typeBell:
            return truth (band == 1 || v.shape == 1);
        case SymbolKind::typeBellNarrow:
            return truth (band == 1 && v.shape == 1);
        case SymbolKind::typeLowShelf:
            return truth (band == 0 && shelf);
        case SymbolKind::typeHighShelf:
            return truth (band == 2 && shelf);
        default:
            return 0.0;
    }
}

template <typename T>
bool EQBandExpression<T>::addFilter (FilterKind kind, const double* args, double& handle) noexcept
{
    SectionDesign design;
    const bool ok = designConstructorFilter (kind, args, scopeRate, design) && isSafeToInstall (design);
    if (!ok)
        design = SectionDesign(); // the pass-through

    // The program reserved a record for every constructor it calls.
    filterRecords.emplace_back (design);
    handle = (double) (firstHandle - 1) + (double) filterRecords.size();
    return ok;
}

template <typename T>
double EQBandExpression<T>::installFilter (double bandArgument, double handleArgument) noexcept
{
    int64_t band = 0;
    if (!toCheckedInteger (bandArgument, 0, numBands - 1, band))
    {
        setErrorWithValue (BandModelProgram::invalidBandError, bandArgument);
        return -1.0;
    }

    int64_t handle = 0;
    const auto lastHandle = (int64_t) firstHandle + (int64_t) filterRecords.size() - 1;
    if (toCheckedInteger (handleArgument, 0, 0, handle))
        return 0.0;

    if (!toCheckedInteger (handleArgument, firstHandle, lastHandle, handle))
    {
        setErrorWithValue (BandModelProgram::invalidHandleError, handleArgument);
        return -1.0;
    }

    // Bands are bound only inside evaluateBand.
    if (bandFilters == nullptr || bandPrototypes == nullptr)
        return -1.0;

    // A filter beyond what the band reaches in any built-in model leaves the band flat.
    const ExpressionFilter<T>& record = filterRecords[(size_t) (handle - firstHandle)];
    const BiquadCoefficients coefficients = record.digital.getCoefficients();
    const double bandFreq = bandValues[band].freq * scopeRate;
    const bool withinReach =
        bandReach != nullptr && bandReach->getRate() == scopeRate
            ? bandReach->allows (coefficients, record.analog, (int) band, bandFreq, widenedReach[band])
            : staysWithinBandReach (coefficients, record.analog, (int) band, bandFreq, scopeRate);
    if (!withinReach)
    {
        (*bandFilters)[(int) band].setCoefficients ({});
        bandPrototypes[band] = {};
        setErrorWithValue (BandModelProgram::beyondBandError, bandArgument);
        return -1.0;
    }

    (*bandFilters)[(int) band].setCoefficients (coefficients);
    bandPrototypes[band] = record.analog;
    return bandArgument;
}

template class EQBandExpression<double>;
template class EQBandExpression<S_Sample>;
} // namespace kestrune
