#pragma once

#include "framework/processor/KestruneAudioProcessor.h"
#include "support/TempHome.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kestrune::test
{
/** The test product's parameters: one of each flag the base acts on, then plain band gains. */
enum TestProductParameter
{
    inputGain,  // dB -24..24, default 0
    lowFreq,    // Hz 20..1000, default 100, re-sent on rate changes (0x8)
    highFreq,   // Hz 1000..20000, default 8000, re-sent on rate changes (0x8)
    flavour,    // "Linear|Silky|Mellow|Deep|Funky"
    quality,    // "Full|Eco|Live", left alone by presets (0x100)
    monitor,    // "Off|On", not undoable (0x10)
    bypass,     // "Off|On", priority, host bypass, not undoable, not in preset XML
    outputTrim, // dB -12..12, priority (0x200)
    width,      // 0..200 %, inverted (0x20), not automatable (0x4)
    firstBand,  // then band gains: dB -18..18
    numTestProductParameters = 24
};

inline constexpr const char* testProductName = "KSN PLX Brellix";
inline constexpr const char* testProductVersion = "1.3.8";

/** Builds the parameter and preset store of the test product: 20 factory slots ("Default",
    then "PRST001".."PRST019", preset k setting the input gain to k / 2 dB), 10 user slots. */
std::unique_ptr<ParamManager> makeTestProductManager();

/** A product on the processor base: it counts and records the changes it is handed, scales
    its audio by the output factor, and publishes two data items. */
class TestProduct : public KestruneAudioProcessor
{
public:
    static constexpr double outputFactor = 0.5;

    static BusesProperties stereoBuses();

    TestProduct();
    explicit TestProduct (const BusesProperties& layouts, const std::vector<int>& hostOrder = {},
                          const char* version = testProductVersion);

    void parameterChanged (int index) override;
    void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed) override;
    juce::var getDataValue (int index) override;
    void setControlValue (int index, const juce::var& value) override;
    bool hostTakesLatencyChangesAnyTime() const override { return latencyAnyTime; }
    bool isReaperHost() const override { return reaperHost; }
    /** JUCE's generic editor stands in for the product's. */
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    /** Round-robin counter, for tests of its wrap. */
    int& counter() { return roundRobinCounter; }

    /** Indices handed to parameterChanged, in order, while recordChanges (guarded by the
        callback lock). */
    std::vector<int> changes;
    bool recordChanges = true;
    std::atomic<int> changeCount{ 0 };
    /** Called from parameterChanged, with the callback lock held. */
    std::function<void (int)> onChange;
    /** The values the processing was handed, by index (guarded by the callback lock). */
    std::vector<double> applied = std::vector<double> (numTestProductParameters, 0.0);

    /** The thread of the last data-item evaluation. */
    std::atomic<juce::Thread::ThreadID> evaluationThread{ nullptr };

    /** What the last block gave the hook (audio thread). */
    juce::AudioBuffer<double> lastInput;
    bool lastBypassed = false;
    int blocks = 0;
    /** Data items: 0 the number of evaluations, 1 the blocks processed, 2 void (nothing new). */
    int evaluations = 0;
    juce::var lastControl;

    bool latencyAnyTime = false;
    bool reaperHost = false;
};

/** Counts the notices a host hears that the program list or the current program changed. */
struct ProgramListNotices final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++count;
    }

    std::atomic<int> count{ 0 };
};

/** Our VST3 controller's wrapper as the processor sees it through a HostProgramChangeScope:
    counts its refreshes, those that asked the host to read the values again apart, and the
    references the processor holds. */
struct CountingValuesRefresh final : HostValuesRefresh
{
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }
    void PLUGIN_API refreshHostValues (Steinberg::TBool askHost) override { ++(askHost != 0 ? asked : notAsked); }

    std::atomic<int> references{ 1 }, asked{ 0 }, notAsked{ 0 };
};

/** Prepares p as a host does: rate and block size, then prepareToPlay. */
void prepare (KestruneAudioProcessor& p, double sampleRate, int blockSize);

/** One float block, under the callback lock as JUCE's wrappers hold it. */
void processFloat (KestruneAudioProcessor& p, juce::AudioBuffer<float>& buffer);

/** Fixture: a private HOME; every processor made by it is gone before the HOME is. */
class ProcessorTest : public TempHomeTest
{
protected:
    std::unique_ptr<TestProduct> make() { return std::make_unique<TestProduct>(); }
    /** One as JUCE's wrapper of that format makes it. */
    std::unique_ptr<TestProduct> make (juce::AudioProcessor::WrapperType wrapper)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto p = make();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }
    static Parameter& parameterOf (KestruneAudioProcessor& p, int index)
    {
        return p.stateController.getManager().getParameter (index);
    }
    /** Marks every parameter pending for the processing. */
    static void markAllPending (KestruneAudioProcessor& p);
    static int pendingCount (KestruneAudioProcessor& p);
};
} // namespace kestrune::test
