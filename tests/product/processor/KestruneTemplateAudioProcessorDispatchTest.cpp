/*
 * Checks that a parameter change ends up in the DSP, first by measuring sines through a whole
 * processor and then by looking at dirty flags and engine cores. The measuring tests start from a
 * flat processor, change a few settings and compare the gain or residual with a known figure, once
 * in Full and once in Live. The others call parameterChanged directly to see which pending flags
 * it takes or raises and which core or chain receives the values. Those direct calls are made
 * under the callback lock. In Live, a test that reads the engine's dirty flag must first let the
 * refresh finish, or the flag may stem from an earlier change.
 */
#include "ProductProcessorFixture.h"
#include "support/EqProbe.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// Shared by the plain tests and, through the derived fixture, by those that run per quality.
class KestruneTemplateAudioProcessorDispatchTest : public ProductProcessorTest
{
protected:
    /** Prepared at 48 kHz in quality with every band flat at 100 Hz, 1 kHz and 5 kHz and the
        auto gain off, so that one change shows alone. */
    static std::unique_ptr<Processor> makeFlat (int quality = QualityMode::full)
    {
        auto p = make();
        // The settings come before prepare, so the processor is prepared in the requested quality
        // and any later change in a test is made on a prepared processor.
        set (*p, ParamIndex::quality, quality);
        set (*p, ParamIndex::autoGain, 0.0);
        set (*p, ParamIndex::lowBandFreq, 100.0);
        set (*p, ParamIndex::midBandFreq, 1000.0);
        set (*p, ParamIndex::highBandFreq, 5000.0);
        prepare (*p, 48000.0, 512);
        return p;
    }

    static void apply (Processor& p, const std::vector<std::pair<int, double>>& settings)
    {
        // Applied in list order, so a later entry for the same index wins. The row that sets
        // hpFreq to 200 and then to 10 depends on this: the filter is on before it is switched
        // off.
        for (const auto& [index, value] : settings)
            set (p, index, value);
    }
};

/** The same settings must reach the signal in Full, where the direct core takes them at once,
    and in Live, where the engine's pending core takes them and the refresh thread hands them to
    the audio thread. */
class KestruneTemplateAudioProcessorQualityDispatchTest : public KestruneTemplateAudioProcessorDispatchTest,
                                                          public ::testing::WithParamInterface<int>
{
};

// Each TEST_P below runs twice, in Full and in Live. Eco is reached only through a row of the gain
// table.
INSTANTIATE_TEST_SUITE_P (Quality, KestruneTemplateAudioProcessorQualityDispatchTest,
                          ::testing::Values (QualityMode::full, QualityMode::live), qualityName);

/** Figures from the filter shapes: a bell has its gain at its frequency, a shelf half of it
    (in dB), the 18 dB per octave Butterworth high pass -3.01 dB at its frequency and
    10 log10 (1 / (1 + 4^6)) = -36.12 dB two octaves below. */
struct GainRow
{
    // Shown by SCOPED_TRACE when a row fails, since all rows share one test.
    const char* what;
    // Only what differs from makeFlat, in the order of application.
    std::vector<std::pair<int, double>> settings;
    // The frequency measured, not necessarily that of a band: the high pass at 200 Hz is also
    // measured at 50 Hz.
    double hz;
    // Expected gain of each output channel, met within 0.1 dB.
    double leftDb, rightDb;
    // Defaults to false so that rows can leave it out; Mode Mono sets it to show that the right
    // output is fed from the left input.
    bool leftInputOnly = false;
};

// Unless a row asks for the left input only, both channels carry the same sine, so the mid signal
// is the whole input and the side signal is zero. That is why Sum shows the full 12 dB on both
// sides and Diff shows none. The Quality rows override the quality of the test run after
// preparation, so in the Live run the Full row also covers switching back.
const GainRow gainTable[] = {
    { "LOW Gain: the shelf is halfway at its frequency", { { ParamIndex::lowBandGain, 12 } }, 100, 6, 6 },
    { "LOW Gain: nothing far above", { { ParamIndex::lowBandGain, 12 } }, 12000, 0, 0 },
    { "LOW Shape: a bell has its gain at its frequency",
      { { ParamIndex::lowBandGain, 12 }, { ParamIndex::lowBandShape, 1 } },
      100,
      12,
      12 },
    { "LOW Freq moves the band",
      { { ParamIndex::lowBandGain, 12 }, { ParamIndex::lowBandShape, 1 }, { ParamIndex::lowBandFreq, 300 } },
      300,
      12,
      12 },
    { "LOW Bypass", { { ParamIndex::lowBandGain, 12 }, { ParamIndex::lowBandBypass, 1 } }, 100, 0, 0 },
    { "MID Gain", { { ParamIndex::midBandGain, -12 } }, 1000, -12, -12 },
    { "MID Freq moves the band", { { ParamIndex::midBandGain, 9 }, { ParamIndex::midBandFreq, 2000 } }, 2000, 9, 9 },
    { "MID Bypass", { { ParamIndex::midBandGain, 12 }, { ParamIndex::midBandBypass, 1 } }, 1000, 0, 0 },
    { "HIGH Gain: the shelf is halfway at its frequency", { { ParamIndex::highBandGain, -12 } }, 5000, -6, -6 },
    { "HIGH Shape: a bell", { { ParamIndex::highBandGain, 12 }, { ParamIndex::highBandShape, 1 } }, 5000, 12, 12 },
    { "HIGH Freq moves the band",
      { { ParamIndex::highBandGain, 12 }, { ParamIndex::highBandShape, 1 }, { ParamIndex::highBandFreq, 8000 } },
      8000,
      12,
      12 },
    { "HIGH Bypass", { { ParamIndex::highBandGain, 12 }, { ParamIndex::highBandBypass, 1 } }, 5000, 0, 0 },
    { "HP Freq: -3 dB at its frequency", { { ParamIndex::hpFreq, 200 } }, 200, -3.01, -3.01 },
    { "HP Freq: 18 dB per octave", { { ParamIndex::hpFreq, 200 } }, 50, -36.12, -36.12 },
    { "HP Freq at Off switches it off", { { ParamIndex::hpFreq, 200 }, { ParamIndex::hpFreq, 10 } }, 50, 0, 0 },
    { "OUT Gain", { { ParamIndex::outGain, -6 } }, 1000, -6, -6 },
    { "Bypass", { { ParamIndex::midBandGain, 12 }, { ParamIndex::bypass, 1 } }, 1000, 0, 0 },
    { "Mode Left processes the left channel only",
      { { ParamIndex::midBandGain, 12 }, { ParamIndex::mode, 4 } },
      1000,
      12,
      0 },
    { "Mode Right processes the right channel only",
      { { ParamIndex::midBandGain, 12 }, { ParamIndex::mode, 5 } },
      1000,
      0,
      12 },
    { "Mode Sum processes the mid signal", { { ParamIndex::midBandGain, 12 }, { ParamIndex::mode, 2 } }, 1000, 12, 12 },
    { "Mode Diff processes the side signal, silent here",
      { { ParamIndex::midBandGain, 12 }, { ParamIndex::mode, 3 } },
      1000,
      0,
      0 },
    { "Mode Mono sends the processed left to both",
      { { ParamIndex::midBandGain, 12 }, { ParamIndex::mode, 0 } },
      1000,
      12,
      12,
      true },
    { "Quality Eco keeps the bands", { { ParamIndex::midBandGain, 12 }, { ParamIndex::quality, 1 } }, 1000, 12, 12 },
    { "Quality Live keeps the bands", { { ParamIndex::midBandGain, 12 }, { ParamIndex::quality, 2 } }, 1000, 12, 12 },
    { "Quality Full keeps the bands", { { ParamIndex::midBandGain, 12 }, { ParamIndex::quality, 0 } }, 1000, 12, 12 },
};
} // namespace

TEST_P (KestruneTemplateAudioProcessorQualityDispatchTest, EveryParameterReachesTheSignal)
{
    for (const auto& row : gainTable)
    {
        SCOPED_TRACE (row.what);
        // A new processor for each row, so that no setting of one row carries over into the next.
        const auto p = makeFlat (GetParam());
        apply (*p, row.settings);
        const auto result = measureSine (*p, row.hz, 0.25, row.leftInputOnly);
        EXPECT_NEAR (result.gainDb[0], row.leftDb, 0.1);
        EXPECT_NEAR (result.gainDb[1], row.rightDb, 0.1);
    }
}

// A 12 dB low shelf at 100 Hz leaves 5 kHz untouched, so a drop measured there can only come from
// the auto-gain factor. The test asks for more than 1 dB of it and does not pin the exact amount.
TEST_P (KestruneTemplateAudioProcessorQualityDispatchTest, AutoGainLowersTheLevelOfABoost)
{
    const auto p = makeFlat (GetParam());
    set (*p, ParamIndex::lowBandGain, 12.0);
    const double without = measureSine (*p, 5000.0).gainDb[0];
    set (*p, ParamIndex::autoGain, 1.0);
    const double with = measureSine (*p, 5000.0).gainDb[0];
    EXPECT_NEAR (without, 0.0, 0.1);
    EXPECT_LT (with, -1.0);
}

// At 1 kHz, the centre, all four models must agree on 12 dB; at 2.5 kHz a wider bell keeps more of
// the boost than a narrow one, which tells the models apart.
TEST_P (KestruneTemplateAudioProcessorQualityDispatchTest, TheModelShapesTheBandsAndKeepsTheirGainAtTheCentre)
{
    const auto p = makeFlat (GetParam());
    set (*p, ParamIndex::midBandGain, 12.0);
    double besideTheCentre[4] = {};

    for (int model = 0; model < 4; ++model)
    {
        set (*p, ParamIndex::eqModel, model);
        EXPECT_EQ (modelType (*p), model);
        EXPECT_NEAR (measureSine (*p, 1000.0).gainDb[0], 12.0, 0.1) << model;
        besideTheCentre[model] = measureSine (*p, 2500.0).gainDb[0];
    }

    // The models' bells differ in width.
    const auto [narrowest, widest] = std::minmax_element (std::begin (besideTheCentre), std::end (besideTheCentre));
    // minmax_element returns iterators, hence the dereferencing. At least two models must lie more
    // than 1 dB apart.
    EXPECT_GT (*widest - *narrowest, 1.0);
}

TEST_P (KestruneTemplateAudioProcessorQualityDispatchTest, SaturationStagesAndDriveAddHarmonics)
{
    // The residual is everything but the fundamental, relative to it.
    const auto residual = [] (const std::vector<std::pair<int, double>>& settings)
    {
        // Each call builds its own processor, so the settings of one measurement never reach the
        // next. GetParam is static, which is why the lambda needs no capture.
        const auto p = makeFlat (GetParam());
        apply (*p, settings);
        return measureSine (*p, 1000.0, 0.5).residualDb[0];
    };

    // The floor for the stage checks below: with nothing but the flat settings the residual must
    // lie under -100 dB, otherwise a rise of 20 dB would say little.
    const double linear = residual ({});
    EXPECT_LT (linear, -100.0);
    // Both sides have the same 12 dB boost, so the difference is due to the saturation alone.
    EXPECT_GT (residual ({ { ParamIndex::eqSat, 1 }, { ParamIndex::midBandGain, 12 } }),
               residual ({ { ParamIndex::midBandGain, 12 } }) + 20.0)
        << "EQ saturation";

    for (int stage = 1; stage <= 4; ++stage)
        EXPECT_GT (residual ({ { ParamIndex::outSatModel, stage } }), linear + 20.0) << "stage " << stage;

    // The stage stays the same on both sides and only the drive moves, from 0 to 18 dB.
    EXPECT_GT (residual ({ { ParamIndex::outSatModel, 2 }, { ParamIndex::outSatDrive, 18 } }),
               residual ({ { ParamIndex::outSatModel, 2 }, { ParamIndex::outSatDrive, 0 } }) + 3.0)
        << "drive";
}

// Calls parameterChanged for the gain only and expects frequency and shape to be taken along,
// their flags cleared. Otherwise the band would be designed again for each of them, passing
// through mixtures of old and new values.
TEST_F (KestruneTemplateAudioProcessorDispatchTest, OneBandIsDesignedOnceWithAllItsNewValues)
{
    const auto p = makeFlat();
    // makeFlat defaults to Full, where the direct core is the one that takes the settings.
    auto& core = EqProbe::directCore (EqProbe::stereoChain (p->dsp));

    // Three changes of band 0 pending together: the first application takes all of them.
    param (*p, ParamIndex::lowBandGain).setValue (true, 6.0);
    param (*p, ParamIndex::lowBandFreq).setValue (true, 200.0);
    param (*p, ParamIndex::lowBandShape).setValue (true, 1.0);
    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->parameterChanged (ParamIndex::lowBandGain);
    }
    EXPECT_FALSE (param (*p, ParamIndex::lowBandFreq).isDirty (ChangeBit::changedForProcessing));
    EXPECT_FALSE (param (*p, ParamIndex::lowBandShape).isDirty (ChangeBit::changedForProcessing));
    EXPECT_EQ (EqProbe::scope (core).getBandValues (0).shape, 1);
    // Frequencies are stored relative to the oversampled rate, four times 48 kHz here: 200 /
    // 192000 is about 0.00104.
    EXPECT_DOUBLE_EQ (EqProbe::scope (core).getBandValues (0).freq, 200.0 / 48000.0 / 4.0);
    // The core holds linear gain, so 6 dB becomes about 1.995.
    EXPECT_NEAR (EqProbe::scope (core).getBandValues (0).gain, std::pow (10.0, 6.0 / 20.0), 1e-12);
}

// For 6 dB the core must hold 1.995 * 1.99526, about 3.981.
TEST_P (KestruneTemplateAudioProcessorQualityDispatchTest, DriveIsTheLinearGainTimes1995)
{
    const auto p = makeFlat (GetParam());
    set (*p, ParamIndex::outSatDrive, 6.0);
    const auto& chain = EqProbe::stereoChain (p->dsp);
    // In Live a new value lands in the pending core first, so that is the one that shows it
    // without waiting for the refresh.
    const auto& core = GetParam() == QualityMode::live ? EqProbe::pendingCore (EqProbe::liveEngine (chain))
                                                       : EqProbe::directCore (chain);
    EXPECT_NEAR (EqProbe::outputStage (core).drive, 1.995 * std::pow (10.0, 6.0 / 20.0), 1e-12);
}

TEST_F (KestruneTemplateAudioProcessorDispatchTest, InLiveOnlyAChangedValueMarksTheEngine)
{
    const auto p = makeFlat (QualityMode::live);
    const auto& engine = EqProbe::liveEngine (EqProbe::stereoChain (p->dsp));
    // Applies one value the way a pending change is applied. Clearing the parameter's own flag
    // first leaves the direct call as its only application, so the engine's flag answers for that
    // call alone.
    const auto reapply = [&p] (int index, double value)
    {
        param (*p, index).setValue (true, value);
        const juce::ScopedLock cl (p->getCallbackLock());
        param (*p, index).clearDirty (ChangeBit::changedForProcessing);
        p->parameterChanged (index);
    };

    // Each of these is the value the engine took over last.
    waitForLiveRefresh (*p);
    // The checks below mean something only if the flag starts out clear, hence an assertion that
    // ends the test.
    ASSERT_FALSE (EqProbe::settingsDirty (engine).load());
    reapply (ParamIndex::outSatModel, param (*p, ParamIndex::outSatModel).getValue());
    reapply (ParamIndex::eqSat, param (*p, ParamIndex::eqSat).getValue());
    reapply (ParamIndex::hpFreq, param (*p, ParamIndex::hpFreq).getValue());
    reapply (ParamIndex::midBandGain, param (*p, ParamIndex::midBandGain).getValue());
    reapply (ParamIndex::eqModel, param (*p, ParamIndex::eqModel).getValue());
    EXPECT_FALSE (EqProbe::settingsDirty (engine).load());

    // The auto-gain factor is the update's to compute, so the switch always counts.
    reapply (ParamIndex::autoGain, param (*p, ParamIndex::autoGain).getValue());
    EXPECT_TRUE (EqProbe::settingsDirty (engine).load());

    // The auto-gain switch has just left the flag set; without this wait the next check would pass
    // whatever the model change did.
    waitForLiveRefresh (*p);
    reapply (ParamIndex::outSatModel, 3);
    EXPECT_TRUE (EqProbe::settingsDirty (engine).load());
    EXPECT_EQ (EqProbe::outputStage (EqProbe::pendingCore (engine)).model, 3);
}

TEST_F (KestruneTemplateAudioProcessorDispatchTest, ChangingTheChainInUseSendsItEverySetting)
{
    const auto p = makeFlat();
    // Counts the parameters at index 0 to 20 that still wait to be processed.
    const auto pendingCount = [&p]
    {
        int n = 0;

        for (int i = 0; i < 21; ++i)
            n += param (*p, i).isDirty (ChangeBit::changedForProcessing) ? 1 : 0;

        return n;
    };

    // Clears the flag of mode before the call, so whatever is pending afterwards was marked by
    // parameterChanged itself.
    const auto applyMode = [&p] (int mode)
    {
        param (*p, ParamIndex::mode).setValue (true, mode);
        const juce::ScopedLock cl (p->getCallbackLock());
        param (*p, ParamIndex::mode).clearDirty (ChangeBit::changedForProcessing);
        p->parameterChanged (ParamIndex::mode);
    };

    applyMode (0); // Stereo -> Mono: the mono chain is in use now
    // All 21 include mode, whose own flag was cleared just before: the change of chain marks
    // everything anew because the mono chain has not followed the settings sent to the stereo one.
    EXPECT_EQ (pendingCount(), 21);
    EXPECT_FALSE (p->dsp.isStereoChainInUse());
    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->applyAllPendingParameterChanges();
    }
    EXPECT_EQ (pendingCount(), 0);

    applyMode (2); // Mono -> Sum: still the mono chain
    // Mono and Sum share a chain that is already up to date, so nothing has to be sent again.
    EXPECT_EQ (pendingCount(), 0);

    // The mono chain got everything: a MID boost set before reaches it.
    set (*p, ParamIndex::midBandGain, 12.0);
    applyMode (0);
    // With the left input only, 12 dB on the right output shows Mono in force. The peak sits at 1
    // kHz because the MID frequency, set while the stereo chain was in use, came across too.
    EXPECT_NEAR (measureSine (*p, 1000.0, 0.25, true).gainDb[1], 12.0, 0.1);
}

TEST_F (KestruneTemplateAudioProcessorDispatchTest, AMonoLayoutUsesTheMonoChain)
{
    const auto p = make();
    set (*p, ParamIndex::autoGain, 0.0);
    set (*p, ParamIndex::midBandFreq, 1000.0);
    set (*p, ParamIndex::midBandGain, -6.0);
    // The layout is set before the first preparation, which makeFlat would already have done in
    // the default layout.
    setLayout (*p, true);
    prepare (*p, 48000.0, 512);

    EXPECT_TRUE (p->dsp.getStatus().monoLayout);
    EXPECT_FALSE (p->dsp.isStereoChainInUse());
    EXPECT_NEAR (measureSine (*p, 1000.0).gainDb[0], -6.0, 0.1);

    // Every change but bypass clears the peak: preparing again with the same layout applies
    // nothing, a new layout applies everything to the chain then in use.
    ASSERT_GT (p->getOutputPeak(), 0.0);
    prepare (*p, 48000.0, 512);
    EXPECT_GT (p->getOutputPeak(), 0.0);
    setLayout (*p, false);
    prepare (*p, 48000.0, 512);
    EXPECT_EQ (p->getOutputPeak(), 0.0);
    EXPECT_TRUE (p->dsp.isStereoChainInUse());
    // The right channel exists only in the new layout, so its -6 dB shows that the stereo chain
    // received the band settings made while the layout was mono.
    EXPECT_NEAR (measureSine (*p, 1000.0).gainDb[1], -6.0, 0.1);
}
} // namespace kestrune
