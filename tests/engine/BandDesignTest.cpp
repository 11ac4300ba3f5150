/*
 * Tests how a band's model, shape, gain and frequency become a digital biquad section and its
 * analogue prototype. Some tests go through EqCore::designBand and measure the resulting section,
 * others call the design functions directly to look at Q, prototypes and limiting cases.
 * Frequencies are fractions of the sample rate throughout, and gains are linear factors. Besides
 * the response curves, the tests fix which band masks a design sets, that filter history survives
 * a redesign, and that extreme or invalid settings still give finite, stable coefficients.
 */
#include "engine/BandDesign.h"
#include "engine/EqCore.h"
#include "engine/S_Sample.h"
#include "support/EqProbe.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// At this rate even 10 kHz is only 0.052 of the rate, far below the 0.39 from which most high
// shelves become a pass-through.
constexpr double designRate = 192000.0;
const char* const modelNames[] = { "American", "British", "German", "Soviet" };

// Measures the one band's section by itself, without the other bands or the high pass.
double bandDb (const EqCore<double>& core, int band, double hz)
{
    return magnitudeDb (EqProbe::bandFilters (core)[band].getCoefficients(), hz / designRate);
}

// Returns the core it was given, with the model set before prepare; the caller keeps ownership.
EqCore<double>& preparedCore (EqCore<double>& core, int model)
{
    EqProbe::modelType (core) = model;
    core.prepare (designRate, designRate);
    return core;
}
} // namespace

TEST (BandDesignTest, EveryBellHasExactlyItsGainAtTheCentreFrequency)
{
    for (int model = 0; model < 4; ++model)
        for (double hz : { 100.0, 1000.0, 10000.0 })
            for (double db : { 6.0, -6.0 })
                for (int band = 0; band < 3; ++band)
                {
                    EqCore<double> core;
                    preparedCore (core, model);
                    // The middle band numbers its shapes separately, so its bell has its own
                    // constant.
                    const int bell = band == 1 ? BandShape::midBell : BandShape::bell;
                    // The low band is accepted at 10 kHz too: the engine does not apply the
                    // narrower ranges of the product's parameters.
                    ASSERT_TRUE (core.designBand (band, bell, false, hz / designRate, dbToGain (db)));
                    EXPECT_NEAR (bandDb (core, band, hz), db, 1e-9)
                        << modelNames[model] << " band " << band << " at " << hz << " Hz, " << db << " dB";
                    // Far from the centre the bell returns to 0 dB.
                    EXPECT_NEAR (bandDb (core, band, hz / 100.0), 0.0, 0.05);
                }
}

TEST (BandDesignTest, BellQFollowsTheGainPerModel)
{
    struct Case
    {
        int model;
        double db, q;
    };
    // The two American rows at and just below 12 dB expect the same Q, so the curve must not jump
    // there. The Soviet bell widens with boost, from Q 1 at 1 dB to 0.339 at 18 dB. The last row
    // uses a model number that does not exist and expects the fallback of 0.5.
    const Case cases[] = {
        { EqModel::american, 12.0, 0.613581 },
        { EqModel::american, 11.9999999, 0.613581 },
        { EqModel::american, 0.0, 0.186417 },
        { EqModel::british, 0.0, 0.222419 },
        { EqModel::british, -6.0, 1.104415 },
        { EqModel::german, 0.0, 0.266052 },
        { EqModel::soviet, 1.0, 1.0 },
        { EqModel::soviet, 6.0, 0.608819 },
        { EqModel::soviet, 18.0, 0.339401 },
        { EqModel::soviet, -6.0, 0.754115 },
        { 7, 6.0, 0.5 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (bellQForGain (c.model, dbToGain (c.db)), c.q, 1e-6) << c.model << " at " << c.db << " dB";

    // The Soviet low shelf swaps the ratios, so its 6 dB boost is as narrow as the bell's 6 dB cut.
    EXPECT_NEAR (sovietQ (dbToGain (6.0), 0.75, 0.5), 0.754115, 1e-6);

    // The narrow mid bell: Q larger by sqrt 2, so the analogue s-term A / (Q W) smaller by it.
    const SectionDesign wide = designBuiltInBand (EqModel::german, 1, BandShape::midBell, 2.0, 0.01, designRate);
    const SectionDesign narrow =
        designBuiltInBand (EqModel::german, 1, BandShape::midNarrowBell, 2.0, 0.01, designRate);
    EXPECT_NEAR (wide.prototype.num1 / narrow.prototype.num1, std::sqrt (2.0), 1e-14);
    // The low band's bell must match the middle band's wide bell exactly, so this comparison has
    // no tolerance.
    const SectionDesign lowBell = designBuiltInBand (EqModel::german, 0, BandShape::bell, 2.0, 0.01, designRate);
    EXPECT_EQ (lowBell.prototype.num1, wide.prototype.num1);
}

TEST (BandDesignTest, LowShelfHasItsGainAtDcNoneAtNyquistAndHalfAtItsFrequency)
{
    for (int model = 0; model < 4; ++model)
    {
        EqCore<double> core;
        preparedCore (core, model);
        // The gain of 6 dB is a factor of 1.995. Half of it in decibels is the square root, 1.413,
        // which is the 3 dB expected at the corner frequency.
        core.designBand (0, BandShape::shelf, false, 100.0 / designRate, dbToGain (6.0));
        SCOPED_TRACE (modelNames[model]);
        EXPECT_NEAR (bandDb (core, 0, 0.0), 6.0, 5e-4);
        EXPECT_NEAR (bandDb (core, 0, designRate / 2.0), 0.0, 5e-4);
        EXPECT_NEAR (bandDb (core, 0, 100.0), 3.0, 5e-4);
    }
}

TEST (BandDesignTest, HighShelfIsHalfwayAtItsFrequency)
{
    const double expected[] = { 3.0, 3.025, 3.0, 3.0 }; // the British shelf is prewarped at its moved corner
    for (int model = 0; model < 4; ++model)
    {
        EqCore<double> core;
        preparedCore (core, model);
        core.designBand (2, BandShape::shelf, false, 10000.0 / designRate, dbToGain (6.0));
        SCOPED_TRACE (modelNames[model]);
        // A high shelf is the mirror image of the low one: nothing at DC, half the decibels at its
        // corner and the full 6 dB at half the rate.
        EXPECT_NEAR (bandDb (core, 2, 10000.0), expected[model], 5e-4);
        EXPECT_NEAR (bandDb (core, 2, 0.0), 0.0, 1e-9);
        EXPECT_NEAR (bandDb (core, 2, designRate / 2.0), 6.0, 0.1);
    }
}

TEST (BandDesignTest, HighShelfFromPoint39OfTheRateIsThePassThroughWithAShelfPrototype)
{
    for (double f : { 0.39, 0.45, 0.5, 0.7 })
    {
        // The arguments are gain, Q, frequency as a fraction of the rate, and the rate. 0.39
        // itself must already give the pass-through.
        const SectionDesign design = designHighShelf (4.0, 0.5, f, 48000.0);
        EXPECT_TRUE (design.section.isIdentity()) << f;
        const double corner = 2.0 * pi * f * 48000.0;
        // Four decades below the corner the prototype has gain 1 and four decades above it gain 4,
        // so the shelf survives there although the digital section does nothing.
        EXPECT_NEAR (std::abs (design.prototype.response (corner * 1e-4)), 1.0, 1e-6);
        EXPECT_NEAR (std::abs (design.prototype.response (corner * 1e4)), 4.0, 1e-5);
    }

    // The British shelf has no such guard: it stays a shelf where its corner allows.
    const SectionDesign british = designSimpleShelf (ShelfSide::high, 4.0, 0.2, 0.4, 48000.0);
    EXPECT_FALSE (british.section.isIdentity());
}

TEST (BandDesignTest, BandSetsFollowBypassGainAndExactIdentity)
{
    EqCore<double> core;
    preparedCore (core, EqModel::american);

    core.designBand (0, BandShape::shelf, false, 0.001, 2.0);
    core.designBand (1, BandShape::midBell, false, 0.01, 1.0); // 0 dB
    core.designBand (2, BandShape::shelf, false, 0.45, 2.0);   // pass-through from 0.39 on
    // Bit 0 is the low band, so 0b101 means low and high. The middle band at 0 dB is enabled but
    // is no boost. The high band counts as a boost because of its requested gain, even though its
    // section is a pass-through, and it alone is marked as identity.
    EXPECT_EQ (EqProbe::enabledBands (core).to_ulong(), 0b111u);
    EXPECT_EQ (EqProbe::processedBands (core).to_ulong(), 0b111u);
    EXPECT_EQ (EqProbe::boostBands (core).to_ulong(), 0b101u);
    EXPECT_EQ (EqProbe::identityBands (core).to_ulong(), 0b100u);

    // 0 dB responds with 1 everywhere without being the identity.
    for (double f : { 0.0, 0.003, 0.01, 0.2, 0.5 })
        EXPECT_NEAR (std::abs (transfer (EqProbe::bandFilters (core)[1].getCoefficients(), f)), 1.0, 1e-12) << f;

    // Bypass leaves the masks, even with a boost, and keeps the design.
    const double lowB0 = EqProbe::bandFilters (core)[0].b0;
    // The gain changes from 2 to 4 together with the bypass, so an unchanged b0 below shows that a
    // bypassed call keeps the previous coefficients.
    core.designBand (0, BandShape::shelf, true, 0.001, 4.0);
    EXPECT_EQ (EqProbe::enabledBands (core).to_ulong(), 0b110u);
    EXPECT_EQ (EqProbe::processedBands (core).to_ulong(), 0b110u);
    EXPECT_EQ (EqProbe::boostBands (core).to_ulong(), 0b100u);
    EXPECT_EQ (EqProbe::bandFilters (core)[0].b0, lowB0);

    // A band outside 0..2 is refused and changes nothing.
    EXPECT_FALSE (core.designBand (3, 0, false, 0.01, 2.0));
    EXPECT_FALSE (core.designBand (-1, 0, false, 0.01, 2.0));
    EXPECT_EQ (EqProbe::enabledBands (core).to_ulong(), 0b110u);
}

TEST (BandDesignTest, DesignsKeepTheSectionHistory)
{
    EqCore<S_Sample> core;
    core.prepare (48000.0, 48000.0);
    // One sample goes through the section before any band is designed, which passes it unchanged
    // and leaves it in x1 and y1.
    EqProbe::bandFilters (core)[1].processSample (S_Sample (0.5, -0.5));
    // Designing replaces the coefficients only. Clearing the history here would disturb the
    // running signal at each parameter change.
    core.designBand (1, 0, false, 0.02, 3.0);
    EXPECT_EQ (EqProbe::bandFilters (core)[1].x1.left(), 0.5);
    EXPECT_EQ (EqProbe::bandFilters (core)[1].y1.right(), -0.5);
}

// Runs 13860 designs: five models, three bands, three shapes, 14 frequencies, 11 gains, each with
// and without bypass. The values include zero, negative, infinite and NaN input as well as
// frequencies past half the rate.
TEST (BandDesignTest, DegenerateSettingsGiveFiniteStableSections)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // From 4.8 Hz at 48 kHz, a quarter of the lowest band frequency, to far beyond half the designRate.
    const double frequencies[] = {
        1e-4, 0.001, 0.2, 0.3899, 0.39, 0.45, 0.4999, 0.5, 0.5001, 0.75, 3.0, 0.0, -0.1, nan
    };
    const double gains[] = { dbToGain (-18.0), 1.0, dbToGain (18.0), 1e-3, 1e3, 1e-9, 0.0, 1e12, -1.0, nan, inf };

    for (int model = 0; model < 5; ++model)
        for (int band = 0; band < 3; ++band)
            for (int shape = 0; shape < 3; ++shape)
                for (double f : frequencies)
                    for (double g : gains)
                        for (bool bypass : { false, true })
                        {
                            // A fresh core for each case keeps a bad design from influencing the
                            // next one, auto gain factor included.
                            EqCore<double> core;
                            EqProbe::modelType (core) = model == 4 ? 9 : model; // 9: an unknown model value
                            EqProbe::autoGainOn (core) = true;
                            core.prepare (48000.0, 48000.0);
                            // Even a NaN frequency or gain is accepted, so the result of
                            // designBand says nothing about whether these values were usable.
                            ASSERT_TRUE (core.designBand (band, shape, bypass, f, g));

                            const BiquadCoefficients c = EqProbe::bandFilters (core)[band].getCoefficients();
                            const bool finite = std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) &&
                                                std::isfinite (c.a1) && std::isfinite (c.a2);
                            // Finiteness is asserted before stability, so a NaN coefficient is
                            // reported as such and never reaches isStable.
                            ASSERT_TRUE (finite) << "model " << model << " band " << band << " shape " << shape << " f "
                                                 << f << " g " << g;
                            ASSERT_TRUE (isStable (c)) << "model " << model << " band " << band << " shape " << shape
                                                       << " f " << f << " g " << g;
                            ASSERT_TRUE (std::isfinite (EqProbe::autoGainFactor (core)));
                        }

    // Half the designRate and beyond, where the cotangent vanishes: the constant the formulas reduce to.
    EXPECT_TRUE (designPeak (2.0, 0.7, 0.5, 48000.0).section.isIdentity());
    // With the corner at half the rate, the whole band lies below it, so a low shelf becomes its
    // plain gain of 2 with no feedback.
    EXPECT_EQ (designLowShelf (2.0, 0.7, 0.5, 48000.0).section.b0, 2.0);
    EXPECT_EQ (designLowShelf (2.0, 0.7, 0.5, 48000.0).section.a1, 0.0);
    // The British shelves test their moved corner: f / 3.54 (high) and f / 0.282 (low) at 6 dB.
    EXPECT_TRUE (designSimpleShelf (ShelfSide::high, 2.0, 0.2, 1.8, 48000.0).section.isIdentity());
    // The moved corner decides: 1.8 / 3.54 is 0.508, beyond half the rate, while 1.7 / 3.54 is
    // 0.480 and still gives a filter.
    EXPECT_FALSE (designSimpleShelf (ShelfSide::high, 2.0, 0.2, 1.7, 48000.0).section.isIdentity());
    EXPECT_EQ (designSimpleShelf (ShelfSide::low, 2.0, 0.2, 0.15, 48000.0).section.b0, 2.0);
    // On the low side 0.15 / 0.282 is 0.532 and collapses to the constant, while 0.14 / 0.282 is
    // 0.496 and remains a shelf.
    EXPECT_NE (designSimpleShelf (ShelfSide::low, 2.0, 0.2, 0.14, 48000.0).section.a1, 0.0);
    // ... with the analogue response kept in the prototype.
    EXPECT_NEAR (std::abs (designPeak (2.0, 0.7, 0.5, 48000.0).prototype.response (2.0 * pi * 24000.0)), 2.0, 1e-12);

    // Q <= 0: the constant in both forms.
    const SectionDesign flat = designLowShelf (3.0, 0.0, 0.01, 48000.0);
    // Without a usable Q the low shelf falls back to its gain as a constant, in the section and in
    // the prototype alike, whereas the bell and the high shelf below fall back to a pass-through.
    EXPECT_EQ (flat.section.b0, 3.0);
    EXPECT_EQ (flat.section.b1, 0.0);
    EXPECT_EQ (flat.prototype.num0, 3.0);
    EXPECT_EQ (flat.prototype.num1, 0.0);
    EXPECT_TRUE (designPeak (3.0, -1.0, 0.01, 48000.0).section.isIdentity());
    EXPECT_TRUE (designHighShelf (3.0, 0.0, 0.01, 48000.0).section.isIdentity());
}
} // namespace kestrune
