#pragma once

#include "framework/params/GlobalParamList.h"
#include "framework/params/ParamStateController.h"
#include "framework/processor/DataInterface.h"
#include "framework/processor/HostProgramChangeScope.h"
#include "framework/processor/KestruneAudioPlayHead.h"
#include "framework/processor/KestruneAudioProcessorParameter.h"
#include "framework/processor/PresetFileWatch.h"
#include "framework/processor/ReaperAccess.h"
#include "framework/processor/Vst3ControllerGate.h"
#include "framework/threading/RankedLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kestrune
{
/**
    The audio processor every host drives. The product derives from it, hands it its parameters
    and presets, and implements parameterChanged, processBlockDouble and the data items; the
    base owns the state controller, the shared preferences, the host parameters, the host state
    chunk, the instance name, the REAPER hooks and the host's program list, which follows the
    product settings file (PresetFileWatch).

    Parameter changes reach the processing only under JUCE's callback lock, through
    parameterChanged. The audio thread holds that lock for a whole block; every other thread
    tries it and leaves the change pending when it is busy, except the preparation, the flush
    after a preset or undo step, the data channel once its waits ran out and a local control
    message, which wait for it.

    Threads and locks: framework/THREADING.md (every lock, its rank and the audio-thread entry
    points). Here: the callback lock (JUCE's, ranked for our own use by getRankedCallbackLock and
    marked held in the block entries) and the live-processor registry lock, taken after the
    controller lock and before the typeface and shared-settings locks.
*/
class KestruneAudioProcessor : public juce::AudioProcessor,
                               public DataInterface,
                               public juce::VSTCallbackHandler,
                               public juce::VST3ClientExtensions,
                               public ControllerFollowUp
{
public:
    using KestruneAudioProcessorParameter = kestrune::KestruneAudioProcessorParameter;
    using KestruneAudioPlayHead = kestrune::KestruneAudioPlayHead;
    /** The product names its buses with it. */
    using BusesProperties = juce::AudioProcessor::BusesProperties;

    /** What the base knows of its product. */
    struct ProductInfo
    {
        /** Shown to hosts and users; its settings file is the name with ".conf", its state
            chunk's root the name without blanks. */
        juce::String name;
        /** Written into every state chunk. */
        juce::String version;
    };

    /** Processing parameters one by one, at most one per this many samples of audio. */
    static constexpr int samplesPerPendingChange = 32;
    /** The round-robin counter starts again from 0 once it passes this. */
    static constexpr int roundRobinLimit = 1000000000;
    /** The highest number an instance name is made unique with. */
    static constexpr int maxInstanceNumber = 999;

    /** hostOrder lists, per host position, the framework index shown there; empty for table order. */
    KestruneAudioProcessor (std::unique_ptr<ParamManager> parameters, const BusesProperties& layouts,
                            const std::vector<int>& hostOrder, ProductInfo product);
    ~KestruneAudioProcessor() override;

    //==============================================================================
    // The product's hooks

    /** Applies the current value of framework parameter index to the processing. Called only
        by a thread holding the callback lock; the pending bit is already cleared. */
    virtual void parameterChanged (int index) = 0;
    /** The product's audio entry; float blocks arrive as a converted copy. Audio thread. */
    virtual void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed);
    /** Converts a float block to double, runs processBlockDouble and converts the result back;
        inputs the buffer lacks are silent. Audio thread. */
    virtual void processFloatBlockAsDouble (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    /** Whether this wrapper and host take a latency change at any time rather than only when
        preparing: AAX, LV2, VST3, and Audio Units in Logic or REAPER. */
    virtual bool hostTakesLatencyChangesAnyTime() const;
    /** Whether the host is REAPER, which alone offers the REAPER hooks. */
    virtual bool isReaperHost() const;

    //==============================================================================
    // juce::AudioProcessor

    const juce::String getName() const override { return product.name; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    /** None for LV2: JUCE's LV2 wrapper would set it from the host's "enabled" port before
        every run and tell the host each time; there the port bypasses through
        processBlockBypassed and "Bypass" stays an ordinary parameter. */
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    /** On the message thread the user presets are read from the settings file first; on
        another thread (perhaps the audio thread) the list the message thread last read is
        used, and nothing waits: while the controller is busy (writing the settings file, say)
        the change is made on the message thread as soon as it is free. A user slot the list
        does not hold selects nothing. */
    void setCurrentProgram (int index) override;
    /** The name in the settings file (read first on the message thread, as above). */
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& name) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setPlayHead (juce::AudioPlayHead* hostPlayHead) override;

    //==============================================================================
    // Pending parameter changes. applyPendingParameterChanges and processBlockHousekeeping need
    // the callback lock held; the others take it themselves.

    /** Applies the priority parameters' pending changes, then up to a budget of others (one per
        32 samples of the prepared block; everything while audio does not run). Does nothing
        while a remote peer processes. Flush-to-zero is on while it applies; the calling
        thread's floating-point mode is restored before it returns. */
    void applyPendingParameterChanges();
    /** Applies every pending change, whatever the budget and any remote peer (the product's
        preparation). */
    void applyAllPendingParameterChanges();
    /** After each chunk of numSamples: the priority parameters, one more parameter in turn, and
        the editor's data-item requests when it waits on the audio thread. Audio thread. */
    void processBlockHousekeeping (int numSamples) noexcept;
    /** An editor change: undo entry, value, applied when the callback lock is free, sent to the host. */
    void setParameterFromEditor (int index, float normalisedValue);
    /** Waits for the callback lock to apply the priority parameters, then tells the host every
        value marked for it. */
    void flushEditorChangesToHost() override;
    /** Tries the callback lock to apply pending changes (no remote peer attached). */
    void applyPendingChangesIfFree() override;
    /** The host wrote a value (its automation, a write through its controller). Any thread. */
    void noteHostWrite() noexcept { hostWrites.fetch_add (1, std::memory_order_relaxed); }
    /** Applies pending changes when the lock is free, then tells the host the state changed. */
    void notifyProcessorListeners() override;
    /** The host gesture of framework parameter index, on its adaptor. */
    void beginParameterGesture (int index);
    void endParameterGesture (int index);
    /** The adaptor of framework parameter index, or null. */
    KestruneAudioProcessorParameter* getHostParameter (int index) const;
    /** A latency the product's quality change produced: reported at once when the host takes it
        now or audio is not running (REAPER's own answer when it is the host), else announced
        through latencyChanged until the next preparation. */
    void announceLatency (int samples);

    //==============================================================================
    // Instance names, unique among the live processors of the process

    /** makeUnique: name (or the product name when empty) with the smallest free " (n)".
        Otherwise name as given when no other instance has it; a clash keeps the old name, except
        that a name ending in a digit after a space is made unique from the text before the space. */
    void setInstanceName (const juce::String& name, bool makeUnique);
    juce::String getInstanceName() const;
    bool isAutoNameFromHost() const;
    /** In REAPER, names an instance not yet named otherwise after its take or track. */
    void updateInstanceNameFromHost();
    /** Whether any live instance, this one included, bears exactly name. */
    static bool isInstanceNameInUse (const juce::String& name);
    /** Guards the registry of live processors and every instance's name. */
    static kestrune::RankedCriticalSection& liveProcessorsLock() noexcept;
    /** JUCE's callback lock with its rank: what our own code takes it through. */
    const kestrune::RankedLockRef& getRankedCallbackLock() const noexcept { return rankedCallbackLock; }

    //==============================================================================
    // Host-specific hooks; none is entered by an Audio Unit wrapper

    /** A VST3 wrapper's host context: REAPER's interface, when offered, opens the REAPER hooks. */
    void setVST3HostContext (Steinberg::FUnknown* context);
    /** JUCE's VST3 wrapper hands over the host's component handler: its unit handler, when it
        has one, hears that the program names changed. Called as JUCE's controller connects to
        this processor, where our controller's wrapper offers its gate (Vst3ControllerGate). */
    void setIComponentHandler (Steinberg::FUnknown* handler) override;
    void handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback) override;
    /** Index 8: 0xBEEF for a stepped parameter. Index 27: the normalised value of a text, as "%f". */
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value, void* ptr,
                                                           float opt) override;
    /** Keeps access when the host offers REAPER's GetCursorPosition, loading REAPER's functions
        once per process. */
    void installReaperAccess (std::unique_ptr<ReaperAccess> access);
    const ReaperAccess* getReaperAccess() const noexcept { return reaperAccess.get(); }

    const ProductInfo& getProductInfo() const noexcept { return product; }
    /** The product name without blanks: the state chunk's root element. */
    juce::String getStateTag() const { return product.name.removeCharacters (" "); }
    juce::String getVersionString() const;

    //==============================================================================
    /** Parameters, presets, A/B, undo and shared settings; the product builds on it. */
    ParamStateController stateController;
    /** The maker's preferences shared by all its products ("global.conf"). */
    GlobalParamList globalParams;
    /** Sample rate of the last preparation; 44100 until the first. */
    std::atomic<double> preparedSampleRate{ 44100.0 };
    /** One adaptor per framework parameter, in host order; JUCE owns them. */
    std::vector<KestruneAudioProcessorParameter*> hostParameters;
    /** Between the end of a preparation and the next releaseResources. */
    std::atomic<bool> prepared{ false };
    /** Whether an editor was open at the last preparation; the editor clears it. */
    std::atomic<bool> editorOpenAtPrepare{ false };
    /** Indices of the priority parameters, ascending. */
    std::vector<int> priorityParameters;
    /** The latency the editor announces after a quality change. */
    std::atomic<int> pendingLatency{ 0 };
    /** Set when the host could not be told of pendingLatency at once; the editor clears it. */
    std::atomic<bool> latencyChanged{ false };
    /** The shared setting "rendering"/"always_highest_quality" is "yes". */
    std::atomic<bool> alwaysHighestQuality{ false };
    /** When an editor last looked at the modification time of "global.conf". */
    std::atomic<juce::int64> globalConfPollTime{ 0 };

protected:
    /** Sample counter of the round-robin application; audio thread. */
    int roundRobinCounter = 0;

    Parameter& parameter (int index) const noexcept { return stateController.getManager().getParameter (index); }
    int parameterCount() const noexcept { return stateController.getManager().getCount(); }
    /** Marks every parameter whose design depends on the processing rate for all notices. */
    void markRateDependentParameters();

private:
    int hostPositionOf (int index) const noexcept;
    /** Clears the pending bit first, so a value set meanwhile is not lost, then applies. */
    bool applyChange (int index);
    void applyPriorityChanges();
    /** The priority parameters, then up to budget others in at most three sweeps. */
    void applyPending (int budget);
    bool isAudioRunning() const;
    static bool isNameTakenByOther (const KestruneAudioProcessor* self, const juce::String& name);
    void applyRestoredInstance (const juce::XmlElement& root);
    /** After a state restore or a program change: the values, for the hosts that hear of them
        only by notification (LV2 always; VST3 after a program change, one made inside a
        HostProgramChangeScope, or due from one, told with the next block and then read again
        by the host at its controller's asking, see sendPendingProgramValues). */
    void tellHostOfRestoredValues (bool programChange);
    /** The notice's timer looks for the first block after the program change from now. */
    void awaitBlockAfterProgramChange();
    /** Keeps a reference to refresher (null: nothing) until it is called, in place of any older. */
    void keepValuesRefresher (HostValuesRefresh* refresher);
    /** Every host parameter's listeners hear its current value: no gesture, no undo entry. */
    void sendValuesToHost();
    /** The values of a VST3 program change still to be told, on the message thread: not
        before the first block after the change (or a few ticks, while no block comes), so that
        what the host wrote meanwhile has reached the plug-in and is not told back as the
        preset's value. A parameter the host wrote is left out; a controller of ours due to
        refresh the host's values (valuesRefresher) does it now. */
    void sendPendingProgramValues();
    /** At the start of every block, after the wrapper handed over the host's values. Audio thread. */
    void beginBlock() noexcept;
    /** Once a host prepares or asks for programs, the watch keeps the program list in step
        with the settings file; from then on the host hears when the names change. */
    void watchPresetFile();
    /** The watch's look: the user presets from the file's last read (an open editor looks
        itself), then the host is told if the names changed. Message thread. */
    void presetFileTick (const PresetFileCache::Read& file);
    std::vector<juce::String> currentProgramNames() const;
    /** Calls the VST3 host's unit handler on the thread that handed it over, the host's own;
        false when it is owed the notice still (JUCE's wrapper runs a message thread of its own
        while no editor is open, and the host reads its program list on its thread meanwhile). */
    bool tellProgramListHost();
    /** Selects program index when it holds a preset; the controller lock is held. */
    void selectHeldPreset (int index);
    /** A program change that may wait (the message thread, or a process without one), made only
        while choice is still the host's latest. */
    void chooseProgram (int index, juce::uint32 choice);
    /** A program change the controller was too busy for, or one to a slot still holding a preset
        orphaned there, on the message thread. */
    void makePendingProgramChange();

    /** Carries a VST3 program change's values to the message thread. */
    struct HostValueNotice : juce::Timer
    {
        explicit HostValueNotice (KestruneAudioProcessor& p) : owner (p) {}
        void timerCallback() override { owner.sendPendingProgramValues(); }
        KestruneAudioProcessor& owner;
    };
    /** How often the notice looks for the blocks after a program change, and for how many ticks
        it waits for them (about a second) before it tells the host anyway, or (a refresh) gives
        up asking the host. Often: a host that writes between that block and the notice, and
        hands the values it then reads back to the processor, would have its write undone. */
    static constexpr int programNoticeTickMs = 1;
    static constexpr int programNoticeMaxTicks = 1000;
    /** Ticks without a new block after which the host counts as no longer processing. */
    static constexpr int idleTicksBeforeRefresh = 50;
    /** How soon a program change handed to the message thread is tried there. */
    static constexpr int pendingProgramTickMs = 5;

    /** Carries a program change made off the message thread that has to wait for the controller
        or for a read of the settings file. */
    struct PendingProgramChange : juce::Timer
    {
        explicit PendingProgramChange (KestruneAudioProcessor& p) : owner (p) {}
        void timerCallback() override { owner.makePendingProgramChange(); }
        KestruneAudioProcessor& owner;
    };

    const ProductInfo product;
    /** The data channel (a base, built first) keeps a reference to it and uses it only later. */
    const kestrune::RankedLockRef rankedCallbackLock{ 2, "callback lock", getCallbackLock() };
    KestruneAudioProcessorParameter* bypassHostParameter = nullptr;

    /** Guarded by the state controller's lock. */
    juce::String versionString;
    juce::XmlElement instanceElement{ "param" };

    /** Guarded by liveProcessorsLock. */
    juce::String instanceName;
    bool autoNameFromHost = true;

    std::unique_ptr<ReaperAccess> reaperAccess;
    KestruneAudioPlayHead playHeadWrapper{ *this };
    /** Sized at preparation; audio thread. */
    juce::AudioBuffer<double> doubleBuffer;
    HostValueNotice hostValueNotice{ *this };
    PendingProgramChange pendingProgramChange{ *this };
    /** The host's program changes and state restores so far, each superseding those before. */
    std::atomic<juce::uint32> programChoices{ 0 };
    /** The program still to be chosen on the message thread, with its choice: the choice in the
        high half, the index + 1 in the low one; 0 for none. */
    std::atomic<juce::uint64> pendingProgram{ 0 };
    /** The VST3 controller of ours that refreshes the host's values after the program change
        it passed on (a reference of ours), or null. */
    std::atomic<HostValuesRefresh*> valuesRefresher{ nullptr };
    /** Every value the host wrote (KestruneAudioProcessorParameter::setValue), and whether it
        wrote none between the last two blocks' starts; the count at the last block's start is
        the audio thread's. */
    std::atomic<juce::uint32> hostWrites{ 0 };
    std::atomic<bool> lastBlockQuiet{ false };
    juce::uint32 hostWritesAtLastBlock = 0;
    /** Blocks begun; the notice compares it with its value at the program change. */
    std::atomic<juce::uint32> blocksBegun{ 0 };
    std::atomic<juce::uint32> blocksAtProgramChange{ 0 };
    std::atomic<int> programNoticeTicks{ 0 }, ticksWithoutBlock{ 0 };
    /** The notice's ticks only: the blocks begun at the last tick. */
    juce::uint32 blocksAtLastTick = 0;
    /** An LV2 host learns the values only from the plug-in's messages, and JUCE's wrapper
        does not answer a host's request for them: the first block tells them all, and so does
        the first after a restore or a program change. Under VST3, the first block after a
        host's program change tells them as its output. */
    std::atomic<bool> sendValuesWithNextBlock{ false };

    /** The watch's handle on this processor: a member, so that a tick never makes a virtual call
        on a processor being destroyed (the destructor leaves the watch first). */
    struct PresetFileClient : PresetFileWatch::Client
    {
        explicit PresetFileClient (KestruneAudioProcessor& p) : owner (p) {}
        void presetFileTick (const PresetFileCache::Read& file) override { owner.presetFileTick (file); }
        KestruneAudioProcessor& owner;
    };

    PresetFileClient presetFileClient{ *this };
    std::atomic<bool> watchingPresetFile{ false };
    /** The watch's ticks only: the names the host was last told of (none before the first
        tick), and whether its unit handler is still owed the notice. */
    std::vector<juce::String> programNamesTold;
    bool programListNoticeOwed = false;
    /** Guarded by PresetFileWatch::lock: the VST3 host's unit handler (a reference of ours), or
        null, and the thread that handed it over. */
    Steinberg::FUnknown* programListHost = nullptr;
    juce::Thread::ThreadID programListHostThread = nullptr;

    /** Runs tell, which may reach JUCE's VST3 controller as a listener of this processor. On
        the message thread it passes the controller's gate, and is dropped while the host is
        terminating that controller on a thread of its own (nothing to tell it then); whether
        it ran. */
    bool tellController (const std::function<void()>& tell);

    /** The gate of the VST3 controller connected to this processor, or null; read and written
        with std::atomic_load and std::atomic_store. */
    std::shared_ptr<Vst3ControllerGate> controllerGate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneAudioProcessor)
};
} // namespace kestrune
