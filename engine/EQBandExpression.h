#pragma once

#include <atomic>

#include "engine/AnalogPrototype.h"
#include "engine/BandModelProgram.h"
#include "engine/BandReach.h"
#include "engine/BiquadCascade.h"
#include "engine/ExpressionFilter.h"
#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrune
{
/** A band-model text parsed and compiled, shared by every scope that runs it
    and never changed. A text that did not parse compiles to the constant 0
    and keeps its error ("parse error: " and the reason). */
struct CompiledBandModel
{
    /** Texts beyond these limits are refused before the recursive parser
        sees them: the depth counts brackets and operators, an upper bound of
        the parse tree's depth, and keeps the parser's and the compiler's
        stacks small on any thread. A program whose evaluation would cost
        more than BandModelProgram::costBudget is refused too, with the
        same text as a text too long. */
    static constexpr int maxTextLength = 65536;
    static constexpr int maxTreeDepth = 256;

    juce::String text;
    BandModelProgram program;
    std::string error; // UTF-8, empty when the text parsed

    /** Parses and compiles text. Allocates: not on the audio thread. */
    static std::shared_ptr<const CompiledBandModel> compile (const juce::String& text);
};

/** The scope in which a custom band model runs: it answers the model's
    symbols (band values, variables) and functions (logic, maths, filter
    constructors and filter(band, handle)). Evaluating the model for a band
    exists only for its side effects: the filters it installs into the owning
    core's bands.

    Errors never interrupt an evaluation: a failed lookup yields 0, an unknown
    function -1, and only the last error text is kept.

    The text is parsed (BandModelParser: JUCE's grammar and messages, letters
    and blanks the same in every locale) and compiled into a BandModelProgram
    where it is set; evaluateBand runs that program, which gives JUCE's
    results and error texts without JUCE's allocations (the tests hold it to
    JUCE's evaluator: tests/support/JuceBandModelEvaluator.h). It runs in
    storage the scope reserves when it sets a model (value stack, variables,
    filter records, error text), so it allocates nothing on a scope whose
    model it set itself; a scope whose model came by copy grows that storage
    once if the model needs more.

    Locks: scopeLock guards every evaluation, the error text and the
    evaluation storage. When the Live engine's pending lock or the product's
    controller lock (reserving for models where their keys change) is also
    held, it is taken first; no other lock is taken while scopeLock is held.
    reserveFor allocates outside it and holds it only to swap storage in
    (the plug-in's lock order: framework/THREADING.md).

    Sharing: copies (the Live engine's cores) share one compiled model, held
    through std::shared_ptr because cores are copied and released on
    different threads; a compiled model never changes after compiling.
*/
template <typename T>
class EQBandExpression
{
public:
    static constexpr int numBands = 3;
    static constexpr int firstHandle = 1000;

    static constexpr int maxTextLength = CompiledBandModel::maxTextLength;
    static constexpr int maxTreeDepth = CompiledBandModel::maxTreeDepth;
    using ModelPtr = std::shared_ptr<const CompiledBandModel>;

    struct BandValues
    {
        int32_t shape = 0; // BandShape; for the mid band 1 is the narrow bell
        double freq = 0.0; // fraction of scopeRate
        double gain = 1.0; // linear
    };

    EQBandExpression();
    ~EQBandExpression();

    /** Takes the configuration (parsed model, current band, rate, band
        values); the copy starts with no records, variables or error. */
    EQBandExpression (const EQBandExpression& other);

    /** Takes the configuration and keeps this scope's lock, records,
        variables and error text. */
    EQBandExpression& operator= (const EQBandExpression& other);

    /** Parses text as the model. On failure the model becomes the constant 0,
        the error text "parse error: " and the parser's message, and the result
        is false; on success the error text is left alone. Text after a
        top-level comma, which JUCE's parser would ignore, is a failure. */
    bool setExpression (const juce::String& text);

    /** Grows this scope's storage to what model needs, so that installing
        and evaluating it allocate nothing. Allocates: not on the audio
        thread. */
    void reserveFor (const CompiledBandModel& model);

    /** setExpression for a model compiled elsewhere: installs model (a model
        that did not parse installs the constant 0 and its error) and hands
        the replaced one back in model, for release where releasing may free.
        Allocates nothing once reserveFor has seen the model. Audio thread. */
    bool installModel (ModelPtr& model) noexcept;

    /** Records the values band was designed with (whatever the model). */
    void setBandValues (int band, int shape, double f, double g, double rate) noexcept;

    /** Evaluates the model for the current band under scopeLock; filter()
        writes into filters and prototypes (one per band). reach, prepared
        for the scope's rate, measures what filter() installs; without it
        each call measures the built-in models anew (staysWithinBandReach).
        Returns the model's value, which the core does not use. */
    double evaluateBand (BiquadCascade<T>& filters, AnalogPrototype* prototypes, const BandReach* reach = nullptr);

    /** Exchanges this scope's compiled model with the one holder keeps
        (empty: none). Lets the audio thread pass a model's last reference to
        a thread that may release it. Audio thread. */
    void swapModel (std::shared_ptr<const void>& holder) noexcept;

    juce::String getErrorText() const;

    /** The error text, cleared when there was one; for the editor's display. */
    juce::String takeErrorText();

    /** The filters made by the last evaluation; record i has handle 1000 + i. */
    const std::vector<ExpressionFilter<T>>& getFilterRecords() const noexcept { return filterRecords; }

    int getCurrentBand() const noexcept { return currentBand; }
    double getScopeRate() const noexcept { return scopeRate; }
    const BandValues& getBandValues (int band) const noexcept { return bandValues[band]; }

    kestrune::RankedCriticalSection scopeLock{ 6, "scopeLock" }; // recursive, priority-inheriting

private:
    friend struct EqProbe;

    ModelPtr expression;
    int32_t currentBand = 0;
    double scopeRate = 44100.0;
    BandValues bandValues[numBands];

    // Bound for one evaluation.
    BiquadCascade<T>* bandFilters = nullptr;
    AnalogPrototype* bandPrototypes = nullptr;
    const BandReach* bandReach = nullptr;
    std::vector<ExpressionFilter<T>> filterRecords;
    // What the built-in models reach from a band's own frequency outside its built-in range.
    BandReach::Widened widenedReach[numBands];

    // The compiled evaluation's storage, reserved by reserveStorage.
    std::vector<double> valueStack;
    // What the storage holds, published under scopeLock, so that reserveFor sees without
    // taking the lock that a model needs nothing more: the audio thread evaluates under it.
    std::atomic<size_t> reservedStack{ 0 }, reservedVariables{ 0 }, reservedRecords{ 0 }, reservedError{ 0 };
    std::vector<double> variableValues;
    std::vector<uint8_t> variableIsSet;

    /** The last error: UTF-8 text, and when filter() raised it, the value
        that getErrorText appends, so that no String is built while
        evaluating. */
    std::vector<char> errorChars;
    size_t errorLength = 0;
    bool errorHasValue = false;
    double errorValue = 0.0;

    void reserveStorage (const CompiledBandModel& model);
    void publishReserved() noexcept;
    bool holdsRoomFor (const CompiledBandModel& model) const noexcept;
    void setError (const char* utf8, size_t length);
    void setError (const std::string& text) { setError (text.data(), text.size()); }
    void setErrorWithValue (const char* prefix, double value) noexcept;
    void clearError() noexcept;
    double runProgram (const BandModelProgram& program) noexcept;

    double symbolValue (BandModelProgram::SymbolKind kind, int band) const noexcept;
    /** Designs a constructor's filter into the next record (unity when it
        cannot) and gives its handle; false when the design was refused. */
    bool addFilter (BandModelProgram::FilterKind kind, const double* args, double& handle) noexcept;
    double installFilter (double bandArgument, double handleArgument) noexcept;
};
} // namespace kestrune
