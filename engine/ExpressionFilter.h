#pragma once

#include "engine/AnalogPrototype.h"
#include "engine/BandDesign.h"
#include "engine/Biquad.h"

namespace kestrune
{
/** A filter built by a band-model expression: the digital section that
    processes audio and the analogue prototype the responses read. Its
    history stays zero; installing it into a band copies only coefficients. */
template <typename T>
struct ExpressionFilter
{
    Biquad<T> digital;
    AnalogPrototype analog;

    ExpressionFilter() = default;
    explicit ExpressionFilter (const SectionDesign& design) : analog (design.prototype)
    {
        digital.setCoefficients (design.section);
    }
};

/* Designs of the expression filter constructors that the built-in band
   designs do not cover. Frequencies are in Hz, rate is the core's processing
   rate; prototypes are given normalised to 1 rad/s at the design frequency. */

/** The prototype (num2 s^2 + num1 s + num0) / (den2 s^2 + den1 s + den0) by
    the bilinear transform prewarped at freq. A prototype without s terms, or
    a frequency at or above half the rate, gives the constant num0 / den0. The
    returned prototype is scaled to rad/s. */
SectionDesign designNormalisedSection (const AnalogPrototype& normalised, double freq, double rate);

/** One first-order analogue section (c1 s + c0) / (e1 s + e0), normalised to
    1 rad/s at freq. */
struct FirstOrderPrototype
{
    double c1 = 0.0, c0 = 1.0;
    double e1 = 0.0, e0 = 1.0;
    double freq = 0.0;
};

/** The sum of two first-order sections, each transformed at its own
    frequency, as one second-order section with the exact sum as prototype. */
SectionDesign designParallelSections (const FirstOrderPrototype& a, const FirstOrderPrototype& b, double rate);

/** What a band may do whoever designs it: no more than a band of a built-in
    model, so that a model from a preset or a pasted text cannot drive the
    output beyond what the controls reach. */
struct BandLimits
{
    /** The band gain controls' range, -18..+18 dB, as linear factors. */
    static constexpr double lowestGain = 0.12589254117941673;
    static constexpr double highestGain = 7.943282347242815;
    /** The widest a shelf can be without rising above its gain: 1 / sqrt 2. */
    static constexpr double widestShelfQ = 0.7071067811865476;
    /** Each band's built-in frequency range in Hz: low, mid, high. */
    static constexpr double lowestFrequency[3] = { 30.0, 100.0, 500.0 };
    static constexpr double highestFrequency[3] = { 1000.0, 10000.0, 40000.0 };
};

/** Whether a design can be put into a band without harm: every coefficient
    finite, both digital poles strictly inside the unit circle, the
    prototype's poles strictly in the left half-plane (so its response is
    finite at every frequency), and neither the digital response nor the
    prototype's (which the Live engine's correction follows) rising above
    BandLimits::highestGain at any frequency. */
bool isSafeToInstall (const SectionDesign& design);
} // namespace kestrune
