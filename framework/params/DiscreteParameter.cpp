/*
 * Maps the whole numbers of a range to choice names and back. Both directions count from the
 * minimum, so the first name belongs to getMin() and not to zero.
 */
#include "framework/params/DiscreteParameter.h"

#include "framework/text/AsciiCase.h"

#include <cmath>

namespace kestrune
{
DiscreteParameter::DiscreteParameter (const juce::String& idText, const juce::String& name, const juce::String& unit,
                                      int min, int max, int defaultValue, const juce::String& choices,
                                      juce::uint32 flags)
    : Parameter (idText, name, unit, 0, choices, min, max, defaultValue, flags)
{
    setTypeName ("DiscreteParameter");
    // One to three choices are names, never special texts.
    clearSpecialTexts();
}

int DiscreteParameter::getNumSteps() const
{
    // Both ends count: 1 to 200 gives 200 steps.
    return (int) std::floor (getMax() - getMin() + 1.0);
}

juce::String DiscreteParameter::valueToText (double x) const
{
    const auto& choices = getTexts();

    if (choices.isEmpty())
        return wholeNumberText (x);

    // Rounds to the nearest choice: with minimum 1, a value of 2.6 gives floor (2.1) = 2, the
    // third name. An index outside the list gives an empty text.
    const double index = std::floor (x - getMin() + 0.5);
    return index >= 0.0 && index < (double) choices.size() ? choices[(int) index] : juce::String();
}

bool DiscreteParameter::textToValue (const juce::String& text, double& out) const
{
    out = getValue();
    bool ok = readLeadingNumber (text, false, out);

    // The last equal choice wins, and a choice name wins over a number.
    const auto& choices = getTexts();

    for (int i = 0; i < choices.size(); ++i)
    {
        if (ascii::equalIgnoringCase (text, choices[i]))
        {
            out = getMin() + i;
            ok = true;
        }
    }

    return ok;
}
} // namespace kestrune
