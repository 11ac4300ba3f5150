#include "tools/render/ProcessorSetup.h"

#include <cmath>

namespace
{
juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}
} // namespace

juce::Result ProcessorSetup::selectPreset (const juce::String& nameOrIndex)
{
    const int count = processor.getNumPrograms();
    const auto text = nameOrIndex.trim();

    if (text.isNotEmpty() && text.containsOnly ("0123456789"))
    {
        const int index = text.length() <= 9 ? text.getIntValue() : -1;

        if (index < 0 || index >= count)
            return juce::Result::fail ("no preset number " + text + ": presets are 0 to " + juce::String (count - 1) +
                                       " (--list shows them)");

        processor.setCurrentProgram (index);
        return juce::Result::ok();
    }

    for (int i = 0; i < count; ++i)
    {
        if (processor.getProgramName (i).equalsIgnoreCase (text))
        {
            processor.setCurrentProgram (i);
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("no preset named " + quoted (text) + " (--list shows them)");
}

juce::Result ProcessorSetup::setParameter (const juce::String& id, const juce::String& text)
{
    const int index = processor.findParameterIndex (id);

    if (index < 0)
        return juce::Result::fail ("no parameter with the id " + quoted (id) + " (--list shows them)");

    const auto& p = parameter (index);
    double value = 0.0;

    if (text.trim().isEmpty() || !p.userTextToValue (text, value) || !std::isfinite (value))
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

    return p.valueToTextWithUnit (p.getMin()) + " to " + p.valueToTextWithUnit (p.getMax());
}

juce::String ProcessorSetup::describeAll() const
{
    juce::String text = "Presets (--preset NAME or INDEX):\n";

    for (int i = 0; i < processor.getNumPrograms(); ++i)
        text << "  " << juce::String (i).paddedLeft (' ', 2) << "  " << processor.getProgramName (i) << "\n";

    text << "\nParameters (--set ID=VALUE):\n";

    for (int i = 0; i < processor.stateController.getManager().getCount(); ++i)
    {
        const auto& p = parameter (i);
        text << "  " << p.getId().paddedRight (' ', 20) << " " << p.getName().paddedRight (' ', 12) << " "
             << rangeText (p) << ", default " << p.valueToTextWithUnit (p.getDefault()) << "\n";
    }

    return text;
}
