/*
 * Lays three parts end to end in one stereo buffer: a decaying chord, a noise burst and a rising
 * sine sweep. make() fixes the sample counts and gives each part its start and length; a part
 * writes only its own range. Time restarts at zero in each, and fade() shapes both ends so the
 * joins do not click.
 */
#include "tools/render/DemoSignal.h"

#include <cmath>

namespace kestrune
{
namespace
{
constexpr double twoPi = 6.283185307179586;

/** Raised-cosine fades of fadeSeconds at both ends of a part of the given length. */
double fade (double t, double length, double fadeSeconds)
{
    // Distance to the nearer end, capped at the fade: with a 0.05 s fade, t = 0.025 gives 0.5 -
    // 0.5 * cos (pi / 2) = 0.5.
    const double edge = std::min ({ t, length - t, fadeSeconds });
    return edge >= fadeSeconds ? 1.0 : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge / fadeSeconds);
}

void addChord (juce::AudioBuffer<float>& out, int start, int n, double rate)
{
    // A3, C4, E4 and A4, each with two harmonics; left and right voiced slightly apart.
    const double notes[] = { 220.0, 261.63, 329.63, 440.0 };
    const double length = n / rate;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double envelope = fade (t, length, 0.05) * std::exp (-0.6 * t);
        double left = 0.0, right = 0.0;

        for (size_t k = 0; k < std::size (notes); ++k)
        {
            const double f = notes[k];
            const double voice =
                std::sin (twoPi * f * t) + 0.3 * std::sin (twoPi * 2.0 * f * t) + 0.12 * std::sin (twoPi * 3.0 * f * t);
            // Runs from 0 to 1 over the notes: the lowest weighs 1.0 left and 0.6 right, the
            // highest the reverse.
            const double pan = (double) k / (std::size (notes) - 1);
            left += voice * (1.0 - 0.4 * pan);
            right += voice * (0.6 + 0.4 * pan);
        }

        out.setSample (0, start + i, (float) (0.12 * envelope * left));
        out.setSample (1, start + i, (float) (0.12 * envelope * right));
    }
}

void addNoiseBurst (juce::AudioBuffer<float>& out, int start, int n, double rate)
{
    // The fixed seed repeats the same noise on each call; left and right draw in turn, so the
    // channels differ.
    juce::Random random (0x4b534e);
    const double length = n / rate;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double envelope = 0.5 * fade (t, length, 0.005) * std::exp (-4.0 * t);

        for (int c = 0; c < 2; ++c)
            out.setSample (c, start + i, (float) (envelope * (2.0 * random.nextDouble() - 1.0)));
    }
}

void addSweep (juce::AudioBuffer<float>& out, int start, int n, double rate)
{
    // At 44100 Hz the sweep ends at 19845 Hz, at 48000 Hz at 20000 Hz.
    const double f0 = 20.0, f1 = std::min (20000.0, 0.45 * rate);
    const double length = n / rate;
    const double k = std::log (f1 / f0);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        // Phase of a sweep whose frequency rises exponentially from f0 to f1 over the part.
        const double phase = twoPi * f0 * length / k * (std::exp (k * t / length) - 1.0);
        const double x = 0.5 * fade (t, length, 0.02) * std::sin (phase);
        out.setSample (0, start + i, (float) x);
        out.setSample (1, start + i, (float) x);
    }
}
} // namespace

juce::AudioBuffer<float> DemoSignal::make (double sampleRate, double seconds)
{
    // With the minimum of 3 samples the chord gets 1, the burst 0 and the sweep the remaining 2.
    const int total = juce::jmax (3, (int) std::lround (sampleRate * seconds));
    juce::AudioBuffer<float> out (2, total);
    out.clear();

    const int chord = (int) (0.40 * total), burst = (int) (0.15 * total);
    addChord (out, 0, chord, sampleRate);
    addNoiseBurst (out, chord, burst, sampleRate);
    addSweep (out, chord + burst, total - chord - burst, sampleRate);
    return out;
}
} // namespace kestrune
