#pragma once

#include "product/processor/KestruneTemplateAudioProcessor.h"

namespace kestrune
{
/** Sets the product processor up as a host would, from texts a user typed: presets through
    the program interface, parameters through their host adaptors. A failure leaves the
    processor as it was and says why in one line. */
class ProcessorSetup
{
public:
    explicit ProcessorSetup (KestruneTemplateAudioProcessor& processor) : processor (processor) {}

    /** Selects a program by index or by name (ignoring case); an empty user slot is refused. */
    juce::Result selectPreset (const juce::String& nameOrIndex);
    /** Sets the parameter with this id (or alias) to the value the text reads as; the value
        must lie within the parameter's range. */
    juce::Result setParameter (const juce::String& id, const juce::String& text);

    /** "id=text unit" as the parameter now reads, for the report. */
    juce::String describeParameter (const juce::String& id) const;
    /** The presets and the parameters with their ranges and texts, for --list. */
    juce::String describeAll() const;

private:
    Parameter& parameter (int index) const { return processor.stateController.getManager().getParameter (index); }
    /** "min to max", or a choice's texts "A|B|C". */
    juce::String rangeText (const Parameter& p) const;
    /** An end of a range as it reads, with the number taken there when a word stands for it. */
    static juce::String endText (const Parameter& p, double x, const juce::String& word);
    bool holdsPreset (int index) const;

    KestruneTemplateAudioProcessor& processor;
};
} // namespace kestrune
