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

/** Whether a design can be put into a band without harm: every coefficient
    finite, both digital poles strictly inside the unit circle and the
    prototype's poles strictly in the left half-plane (so its response is
    finite at every frequency). */
bool isSafeToInstall (const SectionDesign& design);
} // namespace kestrune
