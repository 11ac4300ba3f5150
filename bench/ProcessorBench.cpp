// The product processor as a host drives it: processBlock with float buffers,
// stereo, 48 kHz, blocks of 512, on one thread, each case once on the SSE2
// build and once on the AVX2 build of the engine's hot loops. Counter:
// ns_per_sample (CPU time per stereo frame). Then what a changed settings file
// costs the message thread: every prepared instance takes the user presets from
// it, as the preset file watch has them do once a second. The processor's
// settings go to a temporary HOME, removed at the end.

#include "engine/EQBandExpression.h"
#include "engine/SimdKernels.h"
#include "framework/files/SettingsXml.h"
#include "product/processor/KestruneTemplateAudioProcessor.h"
#include "product/processor/ProductParameters.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>

namespace kestrune
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerIteration = 8;

// Rows: 0 Full heavy (three boosting bands, EQ saturation on, "Deep" at the
// default drive), 1 Full linear (three bands, high pass at 40 Hz, "Linear"),
// 2 Eco linear, 3 Live linear.
struct Row
{
    int quality;
    bool heavy;
};
constexpr Row rows[] = {
    { QualityMode::full, true }, { QualityMode::full, false }, { QualityMode::eco, false }, { QualityMode::live, false }
};

void set (KestruneTemplateAudioProcessor& p, int index, double value)
{
    p.stateController.getManager().getParameter (index).setValue (true, value);
    p.applyPendingChangesIfFree();
}

std::unique_ptr<KestruneTemplateAudioProcessor> makeProcessor (const Row& row)
{
    auto p = std::make_unique<KestruneTemplateAudioProcessor>();
    set (*p, ParamIndex::quality, row.quality);
    set (*p, ParamIndex::lowBandFreq, 100.0);
    set (*p, ParamIndex::midBandFreq, 1000.0);
    set (*p, ParamIndex::highBandFreq, 8000.0);
    set (*p, ParamIndex::lowBandGain, row.heavy ? 6.0 : 4.0);
    set (*p, ParamIndex::midBandGain, row.heavy ? 4.0 : -3.0);
    set (*p, ParamIndex::highBandGain, row.heavy ? 5.0 : 3.0);
    if (!row.heavy)
        set (*p, ParamIndex::hpFreq, 40.0);
    set (*p, ParamIndex::eqSat, row.heavy ? 1.0 : 0.0);
    set (*p, ParamIndex::outSatModel, row.heavy ? OutputStageModel::deep : OutputStageModel::linear);
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

// Arguments: row, path (0 SSE2, 1 AVX2).
void BM_ProcessBlock (benchmark::State& state)
{
    const auto path = state.range (1) == 0 ? SimdPath::sse2 : SimdPath::avx2;
    const SimdPath before = getSimdPath();
    if (setSimdPath (path) != path)
    {
        setSimdPath (before);
        state.SkipWithError ("this CPU has no AVX2");
        return;
    }

    auto p = makeProcessor (rows[state.range (0)]);
    setSimdPath (before);

    std::mt19937 random (1);
    std::normal_distribution<float> gauss (0.0f, 0.25f);
    juce::AudioBuffer<float> input (2, blockSize * blocksPerIteration), buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, gauss (random));
    juce::MidiBuffer midi;

    const auto processAll = [&]
    {
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, b * blockSize, blockSize);
            const juce::ScopedLock cl (p->getCallbackLock());
            p->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        }
    };
    processAll(); // past the start-up of every filter

    for (auto _ : state)
        processAll();

    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize * blocksPerIteration,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "row", "avx2" })
    ->Args ({ 0, 0 })
    ->Args ({ 0, 1 })
    ->Args ({ 1, 0 })
    ->Args ({ 1, 1 })
    ->Args ({ 2, 0 })
    ->Args ({ 2, 1 })
    ->Args ({ 3, 0 })
    ->Args ({ 3, 1 });

/** Band models, German in name: the built-in band (none), one a user writes, the ten filter()
    calls of the realtime test, and the most filter() calls the evaluation budget lets through. */
juce::String automatedModel (int index)
{
    auto calls = [] (int count)
    {
        juce::StringArray pieces;
        for (int i = 0; i < count; ++i)
            pieces.add ("filter(band, peak(gain, 1, freq))");
        return "seq(" + pieces.joinIntoString (", ") + ")";
    };

    switch (index)
    {
        case 1:
            return "filter(band, if(typeLowShelf, lowshelf(gain, 0.6, freq), peak(gain, 0.8, freq)))";
        case 2:
            return calls (10);
        case 3:
        {
            int count = 1;
            while (CompiledBandModel::compile (calls (count + 1))->error.empty())
                ++count;
            return calls (count);
        }
        default:
            return {};
    }
}

// Host automation of the low band's frequency before every block, Full quality, as the host's
// values come before the block: each block designs the band on the audio thread, running the
// model. Counters: ns_per_sample, and block_load, the CPU time of a block over its duration.
// Arguments: model (automatedModel), rate, block size.
void BM_AutomatedBand (benchmark::State& state)
{
    const double hostRate = (double) state.range (1);
    const int block = (int) state.range (2);
    auto p = std::make_unique<KestruneTemplateAudioProcessor>();
    juce::XmlElement keys ("state");
    keys.setAttribute ("CUSTOM_MODEL_German_EXPRESSION", automatedModel ((int) state.range (0)));
    p->stateController.loadStateFromXml (keys, false);
    set (*p, ParamIndex::eqModel, 2.0);
    set (*p, ParamIndex::lowBandGain, 6.0);
    p->setRateAndBufferSizeDetails (hostRate, block);
    p->prepareToPlay (hostRate, block);

    std::mt19937 random (1);
    std::normal_distribution<float> gauss (0.0f, 0.25f);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    auto* frequency = p->getHostParameter (ParamIndex::lowBandFreq);

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, gauss (random));
        const float v = position (random);
        state.ResumeTiming();

        frequency->setValueNotifyingHost (v);
        const juce::ScopedLock cl (p->getCallbackLock());
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["block_load"] = benchmark::Counter ((double) state.iterations() * block / hostRate,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_AutomatedBand)
    ->ArgNames ({ "model", "rate", "block" })
    ->Apply (
        [] (benchmark::internal::Benchmark* b)
        {
            for (int model = 0; model <= 3; ++model)
                for (const auto& [rate, block] : { std::pair{ 48000, 512 }, std::pair{ 384000, 64 } })
                    b->Args ({ model, rate, block });
        });

/** A settings file of about 2 MB: ten user presets and a section of other settings, the bulk in
    the presets (long band-model expressions) or in the other section; round marks each version. */
juce::XmlElement bigSettingsFile (bool bulkInPresets, int round)
{
    constexpr int bulkBytes = 2 * 1024 * 1024;
    const auto filler = juce::String::repeatedString ("1+", bulkBytes / 20) + "0";
    juce::XmlElement root ("Kestrune");
    auto* presets = root.createNewChildElement ("presets");

    for (int slot = 0; slot < 10; ++slot)
    {
        auto* preset = presets->createNewChildElement ("preset");
        preset->setAttribute ("_No_", 1000 + slot);
        preset->setAttribute ("_Name_", "Preset " + juce::String (slot));
        preset->setAttribute ("midBandGainParam", juce::String (slot - 5));

        if (bulkInPresets)
            preset->setAttribute ("CUSTOM_MODEL_American_EXPRESSION", filler);
    }

    auto* other = root.createNewChildElement ("other");
    other->setAttribute ("round", round);

    if (!bulkInPresets)
        for (int i = 0; i < 10; ++i)
            other->setAttribute ("setting" + juce::String (i), filler);

    return root;
}

// Arguments: instances, bulk in the presets (1) or elsewhere (0). The time is the message
// thread's per change of the file, all instances together.
void BM_SettingsFileChange (benchmark::State& state)
{
    const auto file = juce::File (SettingsXml::getDataFilePath ("KSN PLX Brellix.conf"));
    SettingsXml::createDataFolder();
    SettingsXml::write (bigSettingsFile (state.range (1) != 0, 0), file);

    std::vector<std::unique_ptr<KestruneTemplateAudioProcessor>> instances;

    for (int i = 0; i < state.range (0); ++i)
        instances.push_back (makeProcessor (rows[1]));

    int round = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        SettingsXml::write (bigSettingsFile (state.range (1) != 0, ++round), file);
        state.ResumeTiming();

        for (auto& p : instances)
            benchmark::DoNotOptimize (p->stateController.refreshUserPresets());
    }

    instances.clear();
    file.deleteFile();
}
BENCHMARK (BM_SettingsFileChange)
    ->ArgNames ({ "instances", "bulkInPresets" })
    ->Args ({ 1, 1 })
    ->Args ({ 64, 1 })
    ->Args ({ 1, 0 })
    ->Args ({ 64, 0 })
    ->Unit (benchmark::kMillisecond);
} // namespace
} // namespace kestrune

int main (int argc, char** argv)
{
    const juce::File home =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kestrune-bench", "");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    home.deleteRecursively();
    return 0;
}
