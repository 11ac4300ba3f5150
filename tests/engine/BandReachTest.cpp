#include "engine/BandReach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kestrune
{
namespace
{
/** design with its response times factor at every frequency. */
SectionDesign timesFactor (SectionDesign design, double factor)
{
    auto& s = design.section;
    auto& p = design.prototype;
    for (double* c : { &s.b0, &s.b1, &s.b2, &p.num2, &p.num1, &p.num0 })
        *c *= factor;
    return design;
}
} // namespace

// What a band reaches, measured once per rate, answers as the built-in models measured anew
// for every filter: the filters a model builds and the built-in bands at their limits, scaled
// to either side of the 0.1 dB slack and onto it, in every band, with the band's own frequency
// inside its range, beyond it on either side or unknown; one Widened per band serves them all,
// as a scope's does.
TEST (BandReachTest, AnswersAsTheBuiltInModelsMeasuredAnew)
{
    const double slack = std::sqrt (1.0232929922807541); // 0.1 dB in power
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int accepted = 0, refused = 0;

    for (const double rate : { 44100.0, 48000.0, 96000.0, 384000.0 })
    {
        BandReach reach;
        reach.prepare (rate);
        ASSERT_EQ (reach.getRate(), rate);
        BandReach::Widened widened[3];

        for (int band = 0; band < 3; ++band)
        {
            const double lowest = BandLimits::lowestFrequency[band], highest = BandLimits::highestFrequency[band];
            std::vector<SectionDesign> designs;

            for (const double hz : { lowest, highest, 3.0 * lowest, 7.0, 0.45 * rate })
            {
                const double f = hz / rate;
                for (const double g : { BandLimits::lowestGain, 0.7, 1.6, BandLimits::highestGain })
                {
                    designs.push_back (designPeak (g, 2.0, f, rate));
                    designs.push_back (designLowShelf (g, BandLimits::widestShelfQ, f, rate));
                    designs.push_back (designHighShelf (g, 0.4, f, rate));
                }
                for (const double factor : { 1.0, 1.01, slack * (1.0 - 1.0e-15), slack, slack * (1.0 + 1.0e-15), 1.05 })
                {
                    designs.push_back (
                        timesFactor (designBuiltInBand (3, band, 0, BandLimits::highestGain, f, rate), factor));
                    designs.push_back (
                        timesFactor (designBuiltInBand (0, band, 1, BandLimits::highestGain, f, rate), factor));
                }
            }

            for (const double bandFreq : { 0.5 * (lowest + highest), 0.0, nan, 3.0, 0.5 * lowest, 2.0 * highest })
            {
                for (const auto& d : designs)
                {
                    const bool reference = staysWithinBandReach (d.section, d.prototype, band, bandFreq, rate);
                    EXPECT_EQ (reach.allows (d.section, d.prototype, band, bandFreq, widened[band]), reference)
                        << rate << " Hz, band " << band << " at " << bandFreq << " Hz";
                    ++(reference ? accepted : refused);
                }
            }
        }
    }

    EXPECT_GT (accepted, 1000);
    EXPECT_GT (refused, 1000);
}

TEST (BandReachTest, RatesWithoutStepsOrBeyondTheTableAreNotPrepared)
{
    BandReach reach;
    reach.prepare (48000.0);
    for (const double rate : { 0.0, -48000.0, std::numeric_limits<double>::infinity(), 1.0e12 })
    {
        reach.prepare (rate);
        EXPECT_EQ (reach.getRate(), 0.0) << rate;
    }

    // No step below half of 20 Hz: nothing to refuse, as the reference finds.
    reach.prepare (20.0);
    BandReach::Widened widened;
    const auto loud = SectionDesign{ BiquadCoefficients::constant (100.0), AnalogPrototype::constant (100.0) };
    EXPECT_TRUE (reach.allows (loud.section, loud.prototype, 0, 100.0, widened));
    EXPECT_TRUE (staysWithinBandReach (loud.section, loud.prototype, 0, 100.0, 20.0));
}
} // namespace kestrune
