#include "engine/ExpressionFilter.h"
#include "engine/BandReach.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
constexpr double filterRate = 48000.0;

std::complex<double> analogue (const AnalogPrototype& p, std::complex<double> s)
{
    return (p.num2 * s * s + p.num1 * s + p.num0) / (p.den2 * s * s + p.den1 * s + p.den0);
}

/* The bilinear transform prewarped at fc maps the digital frequency f onto
   the normalised analogue frequency tan(pi f) / tan(pi fc), phase included. */
double warped (double f, double fc)
{
    return std::tan (pi * f / filterRate) / std::tan (pi * fc / filterRate);
}

void expectNear (std::complex<double> a, std::complex<double> b, double tolerance, const char* what)
{
    EXPECT_NEAR (a.real(), b.real(), tolerance) << what;
    EXPECT_NEAR (a.imag(), b.imag(), tolerance) << what;
}
} // namespace

TEST (ExpressionFilterTest, ANormalisedSectionFollowsItsPrototypeOnTheWarpedAxis)
{
    const double fc = 1000.0;
    const AnalogPrototype prototypes[] = {
        { 0, 0, 1, 0, 1, 1 },                  // first-order lowpass
        { 0, 0, 1, 1, 1.4142135623730951, 1 }, // Butterworth lowpass
        { 1, 0.5, 1, 1, 2, 1 },                // a bell
        { 2, 3, 0.5, 1, 0.7, 1 },              // anything stable
    };

    for (const auto& p : prototypes)
    {
        const SectionDesign d = designNormalisedSection (p, fc, filterRate);
        for (double f : { 20.0, 300.0, 1000.0, 5000.0, 18000.0 })
        {
            const auto wanted = analogue (p, { 0.0, warped (f, fc) });
            expectNear (transfer (d.section, f / filterRate), wanted, 1e-9, "digital");
            // The returned prototype is scaled to rad/s.
            expectNear (d.prototype.response (2.0 * pi * f), analogue (p, { 0.0, f / fc }), 1e-9, "prototype");
        }
    }

    // The Butterworth lowpass is 3 dB down at its frequency.
    const SectionDesign butterworth = designNormalisedSection ({ 0, 0, 1, 1, 1.4142135623730951, 1 }, fc, filterRate);
    EXPECT_NEAR (magnitudeDb (butterworth.section, fc / filterRate), -3.0103, 1e-4);
}

TEST (ExpressionFilterTest, ConstantSectionsAtAndAboveHalfTheRateOrWithoutSTerms)
{
    const SectionDesign gain = designNormalisedSection ({ 0, 0, 4, 0, 0, 1 }, 100.0, filterRate);
    EXPECT_EQ (gain.section.b0, 4.0);
    EXPECT_EQ (gain.section.b1, 0.0);
    EXPECT_EQ (gain.section.a1, 0.0);
    EXPECT_EQ (gain.section.a2, 0.0);

    EXPECT_TRUE (designNormalisedSection ({ 0, 0, 1, 0, 0, 1 }, 440.0, filterRate).section.isIdentity());

    // Above half the filterRate only the constant num0 / den0 is left; the prototype stays whole.
    const SectionDesign high = designNormalisedSection ({ 1, 1, 3, 1, 1, 2 }, 30000.0, filterRate);
    EXPECT_EQ (high.section.b0, 1.5);
    EXPECT_EQ (high.section.b2, 0.0);
    EXPECT_EQ (high.section.a2, 0.0);
    const double w = 2.0 * pi * 30000.0;
    EXPECT_DOUBLE_EQ (high.prototype.num2, 1.0 / (w * w));
    EXPECT_DOUBLE_EQ (high.prototype.den1, 1.0 / w);
}

TEST (ExpressionFilterTest, ParallelSectionsSumTheirResponses)
{
    // A lowpass at 500 Hz plus a scaled highpass at 3 kHz.
    const FirstOrderPrototype a{ 0, 1, 1, 1, 500.0 };
    const FirstOrderPrototype b{ 2, 0, 1, 1, 3000.0 };
    const SectionDesign d = designParallelSections (a, b, filterRate);

    auto firstOrder = [] (const FirstOrderPrototype& p, std::complex<double> s)
    { return (p.c1 * s + p.c0) / (p.e1 * s + p.e0); };
    for (double f : { 50.0, 500.0, 1500.0, 3000.0, 15000.0 })
    {
        const auto wanted = firstOrder (a, { 0.0, warped (f, a.freq) }) + firstOrder (b, { 0.0, warped (f, b.freq) });
        expectNear (transfer (d.section, f / filterRate), wanted, 1e-9, "digital");
        const auto wantedAnalogue = firstOrder (a, { 0.0, f / a.freq }) + firstOrder (b, { 0.0, f / b.freq });
        expectNear (d.prototype.response (2.0 * pi * f), wantedAnalogue, 1e-9, "prototype");
    }

    // A lowpass and a highpass at one frequency add up to 1 everywhere.
    const SectionDesign flat = designParallelSections ({ 0, 1, 1, 1, 800.0 }, { 1, 0, 1, 1, 800.0 }, filterRate);
    for (double f : { 10.0, 800.0, 20000.0 })
        EXPECT_NEAR (std::abs (transfer (flat.section, f / filterRate)), 1.0, 1e-12);

    // A section whose pole lands at z = 0 is kept, not replaced by the identity:
    // a highpass at a quarter of the filterRate has t = 1.
    const SectionDesign quarter =
        designParallelSections ({ 1, 0, 1, 1, filterRate / 4.0 }, { 0, 0, 0, 1, 100.0 }, filterRate);
    EXPECT_NEAR (magnitudeDb (quarter.section, 0.25), -3.0103, 1e-4);
    EXPECT_NEAR (std::abs (transfer (quarter.section, 0.0)), 0.0, 1e-12);

    // Both sections above half the filterRate leave their constants' sum.
    const SectionDesign constants =
        designParallelSections ({ 1, 3, 1, 2, 30000.0 }, { 1, 1, 5, 4, 40000.0 }, filterRate);
    EXPECT_EQ (constants.section.b0, 1.5 + 0.25);
    EXPECT_EQ (constants.section.b1, 0.0);
    EXPECT_EQ (constants.section.a1, 0.0);
}

TEST (ExpressionFilterTest, OnlyFiniteStableDesignsAreSafeToInstall)
{
    auto design = [] (BiquadCoefficients s, AnalogPrototype p) { return SectionDesign{ s, p }; };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    EXPECT_TRUE (isSafeToInstall (SectionDesign()));
    EXPECT_TRUE (isSafeToInstall (design ({ 0.01, 0, 0, 1.8, -0.81 }, { 0, 0, 1, 1, 1, 1 }))); // double pole at 0.9
    EXPECT_TRUE (isSafeToInstall (design ({ 1, 0, 0, 0, 0 }, { 0, 0, 1, -1, -2, -3 })));       // all signs flipped
    EXPECT_TRUE (isSafeToInstall (design ({ 1, 0, 0, 0, 0 }, { 0, 1, 0, 0, 1, 1 })));          // first order

    EXPECT_FALSE (isSafeToInstall (design ({ 1, 0, 0, 2.0, -1.0 }, {}))); // double pole at 1
    EXPECT_FALSE (isSafeToInstall (design ({ 1, 0, 0, 0.0, 1.0 }, {})));  // poles at +-1
    EXPECT_FALSE (isSafeToInstall (design ({ 1, 0, 0, 1.1, 0.0 }, {})));  // pole at 1.1
    EXPECT_FALSE (isSafeToInstall (design ({ 1, 0, 0, 0.0, -1.0 }, {}))); // poles on the unit circle
    EXPECT_FALSE (isSafeToInstall (design ({ nan, 0, 0, 0, 0 }, {})));
    EXPECT_FALSE (isSafeToInstall (design ({ 1, inf, 0, 0, 0 }, {})));
    EXPECT_FALSE (isSafeToInstall (design ({}, { 0, 0, 1, 1, 0, 1 })));  // resonance on the j axis
    EXPECT_FALSE (isSafeToInstall (design ({}, { 0, 0, 1, 1, -1, 1 }))); // right half-plane
    EXPECT_FALSE (isSafeToInstall (design ({}, { 0, 0, 1, 0, 1, 0 })));  // pole at s = 0
    EXPECT_FALSE (isSafeToInstall (design ({}, { 0, 0, 1, 0, 0, 0 })));  // no denominator
    EXPECT_FALSE (isSafeToInstall (design ({}, { 0, 0, nan, 0, 0, 1 })));
}

TEST (ExpressionFilterTest, NoDesignRisingAboveTheHighestBandGainIsSafe)
{
    auto design = [] (BiquadCoefficients s, AnalogPrototype p) { return SectionDesign{ s, p }; };
    const double highest = BandLimits::highestGain;

    EXPECT_TRUE (
        isSafeToInstall (design (BiquadCoefficients::constant (highest), AnalogPrototype::constant (highest))));
    EXPECT_TRUE (
        isSafeToInstall (design (BiquadCoefficients::constant (-highest), AnalogPrototype::constant (-highest))));
    EXPECT_FALSE (isSafeToInstall (design (BiquadCoefficients::constant (8.0), {}))); // +18.06 dB
    EXPECT_FALSE (isSafeToInstall (design ({}, AnalogPrototype::constant (-8.0))));
    EXPECT_FALSE (isSafeToInstall (design ({ 1, 0, 0, 1.8, -0.81 }, {})));    // +40 dB at DC
    EXPECT_FALSE (isSafeToInstall (design ({ 1, 0, 0, -1.8, -0.81 }, {})));   // at half the rate
    EXPECT_FALSE (isSafeToInstall (design ({ 0.1, 0, -0.1, 0, -0.98 }, {}))); // +20 dB at a quarter of the rate
    EXPECT_FALSE (isSafeToInstall (design ({}, { 0, 0, 1, 1, 0.01, 1 })));    // +40 dB at 1 rad/s
    EXPECT_FALSE (isSafeToInstall (design ({}, { 100, 0, 0, 1, 1, 1 })));     // +40 dB far up
}

TEST (ExpressionFilterTest, EveryBuiltInBandAtItsLimitsIsSafe)
{
    // What the built-in models design, over every range a band control can be given, passes the
    // check that holds expression filters to them: its slack covers rounding down to 1 Hz.
    const double gains[] = { BandLimits::lowestGain, 0.5, 1.0, 2.0, BandLimits::highestGain };
    const double frequencies[] = { 1.0, 30.0, 500.0, 1000.0, 10000.0, 40000.0, 100000.0 };

    for (const double rate : { 44100.0, 96000.0, 384000.0 })
        for (int model = 0; model < 4; ++model)
            for (int band = 0; band < 3; ++band)
                for (int shape = 0; shape < 2; ++shape)
                    for (const double g : gains)
                        for (const double hz : frequencies)
                        {
                            const SectionDesign d = designBuiltInBand (model, band, shape, g, hz / rate, rate);
                            EXPECT_TRUE (isSafeToInstall (d) &&
                                         staysWithinBandReach (d.section, d.prototype, band, hz, rate))
                                << rate << " " << model << " " << band << " " << shape << " " << g << " " << hz;
                        }

    for (const double rate : { 44100.0, 384000.0 })
        for (const double g : gains)
            for (const double hz : frequencies)
            {
                // The widest shelves and the narrowest bell an expression may build, in their bands.
                const double f = hz / rate;
                const SectionDesign low = designLowShelf (g, BandLimits::widestShelfQ, f, rate);
                const SectionDesign high = designHighShelf (g, BandLimits::widestShelfQ, f, rate);
                const SectionDesign bell = designPeak (g, 2.9, f, rate);
                EXPECT_TRUE (isSafeToInstall (low) && staysWithinBandReach (low.section, low.prototype, 0, hz, rate))
                    << g << " " << hz;
                EXPECT_TRUE (isSafeToInstall (high) && staysWithinBandReach (high.section, high.prototype, 2, hz, rate))
                    << g << " " << hz;
                EXPECT_TRUE (isSafeToInstall (bell) && staysWithinBandReach (bell.section, bell.prototype, 1, hz, rate))
                    << g << " " << hz;
            }
}
} // namespace kestrune
