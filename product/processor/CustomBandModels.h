#pragma once

#include "framework/params/ParamStateController.h"

/**
    What the custom band-model keys of the selected EQ model do to the band parameters when the
    model is applied: per band a frequency range, a gain range, their defaults and snap lists
    replace the built-in ones for as long as the model's keys carry them, and the built-in ones
    (a snap list stored in the shared settings included) come back when they stop.

    The keys arrive with presets, host state and pasted text, so they are read with checks: a
    range whose numbers are not finite, whose minimum is not below its maximum, whose
    frequencies leave 1 Hz..the host's Nyquist frequency or whose gains pass +-48 dB, and a snap
    list holding a value the parameter cannot read or that lies outside its range, count as
    absent. A default that cannot be used takes the built-in one and is kept inside the range.
*/
class CustomBandModels
{
public:
    /** Gains beyond this, in dB, are no band model's. */
    static constexpr double gainLimitDb = 48.0;

    /** Applies the keys of model (the EQ model's choice text) to the bands' parameters.
        hostRate bounds the frequencies. Under the processor's callback lock. */
    void apply (ParamStateController& controller, const juce::String& model, double hostRate);

    /** Bit b (band 0 low, 1 mid, 2 high): the band's list or range comes from a custom model. */
    juce::uint64 customFreqSnapBits = 0;
    juce::uint64 customGainSnapBits = 0;
    juce::uint64 customFreqRangeBits = 0;
    juce::uint64 customGainRangeBits = 0;

private:
    void applyBand (ParamStateController& controller, int band, const juce::String& model, double nyquist);
};
