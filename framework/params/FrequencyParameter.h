#pragma once

#include "framework/params/Parameter.h"

namespace kestrune
{
/** A frequency in hertz on a logarithmic axis, shown in Hz up to 2500 Hz and in kHz above. */
class FrequencyParameter : public Parameter
{
public:
    FrequencyParameter (const juce::String& idText, const juce::String& name, const juce::String& texts,
                        juce::uint32 flags, double min, double max, double defaultValue);

    void setMinMax (double min, double max) override;
    /** Whole hertz up to 2500 Hz, steps of 100 Hz above. Audio thread safe. */
    double getProcessValue() const noexcept override;
    double normalisedToValue (float n) const override;
    float valueToNormalised (double v) const override;
    juce::String valueToText (double x) const override;
    juce::String valueToTextWithUnit (double x) const override;
    juce::String earlierStoredText (double x) const override { return frequencyText (x, false, 0); }
    /** Reads "1.5k" and "12 kHz" as thousands. */
    bool textToValue (const juce::String& text, double& out) const override;
    /** As textToValue; a bare number below the range that fits it in kilohertz is read as kilohertz. */
    bool userTextToValue (const juce::String& text, double& out) const override;
    bool isLinearStepping() const override { return false; }

    virtual juce::String valueToTextKHz (double x, bool kHz) const;

private:
    /** The special texts, else whole hertz up to 2500 Hz and tenths of kilohertz above (in Hz
        without kHz), each with extra more decimals. */
    juce::String frequencyText (double x, bool kHz, int extra) const;
    /** Whether the text with unit is in kilohertz: above 2500 Hz once rounded. */
    bool showsKiloHertz (double x, int extra) const;
    /** The text in Hz or kHz with its unit, as readableText chooses it. */
    juce::String textWithUnit (double x) const;
    bool readFrequency (const juce::String& text, bool fromUser, double& out) const;
    bool hasSpecialTextFor (double x) const;
};
} // namespace kestrune
