/*
 * Answers the host's calls by forwarding them to the framework parameter that the owner's state
 * controller holds under the stored index. Reads go through parameter() and come back as
 * normalised values, texts or flags. Host writes arrive in setValue and pass through the state
 * controller to the owner to be applied; notices go the other way, through tellHost to JUCE's
 * listeners.
 */
#include "framework/processor/KestruneAudioProcessorParameter.h"

#include "framework/processor/KestruneAudioProcessor.h"

#include <cmath>

namespace kestrune
{
// The base class takes the id and name during construction, so the state controller's manager must
// already hold a parameter at this index.
KestruneAudioProcessorParameter::KestruneAudioProcessorParameter (KestruneAudioProcessor& processor, int index)
    : juce::AudioProcessorParameterWithID (processor.stateController.getManager().getParameter (index).getId(),
                                           processor.stateController.getManager().getParameter (index).getName()),
      owner (processor), frameworkIndex (index)
{
}

Parameter& KestruneAudioProcessorParameter::parameter() const noexcept
{
    return owner.stateController.getManager().getParameter (frameworkIndex);
}

bool KestruneAudioProcessorParameter::hasFlag (juce::uint32 flag) const
{
    return (parameter().getFlags() & flag) != 0;
}

float KestruneAudioProcessorParameter::getValue() const
{
    return parameter().getNormalised();
}

void KestruneAudioProcessorParameter::setValue (float newValue)
{
    // Cleared before the write, so that a mark set while the write is under way survives for the
    // next notice.
    noticePending.store (false);
    owner.noteHostWrite();
    owner.stateController.setParameterFromHost (frameworkIndex, newValue);
    owner.applyPendingChangesIfFree();
}

void KestruneAudioProcessorParameter::tellHost()
{
    // Only calls the listeners: unlike setValueNotifyingHost it does not pass through setValue, so
    // this call is not itself taken for a host write.
    sendValueChangedMessageToListeners (getValue());
}

float KestruneAudioProcessorParameter::getDefaultValue() const
{
    const auto& p = parameter();
    return p.valueToNormalised (p.getDefault());
}

juce::String KestruneAudioProcessorParameter::getName (int) const
{
    return parameter().getName();
}

juce::String KestruneAudioProcessorParameter::getLabel() const
{
    return parameter().getUnit();
}

int KestruneAudioProcessorParameter::getNumSteps() const
{
    // A step count of 0 marks a continuous parameter, for which JUCE's default count is given; a
    // count of 2 is passed on and also makes isBoolean true.
    return isDiscrete() ? parameter().getNumSteps() : juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool KestruneAudioProcessorParameter::isDiscrete() const
{
    return parameter().getNumSteps() != 0;
}

bool KestruneAudioProcessorParameter::isBoolean() const
{
    return parameter().getNumSteps() == 2;
}

juce::String KestruneAudioProcessorParameter::getText (float normalisedValue, int) const
{
    // A host may keep and show a value that is not a number (JUCE's VST3 controller keeps one
    // it was sent); the parameter ignores such a value and keeps its own.
    if (std::isnan (normalisedValue))
        return parameter().getValueText();

    return parameter().getTextForNormalised (normalisedValue);
}

float KestruneAudioProcessorParameter::getValueForText (const juce::String& text) const
{
    const auto& p = parameter();
    float n = 0.0f;
    return p.textToNormalised (text, n) ? n : p.getNormalised();
}

bool KestruneAudioProcessorParameter::isOrientationInverted() const
{
    return hasFlag (ParameterFlag::inverted);
}

bool KestruneAudioProcessorParameter::isAutomatable() const
{
    return !hasFlag (ParameterFlag::notAutomatable);
}

bool KestruneAudioProcessorParameter::isMetaParameter() const
{
    return hasFlag (ParameterFlag::priority);
}

juce::String KestruneAudioProcessorParameter::getCurrentValueAsText() const
{
    return parameter().getValueText();
}

juce::StringArray KestruneAudioProcessorParameter::getAllValueStrings() const
{
    const auto& p = parameter();
    juce::StringArray texts;

    // Both ends are included: a range of 1 to 3 gives three texts. A continuous parameter gives an
    // empty list.
    if (p.getNumSteps() != 0)
        for (int i = p.getIntMin(); i <= p.getIntMax(); ++i)
            texts.add (p.valueToText (i));

    return texts;
}
} // namespace kestrune
