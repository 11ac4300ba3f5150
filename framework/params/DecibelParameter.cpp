/*
 * Turns a decibel level into the linear gain used for processing.
 */
#include "framework/params/DecibelParameter.h"

#include <cmath>

namespace kestrune
{
DecibelParameter::DecibelParameter (const juce::String& idText, const juce::String& name, const juce::String& unit,
                                    int decimals, const juce::String& texts, double min, double max,
                                    double defaultValue, juce::uint32 flags)
    : Parameter (idText, name, unit, decimals, texts, min, max, defaultValue, flags)
{
    setTypeName ("DecibelParameter");
}

double DecibelParameter::getProcessValue() const noexcept
{
    // Rounding comes before the exponential, so the gain belongs to the rounded level: 6.04 at one
    // decimal becomes 6.0, a gain of about 1.995.
    return std::exp (roundValue (getValue()) * decibelsToGainFactor);
}
} // namespace kestrune
