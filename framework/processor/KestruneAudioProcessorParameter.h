#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kestrune
{
class KestruneAudioProcessor;
class Parameter;

/**
    Presents one framework parameter to the host. It keeps no value of its own: every call looks
    the parameter up by its framework index, so the host always sees the value, range and texts
    in force. Reads are lock-free; a host write goes through the state controller.

    It carries the framework parameter's id, so plug-in formats that name parameters (VST3's
    parameter ids, LV2's parameter URIs) use the product's ids rather than host positions.
*/
class KestruneAudioProcessorParameter : public juce::AudioProcessorParameterWithID
{
public:
    KestruneAudioProcessorParameter (KestruneAudioProcessor& owner, int frameworkIndex);

    int getFrameworkIndex() const noexcept { return frameworkIndex; }

    float getValue() const override;
    /** Host automation: taken when it differs, applied at once when the callback lock is free,
        else by the audio thread's housekeeping. It also drops a pending program-change notice
        of this parameter: the host's own value is newer. Whatever the value: by value alone a
        write of the host's own and a notice handed back look the same, and the write wins. */
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    /** The text of the value the parameter takes for normalisedValue: outside 0..1 (infinities
        included) the nearer end's, for a value that is not a number its current value's, since
        it keeps that. The length is not applied. */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    /** The current value when the parameter cannot read the text: JUCE's VST3 wrapper hands any
        answer to the host as a value it read, so a text that does not read must not move it. */
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;
    Category getCategory() const override { return genericParameter; }
    juce::String getCurrentValueAsText() const override;
    juce::StringArray getAllValueStrings() const override;

    /** Marks the value for the next program-change notice to the host. Any thread. */
    void markNoticePending() noexcept { noticePending.store (true); }
    /** Whether the value was still to be told, clearing the mark. Any thread. */
    bool takeNoticePending() noexcept { return noticePending.exchange (false); }
    /** Tells the host the current value. */
    void tellHost();

private:
    Parameter& parameter() const noexcept;
    bool hasFlag (juce::uint32 flag) const;

    KestruneAudioProcessor& owner;
    const int frameworkIndex;
    std::atomic<bool> noticePending{ false };
};
} // namespace kestrune
