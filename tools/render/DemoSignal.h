#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kestrune
{
/** A stereo test signal of our own for demonstrating the equaliser: an A minor chord with
    a few harmonics, a decaying noise burst, then a logarithmic sine sweep from 20 Hz to
    20 kHz (or just below Nyquist). The three parts take 40 %, 15 % and 45 % of the length;
    peaks stay below -3 dBFS. The same rate and length always give the same samples. */
class DemoSignal
{
public:
    static juce::AudioBuffer<float> make (double sampleRate, double seconds);
};
} // namespace kestrune
