#pragma once

#include "framework/params/Parameter.h"

namespace kestrune
{
/** An on/off switch or two-way choice: range 0..1 whatever it is given, two steps. */
class BooleanParameter : public Parameter
{
public:
    BooleanParameter (const juce::String& idText, const juce::String& name, const juce::String& unit,
                      const juce::String& texts, double defaultValue, juce::uint32 flags);

    int getNumSteps() const override { return 2; }
    void setMinMax (double min, double max) override;
    juce::String valueToText (double x) const override;
    juce::String earlierStoredText (double x) const override { return valueToText (x); }
};
} // namespace kestrune
