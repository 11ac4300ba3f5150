#pragma once

#include "engine/AnalogPrototype.h"
#include "engine/BiquadCascade.h"
#include "engine/ExpressionFilter.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

/** The scope in which a custom band model runs: a juce::Expression whose
    symbols (band values, variables) and functions (logic, maths, filter
    constructors and filter(band, handle)) this class answers. Evaluating the
    model for a band exists only for its side effects: the filters it installs
    into the owning core's bands.

    Errors never interrupt an evaluation: a failed lookup yields 0, an unknown
    function -1, and only the last error text is kept.

    Locks: scopeLock guards every evaluation and the error text; it comes
    after the Live engine's pending lock and takes nothing further (the
    plug-in's lock order: framework/THREADING.md).

    Sharing: copies (the Live engine's cores) share one parsed tree, held
    through std::shared_ptr because cores are copied and released on
    different threads. JUCE's own node counts are not atomic and evaluating
    touches them, so a scope evaluates only a tree it parsed itself: a scope
    whose tree came by copy parses the text again before its first evaluation.
*/
template <typename T>
class EQBandExpression : public juce::Expression::Scope
{
public:
    static constexpr int numBands = 3;
    static constexpr int firstHandle = 1000;

    /** Texts beyond these limits are refused before JUCE's recursive parser
        sees them: the depth counts brackets and operators, an upper bound of
        the parse tree's depth, and keeps the parser's and the evaluator's
        stacks small on any thread. */
    static constexpr int maxTextLength = 65536;
    static constexpr int maxTreeDepth = 256;

    struct BandValues
    {
        int32_t shape = 0; // BandShape; for the mid band 1 is the narrow bell
        double freq = 0.0; // fraction of scopeRate
        double gain = 1.0; // linear
    };

    EQBandExpression();
    ~EQBandExpression() override;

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

    /** Records the values band was designed with (whatever the model). */
    void setBandValues (int band, int shape, double f, double g, double rate) noexcept;

    /** Evaluates the model for the current band under scopeLock; filter()
        writes into filters and prototypes (one per band). Returns the model's
        value, which the core does not use. */
    double evaluateBand (BiquadCascade<T>& filters, AnalogPrototype* prototypes);

    /** Exchanges this scope's parsed model with the one holder keeps (empty:
        none). Lets the audio thread pass a model's last reference to a thread
        that may release it. The scope parses its text again before it next
        evaluates. Audio thread. */
    void swapModel (std::shared_ptr<const void>& holder) noexcept;

    juce::String getErrorText() const;

    /** The error text, cleared when there was one; for the editor's display. */
    juce::String takeErrorText();

    /** The filters made by the last evaluation; record i has handle 1000 + i. */
    const std::vector<ExpressionFilter<T>>& getFilterRecords() const noexcept { return filterRecords; }

    int getCurrentBand() const noexcept { return currentBand; }
    double getScopeRate() const noexcept { return scopeRate; }
    const BandValues& getBandValues (int band) const noexcept { return bandValues[band]; }

    juce::Expression getSymbolValue (const juce::String& symbol) const override;
    double evaluateFunction (const juce::String& name, const double* args, int count) const override;

    juce::CriticalSection scopeLock; // recursive, priority-inheriting

private:
    struct ParsedModel
    {
        juce::String text;
        juce::Expression tree; // never changed after parsing
    };

    static std::shared_ptr<const ParsedModel> constantZero();

    std::shared_ptr<const ParsedModel> expression;
    bool treeFromCopy = false;
    int32_t currentBand = 0;
    double scopeRate = 44100.0;
    BandValues bandValues[numBands];

    // Bound for one evaluation; the functions below change them although JUCE
    // declares them const.
    mutable BiquadCascade<T>* bandFilters = nullptr;
    mutable AnalogPrototype* bandPrototypes = nullptr;
    mutable std::vector<ExpressionFilter<T>> filterRecords;
    mutable std::map<juce::String, double> variables;
    mutable juce::String errorText;

    double bandSymbol (const juce::String& name, int band, const juce::String& symbol) const;
    double setVariable (const juce::String& name, double value) const;
    double addFilter (const juce::String& name, const double* args) const;
    double installFilter (double bandArgument, double handleArgument) const;
};
