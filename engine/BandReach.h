#pragma once

#include "engine/AnalogPrototype.h"
#include "engine/BandDesign.h"
#include "engine/Biquad.h"
#include "engine/ExpressionFilter.h"

#include <complex>

namespace kestrune
{
/** Whether a filter put into band (0 low, 1 mid, 2 high) stays within what that band of a
    built-in model reaches: at sixth-octave steps from 10 Hz to half the rate, neither its
    response nor its prototype's rises above the most that any built-in model's band gives
    there with its gain at either end of its range and its frequency anywhere in its range (the
    built-in one, widened to take bandFreq, the band's own frequency in Hz), nor above 1 where
    that is less. So a boost over the whole spectrum, which no band reaches, is refused.

    This designs 32 built-in bands and measures them at every step: the meaning, and the
    reference BandReach is held to. */
bool staysWithinBandReach (const BiquadCoefficients& section, const AnalogPrototype& prototype, int band,
                           double bandFreq, double rate) noexcept;

/**
    staysWithinBandReach with what depends only on the rate measured once: the steps, their
    unit delays and angular frequencies, and what every band of the built-in models reaches at
    each step from the ends of its built-in range. prepare() does that work where a core's rate
    is set; allows() then measures only the filter in question, with the same answer bit for
    bit, and allocates nothing:

        BandReach reach;
        reach.prepare (48000.0);                    // not on the audio thread
        BandReach::Widened widened[3];              // the caller's, per band
        reach.allows (section, prototype, 1, 1000.0, widened[1]);

    A band's own frequency outside its built-in range (a custom range) moves one end of the
    range: what the built-in models reach from there is designed once per band and frequency,
    into the caller's Widened, and measured only at the steps where the filter rises above the
    other end's reach.
*/
class BandReach
{
public:
    /** Room for the steps up to half of a rate above 20 MHz. */
    static constexpr int maxSteps = 128;
    static constexpr int numBands = 3;

    /** What the built-in models reach from a band's frequency outside its built-in range. */
    struct Widened
    {
        int band = -1;
        double freq = 0.0, rate = 0.0;
        SectionDesign designs[16];
        double atStep[maxSteps]; // a step not yet measured holds -1
    };

    /** Measures everything that depends on rate alone: 3 bands x 32 designs at each step
        outside the bands' built-in ranges. Allocates nothing, but is not for the audio
        thread. Nothing to do when already prepared for rate. */
    void prepare (double rate) noexcept;

    /** The rate prepared for; 0 until then, or when half the rate holds more steps than
        maxSteps. */
    double getRate() const noexcept { return preparedRate; }

    /** staysWithinBandReach (section, prototype, band, bandFreq, getRate()), the same answer.
        widened is the caller's storage for band. Audio thread. */
    bool allows (const BiquadCoefficients& section, const AnalogPrototype& prototype, int band, double bandFreq,
                 Widened& widened) const noexcept;

private:
    struct Step
    {
        double hz;
        std::complex<double> z1, z2; // e^-jw, e^-2jw
        double omega;                // rad/s
        // The highest squared response of the built-in designs from the lower and the upper
        // end of each band's built-in range; measured only at steps outside that range.
        double fromLowest[numBands], fromHighest[numBands];
    };

    double preparedRate = 0.0;
    int numSteps = 0;
    Step steps[maxSteps]{};

    double widenedReach (Widened& widened, int band, double freq, int step) const noexcept;
};
} // namespace kestrune
