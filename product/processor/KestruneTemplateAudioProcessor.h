#pragma once

#include "engine/EqDsp.h"
#include "framework/processor/KestruneAudioProcessor.h"
#include "product/ProductDataItem.h"
#include "product/processor/CustomBandModels.h"
#include "product/processor/ProductEqSettings.h"

#include <atomic>

#if JUCE_LINUX
#include <semaphore.h>
#endif

namespace kestrune
{
/**
    The equaliser: the processor every plug-in wrapper creates for an instance. It builds the
    product's parameters and presets, hands them to the processor base, owns the DSP (both
    engine chains) and the refresh thread "eq" of the Live quality, and feeds the DSP from
    parameterChanged.

    The chain in use is the stereo chain in channel mode Stereo with a stereo layout at the last
    preparation, else the mono chain. Settings go to the chain in use only; whenever it changes,
    every parameter is marked pending so that the new chain receives all of them.

    Threads and locks: framework/THREADING.md. Here: dspLock, always after the callback lock
    (the preparation takes both in that order, as a quality change inside parameterChanged
    does) and before the engine's locks; the refresh thread takes it alone, the audio thread
    only tries it, except through a quality change. The custom band models' publishLock (a
    spin lock) comes last of all.
*/
class KestruneTemplateAudioProcessor : public KestruneAudioProcessor
{
public:
    static constexpr const char* productName = "KSN PLX Brellix";
    /** The build's: the project version in the top CMakeLists.txt, the wrappers' too. */
    static const char* const productVersion;

    /** The refresh thread's pace while a Live hand-over is in flight, and how long destruction
        waits for it to end. */
    static constexpr int refreshPeriodMs = 20;
    static constexpr int refreshStopTimeoutMs = 1000;
    /** Live blocks longer than this refresh the engine on the audio thread. */
    static constexpr int longBlockSamples = 1023;
    /** Input at or beyond this magnitude (or not finite) silences its chunk. */
    static constexpr double runawayInputLevel = 100000.0;
    /** The output stage's drive is the drive parameter's linear gain times this. */
    static constexpr double driveScale = outputStageDriveScale;

    KestruneTemplateAudioProcessor();
    ~KestruneTemplateAudioProcessor() override;

    //==============================================================================
    // juce::AudioProcessor

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** A host's reset (a jump, the end of processing): the audio returns to rest with the
        current settings, as after a preparation. */
    void reset() override;
    /** The latency of the chain in use, in seconds at the prepared rate. */
    double getTailLengthSeconds() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;
    /** Mono in and out, or stereo in and out. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // The framework's hooks

    /** Cuts the block into chunks of at most 32 samples, runs them through the DSP and gives the
        base its housekeeping after each. Audio thread, callback lock held. */
    void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed) override;
    /** Hands the current value of parameter index to the chain in use. Callback lock held. */
    void parameterChanged (int index) override;
    juce::var getDataValue (int index) override;
    /** Control 0 clears the output peak; the others do nothing. */
    void setControlValue (int index, const juce::var& value) override;

    /** Switches both chains to quality mode (0 Full, 1 Eco, 2 Live) and reports the latency
        that results; nothing when the chain in use already has it. Reached from
        parameterChanged it may run on the audio thread, and it is the one application there
        that allocates (the chains are prepared anew) and takes dspLock. */
    void setQualityMode (int mode);

    //==============================================================================
    /** The index of the parameter with this id or alias, -1 when there is none. */
    int findParameterIndex (const juce::String& id) const;
    /** Largest absolute output sample since the last clear. */
    double getOutputPeak() const noexcept { return outputPeak.load (std::memory_order_relaxed); }

    /** The background refresh of the Live engine, and the DSP lock it shares with the
        preparation and the quality changes. It sleeps until a Live change asks for it
        (requestUpdate), then stages changes once per refreshPeriodMs until none came in during
        a period, and sleeps again: an instance with nothing to hand over wakes no thread. */
    class RefreshThread : public juce::Thread
    {
    public:
        RefreshThread (EqDsp& dsp, const std::atomic<bool>& stereoChainInUse);
        /** Stops the thread first, so dspLock outlives it even when it ends late. */
        ~RefreshThread() override;

        /** Asks the thread to end, wakes it and waits up to timeoutMs; true when it ended. */
        bool stop (int timeoutMs);
        void run() override;

        /** Asks for an update of the Live engine within the next period. Any thread, the audio
            thread too: no lock, no allocation; only the first request of a period wakes the
            thread. */
        void requestUpdate() noexcept;

        /** Guards the chains' preparation, reset and quality against the engine refresh. */
        kestrune::RankedCriticalSection dspLock{ 3, "dspLock" };

    private:
        /** A counting semaphore the audio thread can post to without taking a lock. */
        class Wake
        {
        public:
            Wake();
            ~Wake();
            void post() noexcept;
            void wait() noexcept;
            /** Takes every post made so far. */
            void drain() noexcept;

        private:
#if JUCE_LINUX
            sem_t semaphore;
#else
            juce::WaitableEvent event;
#endif
        };

        EqDsp* dsp;
        const std::atomic<bool>* stereoChainInUse;
        std::atomic<bool> updateRequested{ false };
        Wake wake;
    };

    /** Both engine chains; read by the host answers and by tests. */
    EqDsp dsp;

    const CustomBandModels& getCustomBandModels() const noexcept { return customModels; }

private:
    void markAllPending (juce::uint32 bits, int except = -1);
    /** Called where the properties change (under the controller lock): prepares the keys. */
    void customBandModelKeysChanged();
    /** Prepares the keys again when the snap lists stored in the shared settings may have
        changed. Takes the shared-settings and controller locks in turn: no lock held. */
    void refreshStoredSnapLists();
    /** Keeps the copy of "the stereo chain is in use" the refresh thread reads. */
    void noteChainInUse() noexcept { stereoChainInUse = dsp.isStereoChainInUse(); }
    int chainInUseLatency() const noexcept;
    /** In Live, asks the refresh thread to stage what was just applied; Full and Eco leave it
        asleep. */
    void requestLiveRefresh() noexcept
    {
        if (chainInUseQuality() == QualityMode::live)
            refreshThread.requestUpdate();
    }
    int chainInUseQuality() const noexcept { return dsp.getQualityMode(); }
    /** After a quality change: told to the host now, or announced for the next preparation. */
    void reportQualityLatency (int samples);
    void updateLayoutAtPreparation();
    void raiseOutputPeak (double peak) noexcept;

    /** The main buses' channels within a host block; both main buses start at channel 0. */
    struct MainBuses
    {
        const double* in[2] = {};
        double* out[2] = {};
        int numIn = 0, numOut = 0;
    };

    // Audio thread
    void processStereoChunk (const MainBuses& io, int start, int n, bool bypassed) noexcept;
    void processMonoChunk (const MainBuses& io, int start, int n, bool bypassed) noexcept;
    void refreshLiveEngineOnAudioThread() noexcept;

    // Parameter dispatch (KestruneTemplateAudioProcessorDispatch.cpp): each application reads
    // its parameters into readings and hands the engine the parts of EqSettings they feed.
    void applySettingsOf (int index);
    void applyEqModel();
    void applyChannelMode();
    void readParameter (int index) noexcept;

    /** The parameters as last applied; under the callback lock. */
    EqParameterReadings readings;

    std::atomic<double> outputPeak{ 0.0 };
    /** The main input bus was mono at the last block or preparation. */
    std::atomic<bool> monoLayout{ false };
    std::atomic<bool> hostBypassed{ false };
    std::atomic<bool> stereoChainInUse{ true };
    /** Set while the preparation holds dspLock: it reports the latency itself at its end. */
    bool preparing = false;
    /** The chains were reset and have processed nothing since; guarded by the callback lock. */
    bool chainsAtRest = false;
    RefreshThread refreshThread;
    CustomBandModels customModels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneTemplateAudioProcessor)
};
} // namespace kestrune
