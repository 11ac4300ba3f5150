/*
 * Tests the auto gain from its frequency grid up to the factor a core derives from its band
 * designs. The first tests check the grid and its weighted level alone; the later ones design
 * bands on an EqCore and read the factor through EqProbe, which reaches the core's internal state.
 * A boost should give a factor below 1 and a cut one above 1, while bypassed or pass-through bands
 * should leave it at exactly 1. The last test checks that redesigning bands with auto gain on
 * takes no heap memory.
 */
#include "engine/AutoGainGrid.h"
#include "engine/EqCore.h"
#include "engine/S_Sample.h"
#include "support/EqProbe.h"

#include "AllocationCounter.h"
#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kestrune
{
using kestrune::test::dbToGain;
using kestrune::test::pi;

namespace
{
using Response = std::array<std::complex<double>, AutoGainGrid::pointCount>;

Response constantResponse (std::complex<double> value)
{
    Response r;
    r.fill (value);
    return r;
}
} // namespace

TEST (AutoGainGridTest, GridRunsFrom20HzTo20480HzInThirdOctaves)
{
    const AutoGainGrid grid;
    ASSERT_EQ (AutoGainGrid::pointCount, 31);
    EXPECT_NEAR (grid.frequencies[0], 20.0, 1e-12);
    // Fifteen third-octaves are five octaves: 20 * 2^5 = 640.
    EXPECT_NEAR (grid.frequencies[15], 640.0, 1e-10);
    // Ten octaves above 20 Hz is nominally 20480, but the grid's own arithmetic ends a few units
    // in the last place higher. The exact comparison pins that rounding, so even a mathematically
    // equal rewrite of the grid can fail here.
    EXPECT_EQ (grid.frequencies[30], 20480.000000000007);
    EXPECT_NE (grid.frequencies[30], 20480.0);
    for (int i = 1; i < 31; ++i)
        EXPECT_NEAR (grid.frequencies[(size_t) i] / grid.frequencies[(size_t) i - 1], std::cbrt (2.0), 1e-12);

    // Pink weighting times C-weighting, which is 0 dB near 1 kHz and falls towards both ends.
    EXPECT_NEAR (grid.weights[0] * 20.0, 0.2399, 0.005);              // C at 20 Hz: -6.2 dB, squared
    // Multiplying by the frequency cancels the pink 1/f part and leaves the squared C-weighting,
    // close to 1 here.
    EXPECT_NEAR (grid.weights[14] * grid.frequencies[14], 1.0, 0.01); // about 508 Hz
    EXPECT_NEAR (grid.referenceRms, 2.3230082459240933, 1e-14);
}

TEST (AutoGainGridTest, WeightedLevelIsRelativeToAFlatResponse)
{
    const AutoGainGrid grid;
    EXPECT_EQ (grid.weightedRms (constantResponse (1.0).data()), 1.0);
    EXPECT_NEAR (grid.weightedRms (constantResponse (0.5).data()), 0.5, 1e-15);
    // The phase of 1 radian must not matter: only the magnitude of 2 counts.
    EXPECT_NEAR (grid.weightedRms (constantResponse (std::polar (2.0, 1.0)).data()), 2.0, 1e-14);
    // A silent response reads as a small floor and not as 0, so dividing by the level stays
    // finite.
    EXPECT_EQ (grid.weightedRms (constantResponse (0.0).data()), 1e-6);

    Response withInfinity = constantResponse (1.0);
    // One point with an infinite imaginary part is enough to make the whole level infinite.
    withInfinity[3] = { 1.0, std::numeric_limits<double>::infinity() };
    EXPECT_TRUE (std::isinf (grid.weightedRms (withInfinity.data())));
}

TEST (AutoGainGridTest, CoreFactorOfABellAtOneKilohertz)
{
    // The same 6 dB bell gives a different factor per model because each derives its own Q from
    // the gain. The German 0.68317 amounts to about -3.3 dB.
    const double expected[] = { 0.73086, 0.68796, 0.68317, 0.75839 }; // American, British, German, Soviet
    for (int model = 0; model < 4; ++model)
    {
        EqCore<S_Sample> core;
        EqProbe::modelType (core) = model;
        core.prepare (192000.0, 192000.0);
        core.setAutoGainOn (true);
        EXPECT_EQ (EqProbe::autoGainFactor (core), 1.0); // nothing designed yet

        // Frequencies are passed as fractions of the rate, here about 0.0052.
        core.designBand (1, BandShape::midBell, false, 1000.0 / 192000.0, dbToGain (6.0));
        EXPECT_NEAR (EqProbe::autoGainFactor (core), expected[model], 1e-5) << model;

        // Bypassing every band returns exactly to 1.
        core.designBand (1, BandShape::midBell, true, 1000.0 / 192000.0, dbToGain (6.0));
        EXPECT_EQ (EqProbe::autoGainFactor (core), 1.0) << model;
    }
}

TEST (AutoGainGridTest, FlatIdentityAndOffCasesLeaveTheFactorAlone)
{
    EqCore<double> core;
    core.prepare (48000.0, 48000.0);
    core.setAutoGainOn (true);

    // Identity sections everywhere: exactly 1.
    core.designBand (2, BandShape::shelf, false, 0.45, 4.0);
    // A high shelf at 0.45 of the rate is designed as a pass-through, so its gain of 4 has no
    // effect on the factor.
    EXPECT_EQ (EqProbe::autoGainFactor (core), 1.0);

    // Off: computeAutoGain keeps whatever the factor was.
    core.designBand (0, BandShape::bell, false, 0.002, 4.0);
    const double boosted = EqProbe::autoGainFactor (core);
    EXPECT_LT (boosted, 1.0);
    core.setAutoGainOn (false);
    // This cut would lift the factor above 1 if it were still being computed, so an unchanged
    // value shows that it was not.
    core.designBand (0, BandShape::bell, false, 0.002, 0.25);
    EXPECT_EQ (EqProbe::autoGainFactor (core), boosted);

    // Deferred cores leave it to their owner.
    EqProbe::autoGainOn (core) = true;
    EqProbe::autoGainDeferred (core) = true;
    // Unity gain would bring the factor back to about 1 if the core recomputed it now.
    core.designBand (0, BandShape::bell, false, 0.002, 1.0);
    EXPECT_EQ (EqProbe::autoGainFactor (core), boosted);
    EqProbe::autoGainDeferred (core) = false;

    // The high pass never counts.
    core.computeAutoGain();
    // Computed afresh with the bell at unity gain, so the comparison below differs only by the
    // high pass.
    const double withoutHighPass = EqProbe::autoGainFactor (core);
    // The first argument bypasses the filter, so false switches the high pass in.
    core.setHighPass (false, 200.0 / 48000.0);
    EXPECT_EQ (EqProbe::autoGainFactor (core), withoutHighPass);

    // An unprepared core has nothing to measure on.
    EqCore<double> unprepared;
    EqProbe::autoGainOn (unprepared) = true;
    unprepared.designBand (1, 0, false, 0.01, 4.0);
    EXPECT_EQ (EqProbe::autoGainFactor (unprepared), 1.0);
}

TEST (AutoGainGridTest, ResponsesIncludeTheHighPassOnlyInTheFullOutput)
{
    EqCore<double> core;
    core.prepare (48000.0, 48000.0);
    core.designBand (1, BandShape::midBell, false, 1000.0 / 48000.0, 2.0);
    core.setHighPass (false, 100.0 / 48000.0);

    Response out, bands;
    // The full output goes to the first array and the bands alone to the second. The last argument
    // chooses the analogue prototypes instead of the digital band sections.
    core.computeResponse (EqProbe::responseTable (core), out.data(), bands.data(), false);
    for (int i = 0; i < 31; ++i)
    {
        const double f = EqProbe::autoGainGrid (core).frequencies[(size_t) i] / 48000.0;
        const auto bell = kestrune::test::transfer (EqProbe::bandFilters (core)[1].getCoefficients(), f);
        const auto highPass = kestrune::test::transfer (EqProbe::hpFirstOrder (core).getCoefficients(), f) *
                              kestrune::test::transfer (EqProbe::hpSecondOrder (core).getCoefficients(), f);
        // The complex values are subtracted before taking the magnitude, so a phase error fails as
        // well as a level error.
        EXPECT_NEAR (std::abs (bands[(size_t) i] - bell), 0.0, 1e-12) << i;
        EXPECT_NEAR (std::abs (out[(size_t) i] - bell * highPass), 0.0, 1e-12) << i;
    }

    // From the prototypes: the analogue bell, 2 at its centre.
    core.computeResponse (EqProbe::responseTable (core), out.data(), nullptr, true);
    const AnalogPrototype& p = EqProbe::bandPrototypes (core)[1];
    EXPECT_NEAR (std::abs (p.response (2.0 * pi * 1000.0)), 2.0, 1e-12);
    // Dividing the output at 640 Hz by the analogue bell leaves only the high pass. That must
    // equal the response of its digital sections, which shows that the high pass is taken from its
    // coefficients even when the bands come from prototypes.
    EXPECT_NEAR (std::abs (out[15] / EqProbe::bandPrototypes (core)[1].response (
                                         2.0 * pi * EqProbe::autoGainGrid (core).frequencies[15])),
                 std::abs (kestrune::test::transfer (EqProbe::hpFirstOrder (core).getCoefficients(), 640.0 / 48000.0) *
                           kestrune::test::transfer (EqProbe::hpSecondOrder (core).getCoefficients(), 640.0 / 48000.0)),
                 1e-9);
}

TEST (AutoGainGridTest, BandDesignsWithAutoGainAllocateNothing)
{
    // Band designs run on the audio thread when it applies parameter changes.
    EqCore<S_Sample> stereo;
    EqCore<double> mono;
    stereo.prepare (176400.0, 176400.0);
    mono.prepare (48000.0, 48000.0);
    stereo.setAutoGainOn (true);
    mono.setAutoGainOn (true);

    {
        // Checks the counter itself first: four doubles in a vector take one allocation. Without
        // this, a counter that never counted would let the zero below pass.
        const kestrune::test::ScopedAllocationCount probe;
        std::vector<double> buffer (4);
        buffer[1] = EqProbe::autoGainFactor (stereo);
        ASSERT_EQ (probe.count(), 1); // the counter sees this thread's allocations
        EqProbe::autoGainFactor (mono) = buffer[1];
    }

    // Started after both cores are prepared, so memory taken by prepare does not count.
    const kestrune::test::ScopedAllocationCount allocations;
    for (int model = 0; model < 4; ++model)
    {
        EqProbe::modelType (stereo) = EqProbe::modelType (mono) = model;
        for (int band = 0; band < 3; ++band)
            for (int shape = 0; shape < 2; ++shape)
            {
                stereo.designBand (band, shape, false, 0.004 * (band + 1), dbToGain (9.0));
                mono.designBand (band, shape, false, 0.02 * (band + 1), dbToGain (-9.0));
            }
        stereo.setHighPass (false, 0.001);
        mono.setHighPass (model % 2 == 0, 0.002);
    }
    EXPECT_EQ (allocations.count(), 0);
    // The stereo core received only boosts and the mono core only cuts, so factors on opposite
    // sides of 1 show that auto gain really ran during the count.
    EXPECT_LT (EqProbe::autoGainFactor (stereo), 1.0);
    EXPECT_GT (EqProbe::autoGainFactor (mono), 1.0);
}
} // namespace kestrune
