#pragma once

#include "engine/EQBandExpression.h"
#include "support/EqProbe.h"

#include <map>

namespace kestrune::test
{
/**
    The reference a band model's compiled program is held to: the model of a scope evaluated
    by JUCE's own evaluator, each look-up answered as the compiled program answers it (band
    values, variables, filter constructors, filter(band, handle)), into the scope's own filter
    records, error text and bands:

        JuceBandModelEvaluator<double> (scope).evaluateBand (filters, prototypes);

    Parses the text again and allocates at every look-up.
*/
template <typename T>
class JuceBandModelEvaluator : private juce::Expression::Scope
{
public:
    explicit JuceBandModelEvaluator (EQBandExpression<T>& s) : scope (s) {}

    /** EQBandExpression::evaluateBand through juce::Expression: the model's value. */
    double evaluateBand (BiquadCascade<T>& filters, AnalogPrototype* prototypes)
    {
        const RankedScopedLock lock (scope.scopeLock);
        // A text that did not parse runs as the constant 0, and may be too deep for the parser.
        const CompiledBandModel& model = *EqProbe::expression (scope);
        juce::String ignored;
        const juce::Expression tree (model.error.empty() ? model.text : juce::String(), ignored);

        EqProbe::bandFilters (scope) = &filters;
        EqProbe::bandPrototypes (scope) = prototypes;
        EqProbe::filterRecords (scope).clear();
        variables.clear();
        EqProbe::clearError (scope);

        juce::String evaluationError;
        const double result = tree.evaluate (*this, evaluationError);
        if (evaluationError.isNotEmpty())
            setError (evaluationError);

        EqProbe::bandFilters (scope) = nullptr;
        EqProbe::bandPrototypes (scope) = nullptr;
        return result;
    }

private:
    using Op = BandModelProgram::Op;

    juce::Expression getSymbolValue (const juce::String& symbol) const override
    {
        const auto variable = variables.find (symbol);
        if (variable != variables.end())
            return juce::Expression (variable->second);

        const auto resolved = BandModelProgram::resolveSymbol (symbol);
        if (resolved.error.isNotEmpty())
        {
            setError (resolved.error);
            return juce::Expression (0.0);
        }
        return juce::Expression (EqProbe::symbolValue (scope, resolved.kind, resolved.band));
    }

    double evaluateFunction (const juce::String& name, const double* args, int count) const override
    {
        const auto resolved = BandModelProgram::resolveFunction (name, count);
        switch (resolved.op)
        {
            case Op::pure:
                return BandModelProgram::callPure (resolved.index, args, count);

            case Op::setVariable:
            {
                const auto [position, added] = variables.insert ({ resolved.variable, args[0] });
                if (!added)
                {
                    setError (resolved.error);
                    position->second = args[0];
                }
                return args[0];
            }

            case Op::addFilter:
            {
                double handle = 0.0;
                if (!EqProbe::addFilter (scope, resolved.filter, args, handle))
                    setError (resolved.error);
                return handle;
            }

            case Op::installFilter:
                return EqProbe::installFilter (scope, args[0], args[1]);

            default:
                setError (resolved.error);
                return -1.0;
        }
    }

    void setError (const juce::String& text) const { EqProbe::setError (scope, text.toStdString()); }

    EQBandExpression<T>& scope;
    // JUCE's look-ups are const; set_NAME defines a variable through them.
    mutable std::map<juce::String, double> variables;
};
} // namespace kestrune::test
