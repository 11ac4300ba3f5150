#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune
{
/** A band model's parsed expression flattened into postfix instructions over
    a value stack, so that the audio thread can evaluate it without JUCE's
    evaluator, which allocates a term for every operation and a String for
    every lookup.

    Everything JUCE would decide by name during an evaluation is decided here
    once: symbols become band-value lookups or variable slots, functions
    become an index, a filter kind or a variable slot, and every error text
    that does not depend on a value is prepared. Operands are evaluated in the
    order JUCE's evaluator takes them, and a node JUCE would refuse with an
    evaluation error becomes an instruction that ends the evaluation with that
    error, at the point where JUCE would have stopped.

    Compiling allocates; a compiled program never changes, so one program may
    be shared by any number of scopes on any threads.
*/
struct BandModelProgram
{
    enum class Op : uint8_t
    {
        constant, // pushes value
        symbol,   // pushes a variable if set, else the band value (or 0 and an error)
        negate,
        add,
        subtract,
        multiply,
        divide,
        pure,            // count arguments -> one value, no side effects
        setVariable,     // count arguments, defines the slot from the first
        addFilter,       // count arguments -> a handle
        installFilter,   // count arguments, filter(band, handle)
        unknownFunction, // count arguments -> -1 and an error
        stop             // ends the evaluation with the error and the value 0
    };

    /** What a symbol reads when no variable of its name is set. */
    enum class SymbolKind : uint8_t
    {
        band,
        nyquist,
        pi,
        type,
        freq,
        gain,
        typeBell,
        typeBellNarrow,
        typeLowShelf,
        typeHighShelf,
        error // reads 0 and sets the error
    };

    enum class FilterKind : uint8_t
    {
        unity,
        biquad,
        parallel,
        peak,
        lowshelf,
        highshelf
    };

    struct Instruction
    {
        Op op = Op::constant;
        uint8_t kind = 0;   // SymbolKind or FilterKind
        int32_t band = -1;  // a symbol's band, -1 for the current one
        int32_t count = 0;  // arguments taken from the stack
        int32_t index = -1; // pure function or variable slot
        int32_t error = -1; // into errors, -1 for none
        double value = 0.0; // a constant's
    };

    /** JUCE's evaluator resolves a binary operator's operands as the
        arguments of one call, whose order C++ leaves to the compiler; the
        GCC build of JUCE takes the right one first. The program keeps that
        order, since operands may have side effects. */
    static constexpr bool rightOperandFirst = true;

    std::vector<Instruction> code;
    std::vector<std::string> errors; // UTF-8
    int numVariables = 0;
    int stackSize = 1;
    int numConstructors = 0;
    size_t longestError = 0;

    /** What one evaluation costs at most, in nanoseconds of the machine the weights were
        measured on (bench/EngineBench.cpp, BM_BandModelEvaluation) at the highest rates. Every
        instruction runs once per evaluation (all arguments are evaluated), so this is known
        here; the weights round the measurements up. */
    int64_t cost = 0;

    /** The most an evaluation may cost. A band is designed on whatever thread applies its
        change, the audio thread included, and the shortest block a host may use lasts 167 us
        (32 samples at 192 kHz, 64 at 384 kHz): a model may take an eighth of it, about a
        dozen filter() calls, 110 filter constructors or 5,000 other operations. */
    static constexpr int64_t costBudget = 20000;

    /** Flattens tree (one that BandModelParser or JUCE's parser made).
        Allocates. */
    static BandModelProgram compile (const juce::Expression& tree);

    //==============================================================================
    // The language's names, shared by the compiler and JUCE's evaluator.

    struct SymbolResolution
    {
        SymbolKind kind = SymbolKind::error;
        int band = -1; // -1: the current band
        juce::String error;
    };

    /** What symbol means when no variable of its name is set. */
    static SymbolResolution resolveSymbol (const juce::String& symbol);

    struct FunctionResolution
    {
        Op op = Op::unknownFunction;
        int index = -1; // a pure function's
        FilterKind filter = FilterKind::unity;
        juce::String variable; // set_NAME's NAME
        juce::String error;    // the text of the error the call may raise
    };

    /** What a call of name with count arguments does. */
    static FunctionResolution resolveFunction (const juce::String& name, int count);

    /** The pure function at index: it reads count arguments from args. */
    static double callPure (int index, const double* args, int count) noexcept;

    /** The error texts of filter(band, handle), which end with the offending
        value as formatErrorValue writes it. */
    static constexpr const char* invalidBandError = "filter: Invalid EQ band ";
    static constexpr const char* invalidHandleError = "filter: Invalid filter handle ";
    static constexpr const char* beyondBandError = "filter: Beyond any built-in band, unity used in band ";
    static juce::String formatErrorValue (double value);
};
} // namespace kestrune
