#pragma once

#include "framework/params/Parameter.h"

namespace kestrune
{
/** A level in decibels: linear in decibels everywhere except the process value, a linear gain. */
class DecibelParameter : public Parameter
{
public:
    DecibelParameter (const juce::String& idText, const juce::String& name, const juce::String& unit, int decimals,
                      const juce::String& texts, double min, double max, double defaultValue, juce::uint32 flags);

    /** 10^(dB / 20) of the value rounded to its decimals. Audio thread safe. */
    double getProcessValue() const noexcept override;
    bool isLinearStepping() const override { return false; }

    /** exp (dB x this) is 10^(dB / 20). */
    static constexpr double decibelsToGainFactor = 0.1151292546497023;
};
} // namespace kestrune
