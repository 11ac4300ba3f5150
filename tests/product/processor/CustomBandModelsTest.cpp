#include "ProductProcessorFixture.h"
#include "engine/AllocationCounter.h"
#include "support/EqProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
class CustomBandModelsTest : public ProductProcessorTest
{
protected:
    using Keys = std::vector<std::pair<const char*, const char*>>;

    /** Loads a state carrying keys (and every other key empty), as pasted state text does, and
        applies it. */
    static void loadKeys (Processor& p, const Keys& keys, int model = 0)
    {
        juce::XmlElement state ("state");
        state.setAttribute ("eqModelParam", param (p, ParamIndex::eqModel).valueToText (model));

        for (const auto& [key, value] : keys)
            state.setAttribute (key, value);

        p.stateController.loadStateFromXml (state, false);
        p.applyPendingChangesIfFree();
    }

    static void expectRange (Processor& p, int index, double min, double max, double defaultValue)
    {
        const auto& f = param (p, index);
        EXPECT_DOUBLE_EQ (f.getMin(), min) << f.getId();
        EXPECT_DOUBLE_EQ (f.getMax(), max) << f.getId();
        EXPECT_DOUBLE_EQ (f.getDefault(), defaultValue) << f.getId();
    }
};

/** Expressions are parsed on the core the quality designs its bands on: the direct core in
    Full, the Live engine's pending core in Live, from which the audio thread takes them. */
class CustomBandModelsQualityTest : public CustomBandModelsTest, public ::testing::WithParamInterface<int>
{
};

INSTANTIATE_TEST_SUITE_P (Quality, CustomBandModelsQualityTest,
                          ::testing::Values (QualityMode::full, QualityMode::live), qualityName);

/** Processes through the product processor as a wrapper does and counts what the processing
    thread allocates and releases. */
class CustomBandModelsAllocationTest : public CustomBandModelsTest, public ::testing::WithParamInterface<int>
{
protected:
    static constexpr int blockSize = 512;

    /** Runs fn on a thread of its own while this thread holds the callback lock, as a host's
        message thread changes the state while its audio thread is inside a block: whatever fn
        changes is left pending for the following blocks. */
    static void whileInsideABlock (Processor& p, const std::function<void()>& fn)
    {
        const juce::ScopedLock cl (p.getCallbackLock());
        std::thread (fn).join();
    }

    /** Heap allocations and releases of this thread in the blocks that apply what is pending:
        the pass a host parameter change starts, then blocks long enough for the round robin to
        reach every parameter. */
    long heapOperationsInBlocks (Processor& p)
    {
        ScopedAllocationCount count;

        for (int i = 0; i < 3; ++i)
        {
            const juce::ScopedLock cl (p.getCallbackLock());
            p.applyPendingChangesIfFree();
            p.processBlock (buffer, midi);
        }

        return count.count() + count.releases();
    }

    juce::AudioBuffer<float> buffer{ 2, blockSize };
    juce::MidiBuffer midi;
};

INSTANTIATE_TEST_SUITE_P (Quality, CustomBandModelsAllocationTest,
                          ::testing::Values (QualityMode::full, QualityMode::eco, QualityMode::live), qualityName);

/** The model type of the core that processes the audio now. */
int processingModelType (KestruneTemplateAudioProcessor& p)
{
    const auto& chain = EqProbe::stereoChain (p.dsp);
    return EqProbe::qualityMode (chain) == QualityMode::live
               ? EqProbe::modelType (EqProbe::activeCore (EqProbe::liveEngine (chain)))
               : EqProbe::modelType (EqProbe::directCore (chain));
}
} // namespace

TEST_F (CustomBandModelsTest, WithoutKeysTheModelIsTheChoiceAndNothingElseChanges)
{
    const auto p = make();
    const auto snaps = *param (*p, ParamIndex::midBandFreq).getSnapList();

    for (int model = 0; model < 4; ++model)
    {
        set (*p, ParamIndex::eqModel, model);
        EXPECT_EQ (modelType (*p), model);
        expectRange (*p, ParamIndex::lowBandFreq, 30, 1000, 85);
        expectRange (*p, ParamIndex::midBandGain, -18, 18, 0);
        EXPECT_EQ (*param (*p, ParamIndex::midBandFreq).getSnapList(), snaps);
    }

    const auto& models = p->getCustomBandModels();
    EXPECT_EQ (models.customFreqRangeBits | models.customGainRangeBits | models.customFreqSnapBits |
                   models.customGainSnapBits,
               0u);
}

TEST_F (CustomBandModelsTest, AModelsRangesReplaceTheBuiltInOnesWhileItIsSelected)
{
    const auto p = make();
    loadKeys (*p, { { "CUSTOM_MODEL_American_LOW_FREQ_MIN", "20" },
                    { "CUSTOM_MODEL_American_LOW_FREQ_MAX", "200" },
                    { "CUSTOM_MODEL_American_HIGH_GAIN_MIN", "-24" },
                    { "CUSTOM_MODEL_American_HIGH_GAIN_MAX", "12" },
                    { "CUSTOM_MODEL_American_MID_FREQ_MIN", "200" },
                    { "CUSTOM_MODEL_American_MID_FREQ_MAX", "4000" },
                    { "CUSTOM_MODEL_American_MID_FREQ_DEFAULT", "0" } });

    expectRange (*p, ParamIndex::lowBandFreq, 20, 200, 80); // no default: the band's own
    expectRange (*p, ParamIndex::highBandGain, -24, 12, 0); // no default: 0 dB
    expectRange (*p, ParamIndex::midBandFreq, 200, 4000, 500);
    expectRange (*p, ParamIndex::highBandFreq, 500, 40000, 10000);
    EXPECT_TRUE (param (*p, ParamIndex::lowBandFreq).isDirty (ChangeBit::rangeChanged));
    EXPECT_EQ (p->getCustomBandModels().customFreqRangeBits, 0b011u);
    EXPECT_EQ (p->getCustomBandModels().customGainRangeBits, 0b100u);

    // British has no keys: the built-in ranges come back.
    set (*p, ParamIndex::eqModel, 1);
    expectRange (*p, ParamIndex::lowBandFreq, 30, 1000, 80);
    expectRange (*p, ParamIndex::midBandFreq, 100, 10000, 500);
    expectRange (*p, ParamIndex::highBandGain, -18, 18, 0);
    EXPECT_EQ (p->getCustomBandModels().customFreqRangeBits, 0u);
}

TEST_F (CustomBandModelsTest, UnusableRangesAreIgnoredAndLeaveTheBuiltInOnes)
{
    const struct
    {
        const char *min, *max, *what;
    } cases[] = {
        { "500", "100", "minimum above maximum" },
        { "100", "100", "empty" },
        { "inf", "200", "infinite" },
        { "20", "inf", "infinite maximum" },
        { "20", "nan", "not a number" },
        { "20", "1e400", "beyond a double" },
        { "0.5", "200", "below 1 Hz" },
        { "-20", "200", "negative" },
        { "abc", "200", "no number: 0 Hz" },
        { "20", "200000", "above 100 kHz" },
        { "20", "100000.5", "just above 100 kHz" },
    };

    const auto p = make();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // From the built-in range, and from a custom range in force.
        for (const bool customBefore : { false, true })
        {
            if (customBefore)
                loadKeys (*p, { { "CUSTOM_MODEL_American_LOW_FREQ_MIN", "40" },
                                { "CUSTOM_MODEL_American_LOW_FREQ_MAX", "400" } });

            loadKeys (*p, { { "CUSTOM_MODEL_American_LOW_FREQ_MIN", c.min },
                            { "CUSTOM_MODEL_American_LOW_FREQ_MAX", c.max } });
            EXPECT_DOUBLE_EQ (param (*p, ParamIndex::lowBandFreq).getMin(), 30.0);
            EXPECT_DOUBLE_EQ (param (*p, ParamIndex::lowBandFreq).getMax(), 1000.0);
            EXPECT_EQ (p->getCustomBandModels().customFreqRangeBits, 0u);
        }
    }

    for (const auto& gains : { std::pair ("-100", "100"), std::pair ("nan", "12"), std::pair ("-12", "inf") })
    {
        loadKeys (*p, { { "CUSTOM_MODEL_American_MID_GAIN_MIN", gains.first },
                        { "CUSTOM_MODEL_American_MID_GAIN_MAX", gains.second } });
        expectRange (*p, ParamIndex::midBandGain, -18, 18, 0);
    }

    // A default that cannot be used: the band's own for "inf", the range's edge for one outside.
    loadKeys (*p, { { "CUSTOM_MODEL_American_LOW_FREQ_MIN", "20" },
                    { "CUSTOM_MODEL_American_LOW_FREQ_MAX", "200" },
                    { "CUSTOM_MODEL_American_LOW_FREQ_DEFAULT", "inf" },
                    { "CUSTOM_MODEL_American_MID_GAIN_MIN", "-6" },
                    { "CUSTOM_MODEL_American_MID_GAIN_MAX", "6" },
                    { "CUSTOM_MODEL_American_MID_GAIN_DEFAULT", "10" } });
    expectRange (*p, ParamIndex::lowBandFreq, 20, 200, 80);
    expectRange (*p, ParamIndex::midBandGain, -6, 6, 6);

    for (int i = 0; i < 21; ++i)
        EXPECT_TRUE (std::isfinite (param (*p, i).getValue())) << i;
}

TEST_F (CustomBandModelsTest, SnapListsComeFromTheModelAndGoBackToTheStoredOrBuiltInOnes)
{
    writeProductSettings ("<Kestrune><snap lowBandFreqParam=\"30,100,1k\"/></Kestrune>");
    const auto p = make();
    const Parameter::SnapList stored{ 30, 100, 1000 };
    ASSERT_EQ (*param (*p, ParamIndex::lowBandFreq).getSnapList(), stored);

    loadKeys (*p, { { "CUSTOM_MODEL_American_LOW_FREQ_SNAPMAP", "30,50,500,1k" },
                    { "CUSTOM_MODEL_American_HIGH_GAIN_SNAPMAP", "-18,0,18" } });
    EXPECT_EQ (*param (*p, ParamIndex::lowBandFreq).getSnapList(), (Parameter::SnapList{ 30, 50, 500, 1000 }));
    EXPECT_EQ (*param (*p, ParamIndex::highBandGain).getSnapList(), (Parameter::SnapList{ -18, 0, 18 }));

    // Keys gone: the list of the shared settings, or the built-in one.
    loadKeys (*p, {});
    EXPECT_EQ (*param (*p, ParamIndex::lowBandFreq).getSnapList(), stored);
    EXPECT_EQ (param (*p, ParamIndex::highBandGain).getSnapList()->size(), 19u);

    // A list with a value the parameter cannot hold is no list.
    for (const char* bad : { "30,inf", "30,5000", "30,nan,100", "1e400", ",," })
    {
        loadKeys (*p, { { "CUSTOM_MODEL_American_LOW_FREQ_SNAPMAP", bad } });
        EXPECT_EQ (*param (*p, ParamIndex::lowBandFreq).getSnapList(), stored) << bad;
        EXPECT_EQ (p->getCustomBandModels().customFreqSnapBits, 0u) << bad;
    }
}

TEST_P (CustomBandModelsQualityTest, AnExpressionThatParsesMakesTheModelCustom)
{
    const auto p = make();
    set (*p, ParamIndex::quality, GetParam());
    prepare (*p, 48000.0, 512);
    set (*p, ParamIndex::autoGain, 0.0);
    set (*p, ParamIndex::midBandFreq, 1000.0);
    set (*p, ParamIndex::midBandGain, 6.0);

    // Every band a bell of twice the gain: the mid band shows 12 dB at its frequency.
    loadKeys (*p, { { "CUSTOM_MODEL_German_EXPRESSION", "filter(band, peak(gain * gain, 1, freq))" } }, 2);
    EXPECT_EQ (modelType (*p), EqModel::custom);
    EXPECT_TRUE (dataItem (*p, DataItem::expressionErrorItem).isVoid());
    EXPECT_NEAR (measureSine (*p, 1000.0).gainDb[0], 12.0, 0.1);
    EXPECT_EQ (processingModelType (*p), EqModel::custom);

    // The expression of another model does nothing for this one; an empty one is the built-in.
    loadKeys (*p, { { "CUSTOM_MODEL_American_EXPRESSION", "filter(band, peak(gain * gain, 1, freq))" } }, 2);
    EXPECT_EQ (modelType (*p), EqModel::german);
    EXPECT_NEAR (measureSine (*p, 1000.0).gainDb[0], 6.0, 0.1);
    EXPECT_EQ (processingModelType (*p), EqModel::german);
}

TEST_P (CustomBandModelsQualityTest, AMalformedExpressionKeepsTheBuiltInModelAndReportsOnce)
{
    const auto p = make();
    set (*p, ParamIndex::quality, GetParam());
    loadKeys (*p, { { "CUSTOM_MODEL_American_EXPRESSION", "filter(band, peak(1,2" } });
    EXPECT_EQ (modelType (*p), EqModel::american);

    const auto first = dataItem (*p, DataItem::expressionErrorItem);
    ASSERT_TRUE (first.isString());
    EXPECT_TRUE (first.toString().startsWith ("parse error: ")) << first.toString();
    EXPECT_TRUE (dataItem (*p, DataItem::expressionErrorItem).isVoid());

    // The refresh hands the core over without its error: it is not given again.
    waitForLiveRefresh (*p);
    EXPECT_TRUE (dataItem (*p, DataItem::expressionErrorItem).isVoid());
}

TEST_F (CustomBandModelsTest, AHighRangeAboveHalfTheRateAppliesAtAnyRate)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto p = make();
        prepare (*p, rate, 512);
        set (*p, ParamIndex::autoGain, 0.0);
        loadKeys (*p, { { "CUSTOM_MODEL_American_HIGH_FREQ_MIN", "1000" },
                        { "CUSTOM_MODEL_American_HIGH_FREQ_MAX", "30000" } });
        expectRange (*p, ParamIndex::highBandFreq, 1000, 30000, 12000);
        EXPECT_EQ (p->getCustomBandModels().customFreqRangeBits, 0b100u);

        // At the top of the range, above half the rate, the high shelf still boosts the top
        // octave and leaves the bass alone.
        set (*p, ParamIndex::highBandFreq, 30000.0);
        set (*p, ParamIndex::highBandGain, 12.0);
        EXPECT_DOUBLE_EQ (param (*p, ParamIndex::highBandFreq).getValue(), 30000.0);
        EXPECT_NEAR (measureSine (*p, 100.0).gainDb[0], 0.0, 0.1);
        const double top = measureSine (*p, 15000.0).gainDb[0];
        EXPECT_TRUE (std::isfinite (top));
        EXPECT_GT (top, 0.5);
        EXPECT_LT (top, 12.1);
    }
}

TEST_F (CustomBandModelsTest, RangeFormSnapMapsApply)
{
    const auto p = make();
    loadKeys (*p, { { "CUSTOM_MODEL_American_LOW_FREQ_SNAPMAP", ":100:1000:3S" },
                    { "CUSTOM_MODEL_American_MID_GAIN_SNAPMAP", ":-12:12:6L" } });

    // Three equal steps of the logarithmic axis from 100 Hz to 1 kHz: 100 Hz times 10^(k/3).
    const auto freqs = *param (*p, ParamIndex::lowBandFreq).getSnapList();
    ASSERT_EQ (freqs.size(), 4u);

    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (freqs[(size_t) k], 100.0 * std::pow (10.0, k / 3.0), 0.1) << k;

    EXPECT_EQ (*param (*p, ParamIndex::midBandGain).getSnapList(), (Parameter::SnapList{ -12, -6, 0, 6, 12 }));
    EXPECT_EQ (p->getCustomBandModels().customFreqSnapBits, 0b001u);
    EXPECT_EQ (p->getCustomBandModels().customGainSnapBits, 0b010u);

    // A linear range that leaves the parameter's range is no list.
    loadKeys (*p, { { "CUSTOM_MODEL_American_MID_GAIN_SNAPMAP", ":-30:30:10L" } });
    EXPECT_EQ (param (*p, ParamIndex::midBandGain).getSnapList()->size(), 19u);
    EXPECT_EQ (p->getCustomBandModels().customGainSnapBits, 0u);
}

TEST_P (CustomBandModelsAllocationTest, ModelChangesAndKeysFromPresetsAndStatesAllocateNothingInTheBlock)
{
    const auto p = make();
    set (*p, ParamIndex::quality, GetParam());
    prepare (*p, 48000.0, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.25f * (float) std::sin (0.05 * i));

    heapOperationsInBlocks (*p);

    // Every model in turn, as host automation sets it.
    for (const int model : { 1, 2, 3, 0 })
    {
        param (*p, ParamIndex::eqModel).setValue (true, model);
        EXPECT_EQ (heapOperationsInBlocks (*p), 0) << model;
        EXPECT_EQ (modelType (*p), model);
    }

    // Keys arriving with state text, while the British model is selected.
    juce::XmlElement state ("state");
    state.setAttribute ("eqModelParam", "British");
    state.setAttribute ("CUSTOM_MODEL_British_LOW_FREQ_MIN", "20");
    state.setAttribute ("CUSTOM_MODEL_British_LOW_FREQ_MAX", "200");
    state.setAttribute ("CUSTOM_MODEL_British_LOW_FREQ_SNAPMAP", "20,50,100,200");
    state.setAttribute ("CUSTOM_MODEL_British_HIGH_GAIN_MIN", "-24");
    state.setAttribute ("CUSTOM_MODEL_British_HIGH_GAIN_MAX", "24");
    state.setAttribute ("CUSTOM_MODEL_British_MID_GAIN_SNAPMAP", ":-12:12:6L");
    whileInsideABlock (*p, [&] { p->stateController.loadStateFromXml (state, false); });
    EXPECT_EQ (heapOperationsInBlocks (*p), 0);
    expectRange (*p, ParamIndex::lowBandFreq, 20, 200, 80);
    expectRange (*p, ParamIndex::highBandGain, -24, 24, 0);
    EXPECT_EQ (*param (*p, ParamIndex::lowBandFreq).getSnapList(), (Parameter::SnapList{ 20, 50, 100, 200 }));
    EXPECT_EQ (*param (*p, ParamIndex::midBandGain).getSnapList(), (Parameter::SnapList{ -12, -6, 0, 6, 12 }));

    // The same keys from a user preset, after a factory preset without keys took them away.
    const int userSlot = p->stateController.getManager().factoryCount;
    ASSERT_TRUE (p->stateController.saveUserPreset (userSlot, "Keys"));
    whileInsideABlock (*p, [&] { p->setCurrentProgram (1); });
    EXPECT_EQ (heapOperationsInBlocks (*p), 0);
    expectRange (*p, ParamIndex::highBandGain, -18, 18, 0);
    EXPECT_EQ (param (*p, ParamIndex::lowBandFreq).getMin(), 30.0);
    EXPECT_EQ (param (*p, ParamIndex::lowBandFreq).getSnapList()->size(), 11u);

    whileInsideABlock (*p, [&] { p->setCurrentProgram (userSlot); });
    EXPECT_EQ (heapOperationsInBlocks (*p), 0);
    expectRange (*p, ParamIndex::lowBandFreq, 20, 200, 80);
    EXPECT_EQ (*param (*p, ParamIndex::lowBandFreq).getSnapList(), (Parameter::SnapList{ 20, 50, 100, 200 }));

    // A host's state chunk carrying other keys for the American model.
    juce::MemoryBlock chunk;
    {
        // In the same quality: a quality change is the one that may allocate in the block.
        const auto other = make();
        set (*other, ParamIndex::quality, GetParam());
        loadKeys (*other, { { "CUSTOM_MODEL_American_MID_FREQ_MIN", "300" },
                            { "CUSTOM_MODEL_American_MID_FREQ_MAX", "3000" } });
        other->getStateInformation (chunk);
    }

    whileInsideABlock (*p, [&] { p->setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    EXPECT_EQ (heapOperationsInBlocks (*p), 0);
    EXPECT_EQ (modelType (*p), EqModel::american);
    expectRange (*p, ParamIndex::midBandFreq, 300, 3000, 500);
    expectRange (*p, ParamIndex::lowBandFreq, 30, 1000, 80);
}

TEST_P (CustomBandModelsAllocationTest, ExpressionModelsFromStatesAndTheirAutomationAllocateNothingInTheBlock)
{
    const auto p = make();
    set (*p, ParamIndex::quality, GetParam());
    prepare (*p, 48000.0, blockSize);
    heapOperationsInBlocks (*p);

    // Expressions arriving with state text: one that runs, one with an evaluation error, one that
    // does not parse.
    juce::XmlElement state ("state");
    state.setAttribute ("eqModelParam", "German");
    state.setAttribute ("CUSTOM_MODEL_German_EXPRESSION",
                        "seq(set_g(gain * gain), filter(band, peak(g, 1, freq)), nothing)");
    state.setAttribute ("CUSTOM_MODEL_British_EXPRESSION", "filter(band, lowshelf(gain, 0.7, freq)) + a_b_c");
    state.setAttribute ("CUSTOM_MODEL_Soviet_EXPRESSION", "filter(band, peak(1,2");
    whileInsideABlock (*p, [&] { p->stateController.loadStateFromXml (state, false); });
    EXPECT_EQ (heapOperationsInBlocks (*p), 0);
    EXPECT_EQ (modelType (*p), EqModel::custom);

    // Host automation of the model and of the bands the expressions design.
    for (const int model : { 1, 3, 2, 0, 2 })
    {
        param (*p, ParamIndex::eqModel).setValue (true, model);
        param (*p, ParamIndex::midBandGain).setValue (true, 3.0 + model);
        param (*p, ParamIndex::lowBandFreq).setValue (true, 100.0 + 10.0 * model);
        EXPECT_EQ (heapOperationsInBlocks (*p), 0) << model;
    }
    EXPECT_EQ (modelType (*p), EqModel::custom);

    // New expressions for the model in use, while it stays selected.
    juce::XmlElement next ("state");
    next.setAttribute ("eqModelParam", "German");
    next.setAttribute ("CUSTOM_MODEL_German_EXPRESSION", "filter(band, highshelf(gain, 0.7, freq))");
    whileInsideABlock (*p, [&] { p->stateController.loadStateFromXml (next, false); });
    EXPECT_EQ (heapOperationsInBlocks (*p), 0);
    EXPECT_EQ (modelType (*p), EqModel::custom);
}
} // namespace kestrune
