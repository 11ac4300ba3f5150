#include "BareVst3Host.h"
#include "BundleHost.h"
#include "support/AudioThreadWatch.h"
#include "support/GeneratedLocale.h"
#include "support/TempHome.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <clocale>
#include <link.h>
#include <memory>
#include <optional>
#include <random>
#include <xmmintrin.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** The reported and measured latency in quality Full at 48 kHz. */
constexpr int fullLatency48k = 183;

/** The product's parameters in table order: id and name. */
const std::pair<const char*, const char*> productParameters[] = {
    { "lowBandGainParam", "LOW Gain" },
    { "lowBandFreqParam", "LOW Freq" },
    { "lowBandShapeParam", "LOW Shape" },
    { "midBandGainParam", "MID Gain" },
    { "midBandFreqParam", "MID Freq" },
    { "highBandGainParam", "HIGH Gain" },
    { "highBandFreqParam", "HIGH Freq" },
    { "highBandShapeParam", "HIGH Shape" },
    { "eqModelParam", "EQ Model" },
    { "eqSatParam", "EQ Sat" },
    { "hpFreqParam", "HP Freq" },
    { "outSatModelParam", "OUT Stage" },
    { "outSatDriveParam", "OUT Drive" },
    { "outGainParam", "OUT Gain" },
    { "bypassParam", "Bypass" },
    { "modeParam", "Mode" },
    { "lowBandBypassParam", "LOW Bypass" },
    { "midBandBypassParam", "MID Bypass" },
    { "highBandBypassParam", "HIGH Bypass" },
    { "autoGainParam", "Auto Gain" },
    { "qualityParam", "Quality" },
};

// Registered before the test main's JUCE environment: set up before it, torn down after it.
[[maybe_unused]] testing::Environment* const toleratePluginThreadRestarts =
    testing::AddGlobalTestEnvironment (new ToleratePluginThreadRestarts());

/** The host's transport at sample 0, rolling or stopped. While it rolls, JUCE's VST3 wrapper
    takes a host's values only with the blocks; stopped, its controller passes them on at once. */
struct Transport final : juce::AudioPlayHead
{
    explicit Transport (bool rolling) : playing (rolling) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (0);
        info.setTimeInSeconds (0.0);
        return info;
    }

    const bool playing;
};

/** The host of ours, with what the tests of processing, parameters and state need. */
class PluginHostTest : public BundleHostTest
{
protected:
    static juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (64) == name)
                return p;

        ADD_FAILURE() << "no parameter named " << name;
        return nullptr;
    }

    static juce::AudioProcessorParameter* findById (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        for (auto* p : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == id)
                    return p;

        return nullptr;
    }

    /** A product parameter by its id: VST3 numbers it by a hash of the id (positive, as JUCE's
        wrapper makes it), LV2 names it by a URI under the plug-in's. By name, an LV2 host's
        "Bypass" would be its own, the "enabled" port. */
    juce::AudioProcessorParameter* productParameter (juce::AudioPluginInstance& instance, const char* id) const
    {
        const auto hostId = GetParam() == Format::vst3 ? juce::String (juce::String (id).hashCode() & 0x7fffffff)
                                                       : "des:" + juce::String (KESTRUNE_LV2_URI) + ":" + id;
        auto* p = findById (instance, hostId);
        EXPECT_NE (p, nullptr) << id;
        return p;
    }

    /** Prepares the instance, as a host does before playback. The VST3 wrapper tells a new
        latency through a component restart, which JUCE's host takes up on its message loop:
        the loop runs until the latency arrives or a second has passed. An LV2 host reads the
        latency port after each run instead. */
    void prepare (juce::AudioPluginInstance& instance, int expectedLatency) const
    {
        instance.prepareToPlay (rate, blockSize);

        if (GetParam() == Format::vst3)
            for (int waited = 0; waited < 1000 && instance.getLatencySamples() != expectedLatency; waited += 10)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    /** An impulse at sample 0 through the prepared instance in host blocks; the left output.
        LV2 takes parameter changes and tells its latency only while it runs. */
    static std::vector<float> impulseResponse (juce::AudioPluginInstance& instance, int length)
    {
        const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> out;

        for (int start = 0; start < length; start += blockSize)
        {
            buffer.clear();

            if (start == 0)
                for (int c = 0; c < instance.getTotalNumInputChannels(); ++c)
                    buffer.setSample (c, 0, 1.0f);

            instance.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        out.resize ((size_t) length);
        return out;
    }

    /** Sets a parameter as host automation does and lets one block carry it to the plug-in
        (LV2 sends it with the next run); released afterwards, as when playback stops. */
    void automate (juce::AudioPluginInstance& instance, const juce::String& name, float normalised,
                   int latencyNow) const
    {
        auto* p = findByName (instance, name);
        ASSERT_NE (p, nullptr);
        prepare (instance, latencyNow);
        p->setValueNotifyingHost (normalised);
        impulseResponse (instance, blockSize);
        instance.releaseResources();
    }

    /** An address inside the loaded plug-in binary: the audio-thread watch counts only what
        happens with it on the call stack. */
    const void* pluginModuleAddress() const
    {
        // Both bundles may be loaded by now: the one of this format.
        struct Search
        {
            juce::String bundle;
            const void* found = nullptr;
        } search{ installed.getFileName() };

        dl_iterate_phdr (
            [] (dl_phdr_info* info, size_t, void* data)
            {
                auto& s = *static_cast<Search*> (data);

                if (info->dlpi_name == nullptr || !juce::String (info->dlpi_name).contains (s.bundle))
                    return 0;

                for (int i = 0; i < info->dlpi_phnum; ++i)
                {
                    if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    {
                        s.found = reinterpret_cast<const void*> (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                        return 1;
                    }
                }

                return 0;
            },
            &search);
        return search.found;
    }

    /** The host-side values of the product's 21 parameters, by name. */
    static std::vector<float> productValues (juce::AudioPluginInstance& instance)
    {
        std::vector<float> values;

        for (const auto& [id, name] : productParameters)
            if (auto* p = findByName (instance, name))
                values.push_back (p->getValue());

        return values;
    }

    static int indexOfPeak (const std::vector<float>& x)
    {
        int best = 0;

        for (int i = 1; i < (int) x.size(); ++i)
            if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
                best = i;

        return best;
    }
};
} // namespace

TEST_P (PluginHostTest, TheScanFindsTheProductAsAStereoEffect)
{
    const auto description = describe();
    EXPECT_EQ (description.name, "KSN PLX Brellix");
    EXPECT_EQ (description.manufacturerName, "Kestrune");
    EXPECT_FALSE (description.isInstrument);

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.version, KESTRUNE_PRODUCT_VERSION); // LV2 descriptions carry no version
    }

    auto instance = load (description);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_P (PluginHostTest, SeesTheParametersWithTheirIdsNamesAndTexts)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();

    // VST3 keeps the table order and adds JUCE's program-change parameter after it; LV2 has
    // no order for its parameters and adds the host's own bypass (the "enabled" port).
    ASSERT_EQ (parameters.size(), 22);

    for (int i = 0; i < 21; ++i)
    {
        const auto [id, name] = productParameters[i];

        auto* p = productParameter (*instance, id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->getName (64), name);

        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (parameters[i], p) << id;
        }
    }

    // Texts from the plug-in: VST3 asks for every value's text; LV2 has the texts of the
    // parameters with a list of values (the others are plain numbers to an LV2 host).
    auto* model = findByName (*instance, "EQ Model");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getText (0.0f, 64), "American");
    EXPECT_EQ (model->getText (2.0f / 3.0f, 64), "German");
    EXPECT_EQ (findByName (*instance, "Quality")->getText (1.0f, 64), "Live");
    EXPECT_EQ (findByName (*instance, "OUT Stage")->getText (0.25f, 64), "Silky");
    EXPECT_EQ (findByName (*instance, "Mode")->getCurrentValueAsText(), "Stereo");
    EXPECT_EQ (findByName (*instance, "Auto Gain")->getCurrentValueAsText(), "On");

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (findByName (*instance, "HP Freq")->getCurrentValueAsText(), "Off");
        EXPECT_EQ (findByName (*instance, "LOW Freq")->getCurrentValueAsText(), "85");
        EXPECT_EQ (findByName (*instance, "MID Freq")->getCurrentValueAsText(), "2500");
        EXPECT_EQ (findByName (*instance, "HIGH Freq")->getCurrentValueAsText(), "10000");
        EXPECT_EQ (findByName (*instance, "OUT Drive")->getCurrentValueAsText(), "6.0");
        EXPECT_EQ (findByName (*instance, "OUT Drive")->getLabel(), "dB");
    }
}

TEST_P (PluginHostTest, ProcessesAudioWithTheLatencyItReports)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // Full quality at 48 kHz; the "Default" preset is flat, so the impulse comes out whole.
    prepare (*instance, fullLatency48k);
    const auto full = impulseResponse (*instance, 4 * blockSize);
    instance->releaseResources();
    EXPECT_EQ (instance->getLatencySamples(), fullLatency48k);
    EXPECT_EQ (indexOfPeak (full), fullLatency48k);
    EXPECT_NEAR (full[(size_t) fullLatency48k], 1.0f, 0.1f);

    // Quality Live: no latency from the next preparation on.
    automate (*instance, "Quality", 1.0f, fullLatency48k);
    prepare (*instance, 0);
    const auto live = impulseResponse (*instance, 4 * blockSize);
    instance->releaseResources();
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (indexOfPeak (live), 0);
}

TEST_P (PluginHostTest, RestoresItsStateThroughThePluginInterface)
{
    // Eco at 48 kHz: 16 samples of latency. OUT Gain -12 dB: normalised 0.5 - 12 / 36.
    constexpr int ecoLatency = 16;
    constexpr float minus12dB = 1.0f / 6.0f;
    const auto description = describe();
    auto first = load (description);
    ASSERT_NE (first, nullptr);
    automate (*first, "OUT Gain", minus12dB, 0);
    automate (*first, "Quality", 0.5f, fullLatency48k);

    prepare (*first, ecoLatency);
    const auto expected = impulseResponse (*first, 2 * blockSize);
    first->releaseResources();
    EXPECT_EQ (indexOfPeak (expected), ecoLatency);
    EXPECT_NEAR (expected[ecoLatency], 0.25f, 0.03f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    first.reset();

    auto second = load (description);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    prepare (*second, ecoLatency);
    const auto restored = impulseResponse (*second, 2 * blockSize);
    second->releaseResources();
    EXPECT_EQ (second->getLatencySamples(), ecoLatency);

    // An LV2 host keeps its own copy of the values: the plug-in sends the restored ones with
    // the run after the restore.
    EXPECT_NEAR (findByName (*second, "OUT Gain")->getValue(), minus12dB, 1e-4f);
    EXPECT_EQ (findByName (*second, "Quality")->getCurrentValueAsText(), "Eco");

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (restored[i], expected[i], 1e-6f) << i;
}

namespace
{
/** The control bits of the MXCSR (rounding, exception masks, flush-to-zero, denormals-are-
    zero); the low six are sticky exception flags that any arithmetic may raise. */
unsigned int floatingPointMode()
{
    return _mm_getcsr() & ~0x3fu;
}

/** A host thread's mode as it starts: flush-to-zero and denormals-are-zero off. */
constexpr unsigned int hostMxcsr = 0x1f80;
} // namespace

TEST_P (PluginHostTest, WhiteNoiseGivesNoSubnormalOrNonFiniteSampleAndTheHostsModeStays)
{
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr (hostMxcsr);
    const auto expected = floatingPointMode();

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (floatingPointMode(), expected) << "loading";

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int size : { 64, 128, 256, 512, 1024 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, blocks of " + juce::String (size));
            instance->releaseResources();
            instance->setRateAndBufferSizeDetails (sampleRate, size);
            instance->prepareToPlay (sampleRate, size);
            EXPECT_EQ (floatingPointMode(), expected) << "preparing";

            juce::AudioBuffer<float> buffer (2, size);
            juce::MidiBuffer midi;
            int bad = 0;

            for (int block = 0; block < 6; ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < size; ++i)
                        buffer.setSample (c, i, noise (rng));

                instance->processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                {
                    for (int i = 0; i < size; ++i)
                    {
                        const float x = buffer.getSample (c, i);
                        bad += !std::isfinite (x) || (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min());
                    }
                }
            }

            EXPECT_EQ (bad, 0);
            EXPECT_EQ (floatingPointMode(), expected) << "processing";
        }
    }

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (floatingPointMode(), expected) << "saving and restoring the state";

    instance->releaseResources();
    instance.reset();
    EXPECT_EQ (floatingPointMode(), expected) << "releasing and unloading";
    _mm_setcsr (saved);
}

TEST_P (PluginHostTest, AQualityChangeWhilePreparedReachesTheHostWithoutANewPreparation)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    prepare (*instance, fullLatency48k);
    impulseResponse (*instance, blockSize); // an LV2 host reads the latency after a run
    ASSERT_EQ (instance->getLatencySamples(), fullLatency48k);

    const struct
    {
        float quality;
        int latency;
    } steps[] = { { 0.5f, 16 }, { 1.0f, 0 } }; // Eco, then Live

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.latency);
        findByName (*instance, "Quality")->setValueNotifyingHost (step.quality);

        // The block carries the change to the plug-in, which tells the host at once.
        impulseResponse (*instance, blockSize);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return instance->getLatencySamples() == step.latency; }))
            << instance->getLatencySamples();

        const auto response = impulseResponse (*instance, 2 * blockSize);
        EXPECT_EQ (indexOfPeak (response), step.latency);
        EXPECT_NEAR (response[(size_t) step.latency], 1.0f, 0.1f);
    }
}

TEST_P (PluginHostTest, AfterAProgramChangeTheHostReadsThePresetsValues)
{
    const auto description = describe();
    auto instance = load (description);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, fullLatency48k);
    ASSERT_GT (instance->getNumPrograms(), 2);

    // What the plug-in holds after the change, as a new instance restored from its state
    // shows it to the host (a restore refreshes the host's values in both formats).
    auto valuesOfTheSameState = [&] (juce::AudioPluginInstance& changed)
    {
        juce::MemoryBlock state;
        changed.getStateInformation (state);
        auto restored = load (description);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        restored->prepareToPlay (rate, blockSize);
        impulseResponse (*restored, blockSize);
        return productValues (*restored);
    };

    auto differences = [&] (const std::vector<float>& expected)
    {
        juce::StringArray differing;
        runMessageLoopUntil (
            [&]
            {
                impulseResponse (*instance, blockSize); // LV2 sends its values with a run
                const auto now = productValues (*instance);
                differing.clear();

                for (size_t i = 0; i < now.size(); ++i)
                    if (std::abs (now[i] - expected[i]) > 1.0e-3f) // a stale value is far off
                        differing.add (juce::String (productParameters[i].second) + " " + juce::String (now[i]) +
                                       " instead of " + juce::String (expected[i]));

                return differing.isEmpty();
            });
        return differing.joinIntoString (", ");
    };

    // "E Channel": British, Deep at 18 dB, saturation on. An LV2 host lists the presets in
    // an order of its own.
    int eChannel = -1;

    for (int i = 0; i < instance->getNumPrograms(); ++i)
        if (instance->getProgramName (i) == "E Channel")
            eChannel = i;

    ASSERT_GE (eChannel, 0);
    instance->setCurrentProgram (eChannel);
    impulseResponse (*instance, blockSize);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return instance->getCurrentProgram() == eChannel; }));
    EXPECT_EQ (differences (valuesOfTheSameState (*instance)), "");
    EXPECT_EQ (findByName (*instance, "EQ Model")->getCurrentValueAsText(), "British");
    EXPECT_EQ (findByName (*instance, "OUT Stage")->getCurrentValueAsText(), "Deep");
    EXPECT_EQ (findByName (*instance, "EQ Sat")->getCurrentValueAsText(), "On");

    if (GetParam() == Format::vst3)
    {
        // "N 1081" through the VST3 program parameter: German, Silky.
        auto* program = findByName (*instance, "Program");
        ASSERT_NE (program, nullptr);
        program->setValueNotifyingHost (2.0f / (float) (instance->getNumPrograms() - 1));
        impulseResponse (*instance, blockSize);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return instance->getCurrentProgram() == 2; }));
        EXPECT_EQ (differences (valuesOfTheSameState (*instance)), "");
        EXPECT_EQ (findByName (*instance, "EQ Model")->getCurrentValueAsText(), "German");
        EXPECT_EQ (findByName (*instance, "OUT Stage")->getCurrentValueAsText(), "Silky");
    }
}

TEST_P (PluginHostTest, HostWritesRightAfterAProgramChangeStand)
{
    // The transport rolls, as in an export: a VST3 host's writes then reach the plug-in only
    // with the next block, as Ardour sends them at any time.
    Transport transport{ true };

    const auto description = describe();
    auto instance = load (description);
    ASSERT_NE (instance, nullptr);
    instance->setPlayHead (&transport);
    prepare (*instance, fullLatency48k);
    impulseResponse (*instance, blockSize);

    int eChannel = -1;

    for (int i = 0; i < instance->getNumPrograms(); ++i)
        if (instance->getProgramName (i) == "E Channel")
            eChannel = i;

    ASSERT_GE (eChannel, 0);

    // "E Channel" is in Full; the host then asks for Live and a LOW Gain of its own before
    // its message loop or the next block has run.
    constexpr float lowGain = 0.8f;
    instance->setCurrentProgram (eChannel);
    findByName (*instance, "Quality")->setValueNotifyingHost (1.0f);
    findByName (*instance, "LOW Gain")->setValueNotifyingHost (lowGain);

    // The plug-in's own message thread (JUCE's, inside the plug-in) gets a window in which to
    // tell the host what it would tell before the next block: a value told now would reach
    // the host as an edit newer than its writes. The window only makes the fault show; the
    // checks do not depend on its length.
    const auto windowEnd = juce::Time::getMillisecondCounter() + 50;
    runMessageLoopUntil ([&] { return juce::Time::getMillisecondCounter() >= windowEnd; });

    ASSERT_TRUE (runMessageLoopUntil (
        [&]
        {
            impulseResponse (*instance, blockSize);
            return findByName (*instance, "EQ Model")->getCurrentValueAsText() == "British" &&
                   instance->getLatencySamples() == 0;
        }))
        << findByName (*instance, "EQ Model")->getCurrentValueAsText() << ", latency " << instance->getLatencySamples();

    // Saving the state hands the plug-in whatever the host still held back for it.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto restored = load (description);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    prepare (*restored, 0);
    impulseResponse (*restored, blockSize);

    for (auto* host : { instance.get(), restored.get() })
    {
        SCOPED_TRACE (host == instance.get() ? "the host's values" : "the plug-in's values");
        EXPECT_EQ (findByName (*host, "Quality")->getCurrentValueAsText(), "Live");
        EXPECT_NEAR (findByName (*host, "LOW Gain")->getValue(), lowGain, 1.0e-4f);
        EXPECT_EQ (findByName (*host, "EQ Model")->getCurrentValueAsText(), "British");
        EXPECT_EQ (findByName (*host, "OUT Stage")->getCurrentValueAsText(), "Deep");
    }

    EXPECT_EQ (restored->getLatencySamples(), 0);
    const auto response = impulseResponse (*instance, 2 * blockSize);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_LT (indexOfPeak (response), 16);
}

TEST_P (PluginHostTest, AProgramChosenFromTheHostAppliesWhatTheSettingsFileHoldsThen)
{
    storeUserPresets ({ { 1000, "Foo", 0.0 }, { 1002, "Gone", -6.0 } });
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    prepare (*instance, fullLatency48k);

    // The user slots by their names when the instance started: a VST3 host asks the plug-in,
    // an LV2 host reads the bundle's list, written when the bundle was built. Every program by
    // its name: JUCE's LV2 host lists the bundle's presets in the order of lilv's nodes in
    // memory, by address, which changes from run to run.
    const bool vst3 = GetParam() == Format::vst3;
    auto programNamed = [&] (const juce::String& name)
    {
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            if (instance->getProgramName (i) == name)
                return i;

        ADD_FAILURE() << "no program named " << name;
        return 0;
    };
    const int defaultProgram = programNamed ("Default");
    const int foo = programNamed (vst3 ? "Foo" : "USER001");
    const int bar = programNamed ("USER002");
    programNamed (vst3 ? "Gone" : "USER003");
    auto* lowGain = findByName (*instance, "LOW Gain");
    ASSERT_NE (lowGain, nullptr);

    // Elsewhere: "Foo" overwritten, "Bar" saved, "Gone" deleted (what choosing a deleted preset
    // does is the processor tests').
    storeUserPresets ({ { 1000, "Foo", 6.0 }, { 1001, "Bar", 3.0 } });

    // A host's program change off the plug-in's message thread takes the list that thread
    // last read, once a second: "Bar" is chosen as soon as that list holds it. From "Default"
    // (LOW Gain 0 dB), since JUCE's VST3 wrapper does not pass on a change to the current
    // program.
    auto choose = [&] (int program)
    {
        instance->setCurrentProgram (defaultProgram);
        impulseResponse (*instance, blockSize);
        instance->setCurrentProgram (program);
        impulseResponse (*instance, blockSize);
    };
    // LOW Gain spans -18 to 18 dB evenly; the formats' texts differ. The values reach the host
    // through the plug-in's message thread and the host's (LV2: with a run); a choice made
    // before the watch read the file is made again.
    auto lowGainAfterChoosing = [&] (int program, double decibels)
    {
        const auto expected = (float) ((decibels + 18.0) / 36.0);

        for (int attempt = 0; attempt < 20; ++attempt)
        {
            choose (program);

            for (int waited = 0; waited < 500; waited += 10)
            {
                impulseResponse (*instance, blockSize);

                if (std::abs (lowGain->getValue() - expected) < 1.0e-4f)
                    return true;

                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }
        }

        return false;
    };

    EXPECT_TRUE (lowGainAfterChoosing (bar, 3.0)) << lowGain->getCurrentValueAsText();
    EXPECT_TRUE (lowGainAfterChoosing (foo, 6.0)) << lowGain->getCurrentValueAsText();
}

TEST_P (PluginHostTest, AValueHandedBackAfterALaterProgramChangeLeavesThatProgramsValues)
{
    // JUCE's host, as Ardour, hands every value the plug-in tells it back with its next block.
    // A program's notice told just before the next program change comes back after it.
    storeUserPresets ({ { 1000, "Foo", 6.0 } });
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    prepare (*instance, fullLatency48k);

    // By name: JUCE's LV2 host lists the presets in an order that changes from run to run.
    int foo = -1, defaultProgram = -1;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
    {
        const auto name = instance->getProgramName (i);
        foo = name == (GetParam() == Format::vst3 ? "Foo" : "USER001") ? i : foo;
        defaultProgram = name == "Default" ? i : defaultProgram;
    }
    ASSERT_GE (foo, 0);
    ASSERT_GE (defaultProgram, 0);

    auto* lowGain = findByName (*instance, "LOW Gain");
    ASSERT_NE (lowGain, nullptr);
    const auto fooValue = (float) ((6.0 + 18.0) / 36.0);
    auto hostHolds = [&] (float value) { return std::abs (lowGain->getValue() - value) < 1.0e-4f; };
    auto hostComesToHold = [&] (float value)
    {
        return runMessageLoopUntil (
            [&]
            {
                impulseResponse (*instance, blockSize);
                return hostHolds (value);
            });
    };

    instance->setCurrentProgram (foo);
    ASSERT_TRUE (hostComesToHold (fooValue)) << lowGain->getCurrentValueAsText();

    // "Default" (LOW Gain 0 dB), told to the host after a block; no block after the notice. A
    // change that finds the plug-in busy is made a moment later and told with a later block (a
    // later run), so another block goes only while a turn of the host's loop left it without it.
    instance->setCurrentProgram (defaultProgram);
    impulseResponse (*instance, blockSize);
    bool hostLoopRan = false;
    ASSERT_TRUE (runMessageLoopUntil (
        [&]
        {
            if (hostLoopRan && !hostHolds (0.5f))
                impulseResponse (*instance, blockSize);

            hostLoopRan = true;
            return hostHolds (0.5f);
        }))
        << lowGain->getCurrentValueAsText();

    // The next block carries "Default"'s value back, after the change to "Foo".
    instance->setCurrentProgram (foo);
    EXPECT_TRUE (hostComesToHold (fooValue)) << lowGain->getCurrentValueAsText();

    for (int i = 0; i < 20; ++i)
    {
        impulseResponse (*instance, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    EXPECT_TRUE (hostHolds (fooValue)) << lowGain->getCurrentValueAsText();
}

TEST_P (PluginHostTest, AWriteRightAfterAProgramChangeLandsWhateverItsValue)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "an LV2 host hears of a program's values with a run, never as edits to hand back";

    // From program 0, told to the host after a change from the other program, the host picks
    // the other program between two blocks and writes the parameter before the next one. A
    // write equal to program 0's value looks, by value alone, like that notice handed back.
    const struct
    {
        const char* name;
        int program;
        bool rolling;
        std::optional<float> write; // program 0's value when empty
    } cases[] = {
        { "LOW Gain", 11, true, {} }, { "LOW Gain", 11, false, {} },
        { "LOW Gain", 4, true, {} },  { "EQ Model", 2, true, {} },
        { "OUT Stage", 2, true, {} }, { "LOW Gain", 11, true, (float) ((1.9 + 18.0) / 36.0) },
    };

    const auto description = describe();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + ", program " + juce::String (c.program) +
                      (c.rolling ? ", rolling" : ", stopped") + (c.write ? ", another value" : ""));
        auto instance = load (description);
        ASSERT_NE (instance, nullptr);
        Transport transport{ c.rolling };
        instance->setPlayHead (&transport);
        prepare (*instance, fullLatency48k);
        impulseResponse (*instance, blockSize);

        auto* p = findByName (*instance, c.name);
        ASSERT_NE (p, nullptr);
        const auto programZeroValue = p->getValue();
        auto hostComesToHold = [&] (auto&& holds)
        {
            return runMessageLoopUntil (
                [&]
                {
                    impulseResponse (*instance, blockSize);
                    return holds (p->getValue());
                });
        };

        instance->setCurrentProgram (c.program);
        ASSERT_TRUE (hostComesToHold ([&] (float v) { return v != programZeroValue; })) << p->getCurrentValueAsText();
        instance->setCurrentProgram (0);
        ASSERT_TRUE (hostComesToHold ([&] (float v) { return v == programZeroValue; })) << p->getCurrentValueAsText();

        const auto written = c.write.value_or (programZeroValue);
        instance->setCurrentProgram (c.program);
        impulseResponse (*instance, blockSize);
        p->setValueNotifyingHost (written);
        impulseResponse (*instance, blockSize);

        // Whatever the plug-in tells the host afterwards has come by now.
        for (int i = 0; i < 20; ++i)
        {
            impulseResponse (*instance, blockSize);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        EXPECT_NEAR (p->getValue(), written, 1.0e-4f) << "the host's value, " << p->getCurrentValueAsText();

        // The plug-in's own value, as its state carries it to another instance.
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        auto restored = load (description);
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (findByName (*restored, c.name)->getValue(), written, 1.0e-4f)
            << "the plug-in's value, " << findByName (*restored, c.name)->getCurrentValueAsText();
    }
}

TEST_P (PluginHostTest, AVst3HostHearsOfNewProgramNamesOnlyOnItsOwnThread)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "an LV2 host's preset list is the bundle's";

    // Without an editor JUCE's wrapper runs the plug-in's message thread itself, and the host,
    // running no loop here, reads its program list on its own thread meanwhile.
    storeUserPresets ({ { 1000, "Foo", 0.0 } });
    BareVst3Host host (installed);
    auto plugin = host.make();
    ASSERT_NE (plugin->units, nullptr);
    constexpr int user002 = 21;
    EXPECT_EQ (plugin->programName (user002), "USER002");

    // Once the host reads the second name, the plug-in's look that took the first one is over.
    for (const auto* name : { "Bar", "Baz" })
    {
        storeUserPresets ({ { 1000, "Foo", 0.0 }, { 1001, name, 3.0 } });
        EXPECT_TRUE (plugin->waitForProgramName (user002, name)) << plugin->programName (user002);
    }

    EXPECT_EQ (plugin->handler.programListChangesElsewhere.load(), 0);
}

TEST_P (PluginHostTest, TheHostsBypassStandsAcrossBlocks)
{
    const auto description = describe();
    auto instance = load (description);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, fullLatency48k);
    impulseResponse (*instance, blockSize);

    auto* bypass = productParameter (*instance, "bypassParam");
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    impulseResponse (*instance, 4 * blockSize);
    EXPECT_EQ (bypass->getValue(), 1.0f);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto restored = load (description);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    prepare (*restored, fullLatency48k);
    impulseResponse (*restored, blockSize);
    EXPECT_EQ (productParameter (*restored, "bypassParam")->getValue(), 1.0f);
}

TEST_P (PluginHostTest, ATypedTextThatDoesNotReadLeavesTheParameterWhereItIs)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "an LV2 host reads typed values itself";

    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // The host's text-to-value goes to the plug-in's controller (getParamValueByString).
    const struct
    {
        const char* id;
        const char* text;
        float value;
    } cases[] = { { "lowBandGainParam", "9", 0.75f }, { "outSatModelParam", "Mellow", 0.5f } };

    for (const auto& c : cases)
    {
        auto* p = productParameter (*instance, c.id);
        ASSERT_NE (p, nullptr);
        EXPECT_FLOAT_EQ (p->getValueForText (c.text), c.value) << c.id;
        p->setValueNotifyingHost (c.value);

        for (const char* text : { "abc", "" })
        {
            EXPECT_FLOAT_EQ (p->getValueForText (text), c.value) << c.id << " '" << text << "'";
            EXPECT_FLOAT_EQ (p->getValue(), c.value) << c.id;
        }
    }
}

TEST_P (PluginHostTest, ChoiceNamesTypedInAHostWithATurkishLocaleReadAsTheirChoices)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "an LV2 host reads typed values itself";

    // A host that sets its locale from the environment before it loads the plug-in, as GTK and
    // Qt hosts do; there the C library takes 'I' for the capital of a dotless 'ı'.
    const ScopedGeneratedLocale turkish (LC_ALL, "tr_TR");

    if (!turkish.found)
        GTEST_SKIP() << "localedef could not make tr_TR here";

    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const struct
    {
        const char* id;
        const char* typed;
        const char* readsAs;
    } cases[] = { { "outSatModelParam", "SILKY", "Silky" },
                  { "eqModelParam", "BRITISH", "British" },
                  { "qualityParam", "LIVE", "Live" },
                  { "modeParam", "RIGHT", "Right" } };

    for (const auto& c : cases)
    {
        auto* p = productParameter (*instance, c.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getText (p->getValueForText (c.typed), 64), juce::String (c.readsAs)) << c.id;
    }
}

TEST_P (PluginHostTest, AnLv2HostHearsEveryValueOnceThenOnlyChanges)
{
    if (GetParam() != Format::lv2)
        GTEST_SKIP() << "a VST3 host reads the values from the plug-in's controller";

    // Counts the values the plug-in tells the host, parameter by parameter (on the host's
    // audio thread, as each run's messages arrive).
    struct Counter final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++told; }
        void parameterGestureChanged (int, bool) override {}
        std::atomic<int> told{ 0 };
    };

    std::vector<std::unique_ptr<Counter>> counters;
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    for (const auto& parameter : productParameters)
    {
        auto* p = productParameter (*instance, parameter.first);
        ASSERT_NE (p, nullptr);
        counters.push_back (std::make_unique<Counter>());
        p->addListener (counters.back().get());
    }

    prepare (*instance, fullLatency48k);
    impulseResponse (*instance, blockSize);

    for (size_t i = 0; i < counters.size(); ++i)
    {
        EXPECT_GE (counters[i]->told.load(), 1) << productParameters[i].second;
        counters[i]->told = 0;
    }

    // Nothing changes: nothing is told.
    impulseResponse (*instance, 8 * blockSize);

    for (size_t i = 0; i < counters.size(); ++i)
        EXPECT_EQ (counters[i]->told.load(), 0) << productParameters[i].second;

    for (size_t i = 0; i < counters.size(); ++i)
        productParameter (*instance, productParameters[i].first)->removeListener (counters[i].get());
}

TEST_P (PluginHostTest, AutomationNeitherAllocatesNorWaitsOnTheAudioThreadWhileTheStateIsSavedAndRestored)
{
    if (!ScopedAudioThreadWatch::isAvailable())
    {
        GTEST_SKIP() << "the allocation and lock hooks are off under a sanitizer";
    }

    constexpr int blocks = 2000;
    constexpr int size = 256;
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    prepare (*instance, fullLatency48k);

    std::vector<juce::AudioProcessorParameter*> automated;

    for (const auto& [id, name] : productParameters)
        if (juce::String (name) != "Quality")
            automated.push_back (findByName (*instance, name));

    const void* plugin = pluginModuleAddress();
    ASSERT_NE (plugin, nullptr);

    std::atomic<bool> audioDone{ false };
    juce::WaitableEvent messageThreadBusy;
    long allocations = 0, eightByteAllocations = 0, waits = 0;
    std::string events;
    TestThreads threads;

    threads.start (
        [&]
        {
            messageThreadBusy.wait();
            juce::AudioBuffer<float> buffer (2, size);
            juce::MidiBuffer midi;
            std::mt19937 rng (3);
            std::uniform_real_distribution<float> position (0.0f, 1.0f);

            // A thread's first automated block allocates the plug-in's thread-local storage
            // (glibc, on the first touch of JUCE's VST3 wrapper's thread_local flag): once per
            // thread, before the watch begins.
            for (auto* p : automated)
                p->setValue (position (rng));

            instance->processBlock (buffer, midi);
            const ScopedAudioThreadWatch watch (plugin);

            for (int block = 0; block < blocks; ++block)
            {
                {
                    const ScopedAudioThreadWatchPause pause;

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < size; ++i)
                            buffer.setSample (c, i, position (rng) - 0.5f);

                    // The host's automation, handed to the plug-in with the block.
                    for (auto* p : automated)
                        p->setValue (position (rng));
                }

                instance->processBlock (buffer, midi);
            }

            allocations = watch.allocations();
            eightByteAllocations = watch.allocationsOfSize (8);
            waits = watch.contendedLocks();
            events = watch.describe();
            audioDone = true;
        });

    while (!audioDone)
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        messageThreadBusy.signal();
        instance->setStateInformation (state.getData(), (int) state.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    threads.joinOrAbort (std::chrono::seconds (120));

    // JUCE 7.0.5's VST3 wrapper allocates 8 bytes in every process call of its own (the
    // ClientRemappedBuffer that JuceVST3Component::processAudio builds): exactly one per block
    // is JUCE's, everything else would be ours.
    long juceWrapper = 0;

    if (GetParam() == Format::vst3)
    {
        EXPECT_GE (eightByteAllocations, blocks) << "JUCE's own allocation is gone: drop this exclusion";
        juceWrapper = std::min (eightByteAllocations, (long) blocks);
    }

    EXPECT_EQ (allocations - juceWrapper, 0) << events;
    EXPECT_EQ (waits, 0) << events;
}

INSTANTIATE_TEST_SUITE_P (Bundles, PluginHostTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace kestrune
