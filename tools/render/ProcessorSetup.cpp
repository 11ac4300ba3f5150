#include "tools/render/ProcessorSetup.h"

#include "framework/params/DiscreteParameter.h"
#include "framework/params/FrequencyParameter.h"
#include "framework/text/AsciiCase.h"
#include "framework/threading/RankedLock.h"

#include <charconv>
#include <cmath>

namespace kestrune
{
namespace
{
juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}

/** The length of the decimal number text starts with ("-1.5e3"), 0 if none. */
int numberLength (const juce::String& text, bool commaAsPoint)
{
    auto p = text.getCharPointer();
    const auto start = p;
    const auto digits = [&p]
    {
        int n = 0;

        for (; p.isDigit(); ++p)
            ++n;

        return n;
    };

    if (*p == '+' || *p == '-')
        ++p;

    int mantissa = digits();

    if (*p == '.' || (commaAsPoint && *p == ','))
    {
        ++p;
        mantissa += digits();
    }

    if (mantissa == 0)
        return 0;

    if (*p == 'e' || *p == 'E')
    {
        auto beforeExponent = p;
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        if (digits() == 0)
            p = beforeExponent;
    }

    return (int) (p - start);
}

/** The parameter reads a number's first characters and ignores the rest, which is right for
    stored texts but lets "5abc" or "3 kHz" for a gain through on a command line: here a value is
    one of the parameter's own texts, or a number followed by nothing but one of its unit words. */
bool isWholeValueText (const Parameter& p, const juce::String& text)
{
    const auto t = text.trim();

    for (const auto& own : { p.getTextAtMin(), p.getTextAtCentre(), p.getTextAtMax() })
        if (own.isNotEmpty() && ascii::equalIgnoringCase (t, own))
            return true;

    for (const auto& own : p.getTexts())
        if (ascii::equalIgnoringCase (t, own))
            return true;

    const int n = numberLength (t, dynamic_cast<const DiscreteParameter*> (&p) == nullptr);

    if (n == 0)
        return false;

    const auto unit = t.substring (n).trim();

    if (unit.isEmpty() || (p.getUnit().isNotEmpty() && ascii::equalIgnoringCase (unit, p.getUnit())))
        return true;

    return dynamic_cast<const FrequencyParameter*> (&p) != nullptr &&
           (ascii::equalIgnoringCase (unit, "k") || ascii::equalIgnoringCase (unit, "kHz"));
}
} // namespace

juce::Result ProcessorSetup::selectPreset (const juce::String& nameOrIndex)
{
    const int count = processor.getNumPrograms();
    const auto text = nameOrIndex.trim();
    int index = -1;

    if (text.isNotEmpty() && text.containsOnly ("0123456789"))
    {
        index = text.length() <= 9 ? text.getIntValue() : -1;

        if (index < 0 || index >= count)
            return juce::Result::fail ("no preset number " + text + ": presets are 0 to " + juce::String (count - 1) +
                                       " (--list shows them)");
    }
    else
    {
        // A stored preset before an empty slot of the same name ("USER001"): a user may have
        // named one so.
        for (int i = 0; i < count && index < 0; ++i)
            if (ascii::equalIgnoringCase (processor.getProgramName (i), text) && holdsPreset (i))
                index = i;

        for (int i = 0; i < count && index < 0; ++i)
            if (ascii::equalIgnoringCase (processor.getProgramName (i), text))
                index = i;

        if (index < 0)
            return juce::Result::fail ("no preset named " + quoted (text) + " (--list shows them)");
    }

    // Asked first: it reads the stored presets, which holdsPreset looks at.
    const auto name = processor.getProgramName (index);

    // The processor keeps its state on an empty slot; rendering that would say one preset and play another.
    if (!holdsPreset (index))
        return juce::Result::fail ("the user preset slot " + name + " (number " + juce::String (index) +
                                   ") is empty: no preset is stored there (--list shows the presets)");

    processor.setCurrentProgram (index);
    return juce::Result::ok();
}

bool ProcessorSetup::holdsPreset (int index) const
{
    const kestrune::RankedScopedLock sl (processor.stateController.getLock());
    return processor.stateController.getManager().holdsPreset (index);
}

juce::Result ProcessorSetup::setParameter (const juce::String& id, const juce::String& text)
{
    const int index = processor.findParameterIndex (id);

    if (index < 0)
        return juce::Result::fail ("no parameter with the id " + quoted (id) + " (--list shows them)");

    const auto& p = parameter (index);
    double value = 0.0;

    if (!isWholeValueText (p, text) || !p.userTextToValue (text, value) || !std::isfinite (value))
        return juce::Result::fail (id + ": cannot read " + quoted (text) + " (" + rangeText (p) + ")");

    // A little slack, so that the range's own texts ("40k") read as inside it.
    const double slack = 1e-9 * std::max (1.0, std::abs (p.getMax() - p.getMin()));

    if (value < p.getMin() - slack || value > p.getMax() + slack)
        return juce::Result::fail (id + ": " + quoted (text) + " is outside the range " + rangeText (p));

    auto* adaptor = processor.getHostParameter (index);

    if (adaptor == nullptr)
        return juce::Result::fail (id + " is not visible to hosts");

    adaptor->setValueNotifyingHost (p.valueToNormalised (value));
    return juce::Result::ok();
}

juce::String ProcessorSetup::describeParameter (const juce::String& id) const
{
    const int index = processor.findParameterIndex (id);
    return index < 0 ? id : parameter (index).getId() + "=" + parameter (index).getValueTextWithUnit();
}

juce::String ProcessorSetup::rangeText (const Parameter& p) const
{
    if (p.getNumSteps() != 0)
    {
        juce::StringArray texts;

        for (int i = p.getIntMin(); i <= p.getIntMax(); ++i)
            texts.add (p.valueToText (i));

        return texts.joinIntoString ("|");
    }

    return endText (p, p.getMin(), p.getTextAtMin()) + " to " + endText (p, p.getMax(), p.getTextAtMax());
}

juce::String ProcessorSetup::endText (const Parameter& p, double x, const juce::String& word)
{
    if (word.isEmpty())
        return p.valueToTextWithUnit (x);

    // The number that is taken there, which the word alone hides ("10 Hz (Off)").
    char buffer[32] = {};
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer) - 1, x);
    const auto number =
        result.ec == std::errc() ? juce::String (buffer, (size_t) (result.ptr - buffer)) : juce::String (x);
    return number + (p.getUnit().isEmpty() ? juce::String() : " " + p.getUnit()) + " (" + word + ")";
}

juce::String ProcessorSetup::describeAll() const
{
    juce::String text = "Presets (--preset NAME or INDEX):\n";

    for (int i = 0; i < processor.getNumPrograms(); ++i)
        text << "  " << juce::String (i).paddedLeft (' ', 2) << "  " << processor.getProgramName (i)
             << (holdsPreset (i) ? "" : " (empty)") << "\n";

    text << "\nParameters (--set ID=VALUE):\n";

    for (int i = 0; i < processor.stateController.getManager().getCount(); ++i)
    {
        const auto& p = parameter (i);
        text << "  " << p.getId().paddedRight (' ', 20) << " " << p.getName().paddedRight (' ', 12) << " "
             << rangeText (p) << ", default " << p.valueToTextWithUnit (p.getDefault()) << "\n";
    }

    return text;
}
} // namespace kestrune
