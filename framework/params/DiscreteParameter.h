#pragma once

#include "framework/params/Parameter.h"

namespace kestrune
{
/** An integer choice, with names when choices are given; one step per integer of the range. */
class DiscreteParameter : public Parameter
{
public:
    DiscreteParameter (const juce::String& idText, const juce::String& name, const juce::String& unit, int min, int max,
                       int defaultValue, const juce::String& choices, juce::uint32 flags);

    int getNumSteps() const override;
    double getProcessValue() const noexcept override { return getValue(); }
    juce::String valueToText (double x) const override;
    juce::String earlierStoredText (double x) const override { return valueToText (x); }
    /** A number as it stands (no comma as decimal point), or a choice name ignoring case. */
    bool textToValue (const juce::String& text, double& out) const override;
};
} // namespace kestrune
