#include "engine/BandReach.h"

#include <algorithm>
#include <cmath>

namespace kestrune
{
namespace
{
constexpr double pi = 3.141592653589793;

// The steps: from 10 Hz up, a sixth of an octave apart, while below half the rate.
constexpr double firstStepHz = 10.0;
constexpr double stepRatio = 1.122462048309373;

/* A band's reach is measured on its designs at the ends of its range; a
   steeper shelf at the same end comes closer to its gain far from the
   corner. 0.1 dB in power covers that. */
constexpr double reachSlack = 1.0232929922807541;

constexpr double topOfGainRange = BandLimits::highestGain * BandLimits::highestGain;

struct UnitDelays
{
    std::complex<double> z1, z2;
};

UnitDelays unitDelaysAt (double hz, double rate) noexcept
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * (hz / rate));
    return { z1, z1 * z1 };
}

std::complex<double> numeratorAt (const BiquadCoefficients& s, const UnitDelays& z) noexcept
{
    return s.b0 + s.b1 * z.z1 + s.b2 * z.z2;
}

std::complex<double> denominatorAt (const BiquadCoefficients& s, const UnitDelays& z) noexcept
{
    return 1.0 - s.a1 * z.z1 - s.a2 * z.z2;
}

double squaredMagnitude (const BiquadCoefficients& s, const UnitDelays& z) noexcept
{
    return std::norm (numeratorAt (s, z) / denominatorAt (s, z));
}

/* The built-in designs of a band at both ends of the gain range at one
   frequency: every model, both shapes (a deep cut may rise above 1). */
using BuiltInDesigns = SectionDesign[16];

void designBuiltInReach (BuiltInDesigns& designs, int band, double hz, double rate) noexcept
{
    int i = 0;
    for (int model = 0; model < 4; ++model)
        for (int shape = 0; shape < 2; ++shape)
            for (const double g : { BandLimits::lowestGain, BandLimits::highestGain })
                designs[i++] = designBuiltInBand (model, band, shape, g, hz / rate, rate);
}

/** The highest squared response of the designs at one step, digital or prototype. */
double builtInReachAt (const BuiltInDesigns& designs, const UnitDelays& z, double omega) noexcept
{
    double highest = 0.0;
    for (const auto& d : designs)
        highest = std::max ({ highest, squaredMagnitude (d.section, z), std::norm (d.prototype.response (omega)) });
    return highest;
}

/* Whether the larger of the section's and the prototype's squared responses is at most limit,
   as the reference finds it. The reference divides first; the quotient of the norms differs
   from that by a few ulps, so only a response within a relative 1e-9 of the limit needs it. */
bool responseWithin (const BiquadCoefficients& section, const AnalogPrototype& prototype, const UnitDelays& z,
                     double omega, double limit) noexcept
{
    const auto digitalNumerator = numeratorAt (section, z), digitalDenominator = denominatorAt (section, z);
    const auto analogNumerator = prototype.numeratorAt (omega), analogDenominator = prototype.denominatorAt (omega);
    const double n1 = std::norm (digitalNumerator), d1 = std::norm (digitalDenominator);
    const double n2 = std::norm (analogNumerator), d2 = std::norm (analogDenominator);

    // Far from under- and overflow, where products keep their relative precision.
    auto moderate = [] (double x) { return x >= 1.0e-250 && x <= 1.0e250; };
    if (moderate (d1) && moderate (d2) && n1 <= 1.0e250 && n2 <= 1.0e250)
    {
        constexpr double margin = 1.0e-9;
        const double below = limit * (1.0 - margin), above = limit * (1.0 + margin);
        if (n1 <= below * d1 && n2 <= below * d2)
            return true;
        if (n1 >= above * d1 || n2 >= above * d2)
            return false;
    }

    const double response =
        std::max (std::norm (digitalNumerator / digitalDenominator), std::norm (analogNumerator / analogDenominator));
    return response <= limit;
}

double limitFor (double reach) noexcept
{
    return std::max (reach, 1.0) * reachSlack;
}

struct Range
{
    double lowest, highest;
};

// The band's built-in range, widened to take its own frequency.
Range rangeOf (int band, double bandFreq) noexcept
{
    Range r{ BandLimits::lowestFrequency[band], BandLimits::highestFrequency[band] };
    if (std::isfinite (bandFreq) && bandFreq > 0.0)
    {
        r.lowest = std::min (r.lowest, bandFreq);
        r.highest = std::max (r.highest, bandFreq);
    }
    return r;
}

bool outsideBuiltInRange (int band, double hz) noexcept
{
    return !(hz >= BandLimits::lowestFrequency[band] && hz <= BandLimits::highestFrequency[band]);
}
} // namespace

bool staysWithinBandReach (const BiquadCoefficients& section, const AnalogPrototype& prototype, int band,
                           double bandFreq, double rate) noexcept
{
    const Range range = rangeOf (band, bandFreq);
    BuiltInDesigns below, above;
    designBuiltInReach (below, band, range.lowest, rate);
    designBuiltInReach (above, band, range.highest, rate);

    for (double hz = firstStepHz; hz < 0.5 * rate; hz *= stepRatio)
    {
        // Within its range a band reaches the top of the gain range. Beyond it, a bell reaches
        // the most at the nearer end of the range and a shelf at one of its ends.
        const UnitDelays z = unitDelaysAt (hz, rate);
        const double omega = 2.0 * pi * hz;
        const bool within = hz >= range.lowest && hz <= range.highest;
        const double reach =
            within ? topOfGainRange : std::max (builtInReachAt (below, z, omega), builtInReachAt (above, z, omega));
        const double response = std::max (squaredMagnitude (section, z), std::norm (prototype.response (omega)));
        if (!(response <= limitFor (reach)))
            return false;
    }
    return true;
}

//==============================================================================
void BandReach::prepare (double rate) noexcept
{
    if (rate == preparedRate)
        return;

    preparedRate = 0.0;
    numSteps = 0;
    if (!(rate > 0.0 && std::isfinite (rate)))
        return;

    for (double hz = firstStepHz; hz < 0.5 * rate; hz *= stepRatio)
    {
        if (numSteps == maxSteps)
        {
            numSteps = 0;
            return;
        }
        const UnitDelays z = unitDelaysAt (hz, rate);
        steps[numSteps++] = { hz, z.z1, z.z2, 2.0 * pi * hz, {}, {} };
    }

    for (int band = 0; band < numBands; ++band)
    {
        BuiltInDesigns below, above;
        designBuiltInReach (below, band, BandLimits::lowestFrequency[band], rate);
        designBuiltInReach (above, band, BandLimits::highestFrequency[band], rate);

        // Only a step outside the built-in range ever reads these (a widened range is wider).
        for (int k = 0; k < numSteps; ++k)
        {
            Step& s = steps[k];
            const bool outside = outsideBuiltInRange (band, s.hz);
            const UnitDelays z{ s.z1, s.z2 };
            s.fromLowest[band] = outside ? builtInReachAt (below, z, s.omega) : 0.0;
            s.fromHighest[band] = outside ? builtInReachAt (above, z, s.omega) : 0.0;
        }
    }

    preparedRate = rate;
}

bool BandReach::allows (const BiquadCoefficients& section, const AnalogPrototype& prototype, int band, double bandFreq,
                        Widened& widened) const noexcept
{
    const Range range = rangeOf (band, bandFreq);
    const bool movedDown = range.lowest < BandLimits::lowestFrequency[band];
    const bool movedUp = range.highest > BandLimits::highestFrequency[band];

    for (int k = 0; k < numSteps; ++k)
    {
        const Step& s = steps[k];
        const UnitDelays z{ s.z1, s.z2 };
        double reach = topOfGainRange;

        if (!(s.hz >= range.lowest && s.hz <= range.highest))
        {
            const double fromLowest = s.fromLowest[band], fromHighest = s.fromHighest[band];
            if (movedDown || movedUp)
            {
                // The end that moved can only raise the limit: it is measured only where the
                // filter rises above what the other end allows.
                const double kept = movedDown ? fromHighest : fromLowest;
                if (responseWithin (section, prototype, z, s.omega, limitFor (kept)))
                    continue;

                const double moved = widenedReach (widened, band, movedDown ? range.lowest : range.highest, k);
                reach = movedDown ? std::max (moved, kept) : std::max (kept, moved);
            }
            else
            {
                reach = std::max (fromLowest, fromHighest);
            }
        }

        if (!responseWithin (section, prototype, z, s.omega, limitFor (reach)))
            return false;
    }
    return true;
}

double BandReach::widenedReach (Widened& widened, int band, double freq, int step) const noexcept
{
    if (widened.band != band || widened.freq != freq || widened.rate != preparedRate)
    {
        designBuiltInReach (widened.designs, band, freq, preparedRate);
        std::fill (widened.atStep, widened.atStep + numSteps, -1.0);
        widened.band = band;
        widened.freq = freq;
        widened.rate = preparedRate;
    }

    double& reach = widened.atStep[step];
    if (reach < 0.0)
        reach = builtInReachAt (widened.designs, { steps[step].z1, steps[step].z2 }, steps[step].omega);
    return reach;
}
} // namespace kestrune
