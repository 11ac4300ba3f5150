/*
 * Checks that a text expression can stand in for the built-in band designs. A test prepares a
 * core, gives its scope an expression, sets the model type to custom and calls designBand, which
 * evaluates the expression and installs the sections it names. EqProbe then reads coefficients,
 * prototypes and band flags, to be compared with direct calls of the design functions. The final
 * test shares a parsed expression between threads, with a mutex around the pending core and an
 * atomic pointer for the hand-over.
 */
#include "engine/BandDesign.h"
#include "engine/EqCore.h"
#include "engine/S_Sample.h"
#include "support/EqProbe.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
constexpr double customModelRate = 48000.0;

// The model type changes only once the text has parsed. ASSERT_TRUE returns from this helper
// alone, so after a failed parse the calling test runs on with the model type it had.
template <typename T>
void prepareCustom (EqCore<T>& core, const juce::String& model)
{
    core.prepare (customModelRate, customModelRate);
    EqProbe::autoGainOn (core) = true;
    ASSERT_TRUE (EqProbe::scope (core).setExpression (model)) << EqProbe::scope (core).getErrorText();
    EqProbe::modelType (core) = EqModel::custom;
}

// Exact equality, no tolerance: the expression has to reach the same arithmetic with the same
// arguments, and a rounding difference in the last bit already fails.
template <typename T>
void expectBandIs (const EqCore<T>& core, int band, const SectionDesign& d)
{
    const BiquadCoefficients c = EqProbe::bandFilters (core)[band].getCoefficients();
    EXPECT_EQ (c.b0, d.section.b0) << "band " << band;
    EXPECT_EQ (c.b1, d.section.b1) << "band " << band;
    EXPECT_EQ (c.b2, d.section.b2) << "band " << band;
    EXPECT_EQ (c.a1, d.section.a1) << "band " << band;
    EXPECT_EQ (c.a2, d.section.a2) << "band " << band;
    const AnalogPrototype& p = EqProbe::bandPrototypes (core)[band];
    EXPECT_EQ (p.num1, d.prototype.num1) << "band " << band;
    EXPECT_EQ (p.den1, d.prototype.den1) << "band " << band;
    EXPECT_EQ (p.num0, d.prototype.num0) << "band " << band;
}

// Finiteness is tested before isStable, so the stability test sees finite coefficients only.
template <typename T>
bool allBandsFiniteAndStable (const EqCore<T>& core)
{
    for (int b = 0; b < 3; ++b)
    {
        const BiquadCoefficients c = EqProbe::bandFilters (core)[b].getCoefficients();
        const AnalogPrototype& p = EqProbe::bandPrototypes (core)[b];
        for (double v : { c.b0, c.b1, c.b2, c.a1, c.a2, p.num2, p.num1, p.num0, p.den2, p.den1, p.den0 })
            if (!std::isfinite (v))
                return false;
        if (!isStable (c))
            return false;
    }
    return std::isfinite (EqProbe::autoGainFactor (core));
}

// 27 designs on one core, with a cut, unity and a boost among the gains. The shelf shape passed to
// designBand has no effect, because the expression asks for a peak.
template <typename T>
void peakByExpressionIsTheBuiltInPeak()
{
    EqCore<T> core;
    prepareCustom (core, "filter(band, peak(gain, 1, freq))");

    for (int band = 0; band < 3; ++band)
        for (double hz : { 30.0, 1000.0, 12345.0 })
            for (double g : { 0.13, 1.0, 7.0 })
            {
                ASSERT_TRUE (core.designBand (band, BandShape::shelf, false, hz / customModelRate, g));
                expectBandIs (core, band, designPeak (g, 1.0, hz / customModelRate, customModelRate));
                EXPECT_EQ (EqProbe::scope (core).getErrorText(), "");
            }
}
} // namespace

TEST (EqCoreCustomModelTest, APeakByExpressionIsTheBuiltInPeakDesign)
{
    peakByExpressionIsTheBuiltInPeak<double>();
    peakByExpressionIsTheBuiltInPeak<S_Sample>();
}

TEST (EqCoreCustomModelTest, AModelChoosesOneOfTheFiltersItBuiltPerBand)
{
    EqCore<S_Sample> core;
    // Both calls inside the if are evaluated and each builds a filter; the if then yields the id
    // of one of them, and filter installs that one.
    prepareCustom (core, "filter(band, if(typeLowShelf, lowshelf(gain, 0.7, freq), peak(gain, 1, freq)))");

    const double f = 200.0 / customModelRate;
    core.designBand (0, BandShape::shelf, false, f, 2.0);
    EXPECT_EQ (EqProbe::scope (core).getFilterRecords().size(), 2u); // both branches were built: 1000 and 1001
    expectBandIs (core, 0, designLowShelf (2.0, 0.7, f, customModelRate));

    core.designBand (1, BandShape::shelf, false, f, 0.5);
    EXPECT_EQ (EqProbe::scope (core).getFilterRecords().size(), 2u);
    expectBandIs (core, 1, designPeak (0.5, 1.0, f, customModelRate));

    core.designBand (2, BandShape::shelf, false, f, 3.0); // a shelf, but not a low one
    expectBandIs (core, 2, designPeak (3.0, 1.0, f, customModelRate));
    expectBandIs (core, 0, designLowShelf (2.0, 0.7, f, customModelRate)); // untouched

    // Bit n stands for band n: the gains 2, 0.5 and 3 make bands 0 and 2 boosts, hence 0b101.
    EXPECT_EQ (EqProbe::boostBands (core).to_ulong(), 0b101u);
    EXPECT_TRUE (EqProbe::identityBands (core).none());
}

TEST (EqCoreCustomModelTest, AModelMaySetAnyBandAndLeavesOthersAsTheyWere)
{
    EqCore<double> core;
    core.prepare (customModelRate, customModelRate);
    core.designBand (0, BandShape::shelf, false, 0.01, 2.0); // American, before the model
    const SectionDesign american =
        designBuiltInBand (EqModel::american, 0, BandShape::shelf, 2.0, 0.01, customModelRate);

    // One evaluation sets two bands, whichever band designBand was called for. Band 0 is not
    // named, so its section stays.
    ASSERT_TRUE (EqProbe::scope (core).setExpression ("filter(2, unity()) + filter(1, peak(gain_0, 1, 1000))"));
    EqProbe::modelType (core) = EqModel::custom;
    core.designBand (0, BandShape::shelf, true, 0.01, 4.0); // bypassed: the band's values stay
    // The expression fixes 1000 Hz and takes band 0's gain, so neither the 0.1 (4800 Hz) nor the
    // gain 1 passed here reaches the section. The bypassed call above did not store its 4.0.
    core.designBand (1, BandShape::shelf, false, 0.1, 1.0);

    expectBandIs (core, 0, american);
    expectBandIs (core, 1,
                  designPeak (2.0, 1.0, 1000.0 / customModelRate, customModelRate)); // gain_0 from before the bypass
    EXPECT_TRUE (EqProbe::bandFilters (core)[2].isIdentity());
    EXPECT_EQ (EqProbe::identityBands (core).to_ulong(), 0b100u);
    // Band 2 got a filter from the model, but designBand was not called for it, so its enabled bit
    // stays clear.
    EXPECT_EQ (EqProbe::enabledBands (core).to_ulong(), 0b010u);
}

TEST (EqCoreCustomModelTest, AModelThatFailsToParseLeavesTheBuiltInModel)
{
    EqCore<double> core;
    core.prepare (customModelRate, customModelRate);
    EqProbe::modelType (core) = EqModel::german;

    // The product's rule: the model becomes custom only for a text that parses.
    if (EqProbe::scope (core).setExpression ("peak(1,2"))
        EqProbe::modelType (core) = EqModel::custom;
    EXPECT_EQ (EqProbe::scope (core).getErrorText(), "parse error: Expected \")\"");

    core.designBand (1, BandShape::shelf, false, 0.02, 2.0);
    expectBandIs (core, 1, designBuiltInBand (EqModel::german, 1, BandShape::shelf, 2.0, 0.02, customModelRate));
}

TEST (EqCoreCustomModelTest, InstallingAFilterKeepsTheBandsHistory)
{
    EqCore<S_Sample> core;
    prepareCustom (core, "filter(band, peak(gain, 1, freq))");
    core.designBand (1, BandShape::shelf, false, 0.01, 2.0);

    for (int n = 0; n < 64; ++n)
        EqProbe::bandFilters (core)[1].processSample (S_Sample (std::sin (0.1 * n), std::cos (0.1 * n)));
    const Biquad<S_Sample> before = EqProbe::bandFilters (core)[1];
    const S_Sample x1 = EqProbe::bandFilters (core)[1].x1, y1 = EqProbe::bandFilters (core)[1].y1,
                   y2 = EqProbe::bandFilters (core)[1].y2;

    core.designBand (1, BandShape::shelf, false, 0.02, 4.0);
    // The changed b0 shows that a new section went in; without it, the equal histories below would
    // prove nothing.
    EXPECT_NE (EqProbe::bandFilters (core)[1].b0, before.b0);
    EXPECT_EQ (EqProbe::bandFilters (core)[1].x1.left(), x1.left());
    EXPECT_EQ (EqProbe::bandFilters (core)[1].y1.right(), y1.right());
    EXPECT_EQ (EqProbe::bandFilters (core)[1].y2.left(), y2.left());
}

// Each of the 16 texts meets 3 gains on a fresh core. They cover NaN from 0/0, numbers beyond a
// double's range such as 1e400, bands and ids that name nothing, an id shifted by 4294967296 (2 to
// the power 32, which a cut to 32 bits would hide), deep nesting and a sum of about a million
// characters.
TEST (EqCoreCustomModelTest, HostileModelsNeverInstallANonFiniteOrUnstableSection)
{
    const juce::String models[] = {
        "filter(band, peak(0/0, 1, freq))",
        "filter(band, peak(gain, 0/0, freq))",
        "filter(band, lowshelf(1e400, 1, freq))",
        "filter(band, peak(gain, 1, 1e400))",
        "filter(band, highshelf(-gain, 0.7, freq))",
        "filter(band, biquad(1e308, 1, 1, 1, 1, 1, freq))",
        "filter(band, biquad(0, 0, 1, 1, 0, 1, freq))",
        "filter(band, biquad(0/0, 0, 1, 0, 0, 1, freq))",
        "filter(band, parallel(0, 1, 1, -1, 0, 1, 1, 1, freq, freq))",
        "filter(band, parallel(0, 0/0, 1, 1, 0, 1, 1, 1, freq, freq))",
        "filter(0/0, unity()) + filter(1e300, unity()) + filter(-1e300, unity())",
        "filter(band, 1e300) + filter(band, -1) + filter(band, 0/0) + filter(band, 1e400)",
        "filter(band, peak(gain, 1, freq) + 4294967296)",
        "filter(band, peak(gain * 1e300 * 1e300, 1e-300, freq * 1e-300))",
        juce::String::repeatedString ("(", 10000) + "filter(band, unity())" + juce::String::repeatedString (")", 10000),
        "filter(band, peak(gain, 1, freq)) + " + juce::String::repeatedString ("1 + ", 250000) + "1",
    };

    for (const auto& model : models)
        for (double g : { 0.25, 1.0, 8.0 })
        {
            EqCore<double> core;
            core.prepare (customModelRate, customModelRate);
            EqProbe::autoGainOn (core) = true;
            // A text may be refused or accepted here. If it is refused, the built-in model stays
            // and its sections have to pass the same check.
            if (EqProbe::scope (core).setExpression (model))
                EqProbe::modelType (core) = EqModel::custom;

            for (int band = 0; band < 3; ++band)
                core.designBand (band, BandShape::shelf, false, 0.05 * (band + 1), g);
            EXPECT_TRUE (allBandsFiniteAndStable (core)) << model.substring (0, 60);
        }
}

TEST (EqCoreCustomModelConcurrencyTest, CoresSharingOneParsedModelAreCopiedAndReleasedOnTwoThreads)
{
    // The Live engine's pattern: the pending core is designed under the
    // engine's pending lock, taken over into scratch cores under the same
    // lock, and the copies are passed on and released on other threads.
    const juce::String model = "filter(band, if(typeLowShelf, lowshelf(gain, 0.7, freq), peak(gain, 1, freq)))";
    EqCore<S_Sample> pending;
    prepareCustom (pending, model);
    std::mutex pendingLock;

    constexpr int rounds = 100;
    // A mailbox for one core, where null means empty. The copier stores only into an empty box and
    // the releaser empties it as it takes the core, so each core is deleted once.
    std::atomic<EqCore<S_Sample>*> handOver{ nullptr };
    std::atomic<bool> copierDone{ false };

    std::thread copier (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                // The scratch core is built before the lock is taken, so the lock covers just the
                // two assignments that read the pending core.
                auto scratch = std::make_unique<EqCore<S_Sample>>();
                {
                    const std::lock_guard<std::mutex> lock (pendingLock);
                    EqProbe::scope (*scratch) = EqProbe::scope (pending);
                    EqProbe::modelType (*scratch) = EqProbe::modelType (pending);
                }
                // A copy that designs a band evaluates a tree of its own.
                scratch->designBand (i % 3, BandShape::shelf, false, 0.01, 2.0);

                EqCore<S_Sample>* expected = nullptr;
                EqCore<S_Sample>* const raw = scratch.release();
                while (!handOver.compare_exchange_weak (expected, raw))
                {
                    // A failed exchange writes the pointer it found into expected. Without the
                    // return to null, the next try would match that pointer and overwrite a core
                    // not yet taken: it would leak, and the releaser would wait forever for its
                    // last round.
                    expected = nullptr;
                    std::this_thread::yield();
                }
            }
            copierDone = true;
        });

    std::thread releaser (
        [&]
        {
            EqCore<S_Sample> staged;
            for (int i = 0; i < rounds; ++i)
            {
                EqCore<S_Sample>* scratch = nullptr;
                while ((scratch = handOver.exchange (nullptr)) == nullptr)
                    std::this_thread::yield();
                // The assignment replaces what staged held from the round before and the delete
                // ends the scratch copy, so both releases happen on this thread.
                EqProbe::scope (staged) = EqProbe::scope (*scratch);
                delete scratch;
            }
        });

    for (int i = 0; !copierDone; ++i)
    {
        const std::lock_guard<std::mutex> lock (pendingLock);
        // Rounds 0, 32, 64 parse the model and rounds 16, 48, 80 the plain peak, so expressions
        // are replaced while copies of earlier ones may still be in use.
        if (i % 16 == 0)
            EqProbe::scope (pending).setExpression (i % 32 == 0 ? model : "filter(band, peak(gain, 2, freq))");
        pending.designBand (i % 3, BandShape::shelf, false, 0.01 + 1e-6 * (i % 100), 2.0);
    }

    copier.join();
    releaser.join();
    EXPECT_TRUE (allBandsFiniteAndStable (pending));
}
} // namespace kestrune
