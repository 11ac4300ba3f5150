/*
 * Holds a parameter to the range 0..1 and shows its value as one of two texts.
 */
#include "framework/params/BooleanParameter.h"

namespace kestrune
{
BooleanParameter::BooleanParameter (const juce::String& idText, const juce::String& name, const juce::String& unit,
                                    const juce::String& texts, double defaultValue, juce::uint32 flags)
    : Parameter (idText, name, unit, 0, texts, 0.0, 1.0, defaultValue, flags)
{
    setTypeName ("BooleanParameter");
}

void BooleanParameter::setMinMax (double, double)
{
    // The arguments are ignored, so 0.5 in valueToText stays the middle of the range.
    Parameter::setMinMax (0.0, 1.0);
}

juce::String BooleanParameter::valueToText (double x) const
{
    return x < 0.5 ? getTextAtMin() : getTextAtMax();
}
} // namespace kestrune
