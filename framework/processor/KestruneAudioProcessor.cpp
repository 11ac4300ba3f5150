#include "framework/processor/KestruneAudioProcessor.h"

#include "framework/files/SettingsXml.h"
#include "framework/params/SharedSettings.h"
#include "framework/processor/HostProgramChangeScope.h"
#include "framework/processor/MessageThreadHandOff.h"
#include "framework/processor/StateChunk.h"
#include "framework/text/AsciiCase.h"
#include "framework/typefaces/SharedTypefaces.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace kestrune
{
namespace
{
constexpr const char* renderingSection = "rendering";
constexpr const char* highestQualityKey = "always_highest_quality";
constexpr const char* onLoadSection = "on_load";
constexpr const char* onLoadKeys[] = { "AAX_stepped_force_old_behavior", "AAX_useLegacyPluginID" };

// Vendor-specific VST2 calls: is a parameter stepped, and the normalised value of a text.
constexpr juce::int32 steppedQuery = 8;
constexpr juce::int32 textToValueQuery = 27;
constexpr juce::pointer_sized_int vendorAnswer = 0xBEEF;
constexpr int vendorTextBytes = 256;
constexpr int trackNameBytes = 2048;

// JUCE's VST3 wrapper gives its program list the id of its program parameter, 'prst'.
constexpr Steinberg::Vst::ProgramListID juceProgramListId = 0x70727374;

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

/** Guarded by KestruneAudioProcessor::liveProcessorsLock. */
std::set<KestruneAudioProcessor*>& liveProcessors()
{
    static std::set<KestruneAudioProcessor*> processors;
    return processors;
}

/** The nearest float, or 0 where that would be subnormal: a double tail far below the float
    range must not reach a host as denormals, whatever the thread's floating-point mode. */
float toNormalFloat (double x) noexcept
{
    return std::abs (x) < (double) std::numeric_limits<float>::min() ? 0.0f : (float) x;
}

/** JUCE's message thread for the VST3 wrappers, built without JUCE. */
bool postToMessageThread (MessageThreadHandOff::Call call, void* context)
{
    // Made once: run, or dropped unrun with the message (the message thread ended first).
    struct Posted
    {
        Posted (MessageThreadHandOff::Call c, void* x) : call (c), context (x) {}
        Posted (const Posted&) = delete;
        Posted& operator= (const Posted&) = delete;

        ~Posted()
        {
            if (!done)
                call (context, false);
        }

        const MessageThreadHandOff::Call call;
        void* const context;
        bool done = false;
    };

    auto posted = std::make_shared<Posted> (call, context);

    if (juce::MessageManager::callAsync (
            [posted]
            {
                posted->done = true;
                posted->call (posted->context, true);
            }))
        return true;

    // Not posted: the caller keeps what the context holds.
    posted->done = true;
    return false;
}

/** Text handed over by a host: null or invalid UTF-8 reads as empty. */
juce::String hostText (const char* text)
{
    if (text == nullptr || !juce::CharPointer_UTF8::isValidString (text, std::numeric_limits<int>::max()))
        return {};

    return juce::String::fromUTF8 (text);
}
} // namespace

KestruneAudioProcessor::KestruneAudioProcessor (std::unique_ptr<ParamManager> parameters,
                                                const BusesProperties& layouts, const std::vector<int>& hostOrder,
                                                ProductInfo productInfo)
    : juce::AudioProcessor (layouts), DataInterface (rankedCallbackLock),
      stateController (std::move (parameters), productInfo.name + ".conf"), product (std::move (productInfo)),
      versionString (product.version)
{
    if (!hostOrder.empty())
        stateController.setHostParameterOrder (hostOrder);

    for (int position = 0; position < parameterCount(); ++position)
    {
        const int index =
            stateController.isHostOrderSet() ? stateController.getHostOrder()[(size_t) position] : position;
        auto* adaptor = new KestruneAudioProcessorParameter (*this, index);
        addParameter (adaptor);
        hostParameters.push_back (adaptor);

        if ((parameter (index).getFlags() & ParameterFlag::hostBypass) != 0)
            bypassHostParameter = adaptor;
    }

    for (int i = 0; i < parameterCount(); ++i)
        if ((parameter (i).getFlags() & ParameterFlag::priority) != 0)
            priorityParameters.push_back (i);

    globalParams.load (globalParams.getFileName());
    const juce::File globalFile (SettingsXml::getDataFilePath (globalParams.getFileName()));
    globalParams.setFilePath (globalFile.getFullPathName());
    globalParams.setLastModified (SettingsXml::modificationMillis (globalFile));

    // The first read loads the shared settings document. A start fills in missing defaults only
    // where the file reads or is missing: one that does not read may be another program's write
    // caught halfway, and stays as it is.
    juce::String quality;

    if (stateController.getSharedSetting (renderingSection, highestQualityKey, {}, quality) && quality.isNotEmpty())
        alwaysHighestQuality = quality == "yes";
    else
        stateController.setSharedSetting (renderingSection, highestQualityKey, "no", SettingsXml::Unreadable::left);

    setInstanceName ({}, true);

    for (const auto* key : onLoadKeys)
    {
        juce::String value;

        if (!stateController.getSharedSetting (onLoadSection, key, {}, value))
            stateController.setSharedSetting (onLoadSection, key, "0", SettingsXml::Unreadable::left);
    }

    sendValuesWithNextBlock = wrapperType == wrapperType_LV2;
    MessageThreadHandOff::install ({ &postToMessageThread, &onMessageThread });

    // Last: until now other instances' name checks do not see this one.
    const kestrune::RankedScopedLock rl (liveProcessorsLock());
    liveProcessors().insert (this);
}

KestruneAudioProcessor::~KestruneAudioProcessor()
{
    PresetFileWatch::remove (presetFileClient);
    hostValueNotice.stopTimer();
    pendingProgramChange.stopTimer();

    if (auto* refresher = valuesRefresher.exchange (nullptr))
        refresher->release();

    if (programListHost != nullptr)
        programListHost->release();

    {
        const kestrune::RankedScopedLock rl (liveProcessorsLock());
        liveProcessors().erase (this);

        // The last one out frees what the process shares, so an idle plug-in holds nothing.
        if (liveProcessors().empty())
        {
            releaseSharedTypefaces();
            SharedSettings::freeDocument();
            PresetFileCache::forget();
            SettingsXml::forgetParsedDocuments();
        }
    }

    reaperAccess.reset();
    juce::AudioProcessor::setPlayHead (nullptr);
}

//==============================================================================
void KestruneAudioProcessor::processBlockDouble (juce::AudioBuffer<double>&, juce::MidiBuffer&, bool) {}

void KestruneAudioProcessor::processFloatBlockAsDouble (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                                        bool bypassed)
{
    // Both conversions run inside the guard; the caller's mode comes back on return.
    const juce::ScopedNoDenormals noDenormals;
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    const int channels = juce::jmax (ins, outs);
    const int n = buffer.getNumSamples();

    // Allocates only when the host sends more than it announced at preparation.
    doubleBuffer.setSize (channels, n, false, false, true);

    for (int c = 0; c < channels; ++c)
    {
        auto* out = doubleBuffer.getWritePointer (c);

        if (c < ins && c < buffer.getNumChannels())
        {
            const auto* in = buffer.getReadPointer (c);

            for (int i = 0; i < n; ++i)
                out[i] = in[i];
        }
        else
        {
            juce::FloatVectorOperations::clear (out, n);
        }
    }

    processBlockDouble (doubleBuffer, midi, bypassed);

    for (int c = 0; c < outs && c < buffer.getNumChannels(); ++c)
    {
        const auto* in = doubleBuffer.getReadPointer (c);
        auto* out = buffer.getWritePointer (c);

        for (int i = 0; i < n; ++i)
            out[i] = toNormalFloat (in[i]);
    }
}

void KestruneAudioProcessor::beginBlock() noexcept
{
    // Whether the host wrote anything since the last block began, this block's values included.
    const auto writes = hostWrites.load (std::memory_order_relaxed);
    lastBlockQuiet.store (writes == hostWritesAtLastBlock);
    hostWritesAtLastBlock = writes;
    blocksBegun.fetch_add (1);

    // JUCE's LV2 wrapper used to hand over the bypass value before every run, which applied
    // what was pending (a restore's values too) ahead of the block; it still should.
    if (wrapperType == wrapperType_LV2)
        applyPendingChangesIfFree();

    // JUCE's LV2 wrapper writes the values told here into this run's output; its VST3 wrapper,
    // told off its message thread, into this block's output parameter changes.
    if (sendValuesWithNextBlock.load (std::memory_order_relaxed) && sendValuesWithNextBlock.exchange (false))
        sendValuesToHost();
}

void KestruneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const kestrune::HeldLockMark callbackLockHeld (rankedCallbackLock);
    beginBlock();
    processFloatBlockAsDouble (buffer, midi, false);
}

void KestruneAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const kestrune::HeldLockMark callbackLockHeld (rankedCallbackLock);
    beginBlock();
    processBlockDouble (buffer, midi, false);
}

void KestruneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const kestrune::HeldLockMark callbackLockHeld (rankedCallbackLock);
    beginBlock();
    processFloatBlockAsDouble (buffer, midi, true);
}

void KestruneAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const kestrune::HeldLockMark callbackLockHeld (rankedCallbackLock);
    beginBlock();
    processBlockDouble (buffer, midi, true);
}

juce::AudioProcessorParameter* KestruneAudioProcessor::getBypassParameter() const
{
    return wrapperType == wrapperType_LV2 ? nullptr : bypassHostParameter;
}

bool KestruneAudioProcessor::hostTakesLatencyChangesAnyTime() const
{
    // An LV2 host reads the latency port after every run, and JUCE's LV2 wrapper prepares
    // only when the plug-in is instantiated: a change held back for the next preparation
    // would never reach the host. JUCE's VST3 wrapper passes a change on as
    // restartComponent (kLatencyChanged) on the message thread, from whichever thread it
    // came, and hosts take that between blocks; some never prepare again on their own.
    if (wrapperType == wrapperType_AAX || wrapperType == wrapperType_LV2 || wrapperType == wrapperType_VST3)
        return true;

    const juce::PluginHostType host;
    return wrapperType == wrapperType_AudioUnit && (host.isLogic() || host.isReaper());
}

bool KestruneAudioProcessor::isReaperHost() const
{
    return juce::PluginHostType().isReaper();
}

//==============================================================================
void KestruneAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    watchPresetFile();
    updateInstanceNameFromHost();
    prepared = false;
    preparedSampleRate = sampleRate;

    // The first preparation always counts as a change: the controller's rate starts at 0.
    if (sampleRate != stateController.getLastSampleRate())
    {
        markRateDependentParameters();
        stateController.setLastSampleRate (sampleRate);
    }

    editorOpenAtPrepare = getActiveEditor() != nullptr;

    juce::String quality;
    alwaysHighestQuality =
        stateController.getSharedSetting (renderingSection, highestQualityKey, {}, quality) && quality == "yes";

    {
        // A host may still be inside a block on another thread; the audio state changes under its lock.
        const kestrune::RankedLockRef::ScopedLockType audioLock (getRankedCallbackLock());
        doubleBuffer.setSize (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()),
                              juce::jmax (0, maximumBlockSize), false, false, true);
        roundRobinCounter = 0;
    }

    prepared = true;
}

void KestruneAudioProcessor::releaseResources()
{
    prepared = false;
    pendingLatency = getLatencySamples();
    latencyChanged = false;
}

void KestruneAudioProcessor::announceLatency (int samples)
{
    pendingLatency = samples;

    if (isAudioRunning() && !hostTakesLatencyChangesAnyTime())
    {
        latencyChanged = true;
        return;
    }

    // Kept as owed, like a change while playing, when the host is terminating the controller.
    latencyChanged = !tellController ([this, samples] { setLatencySamples (samples); });
}

//==============================================================================
int KestruneAudioProcessor::getNumPrograms()
{
    watchPresetFile();
    return stateController.getManager().getSlotCount();
}

int KestruneAudioProcessor::getCurrentProgram()
{
    return stateController.getActivePresetIndex();
}

void KestruneAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    const auto choice = ++programChoices;

    if (onMessageThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        chooseProgram (index, choice);
        return;
    }

    bool made = false;

    {
        // Perhaps a host's audio thread: never waits for a controller that may be writing the
        // settings file, or taking its presets. The list last read is the one chosen from, but
        // for a slot still holding the preset orphaned there while it was active: what the file
        // holds in it is taken only by a new read, which only the message thread makes.
        const kestrune::RankedScopedTryLock sl (stateController.getLock());

        if (sl.isLocked() && !stateController.getManager().isOrphanLeftBehind (index))
        {
            selectHeldPreset (index);
            made = true;
        }
    }

    if (!made)
    {
        // A host's change through our VST3 controller has its values refreshed once made.
        if (auto* scope = HostProgramChangeScope::find())
            keepValuesRefresher (scope->getRefresher());

        pendingProgram = ((juce::uint64) choice << 32) | (juce::uint32) (index + 1);
        pendingProgramChange.startTimer (pendingProgramTickMs);
        return;
    }

    applyPendingChangesIfFree();
    tellHostOfRestoredValues (true);
}

void KestruneAudioProcessor::chooseProgram (int index, juce::uint32 choice)
{
    // What the file holds now; only the message thread reads it.
    if (onMessageThread())
        stateController.refreshUserPresets();

    {
        const kestrune::RankedScopedLock sl (stateController.getLock());

        if (choice != programChoices.load())
            return;

        selectHeldPreset (index);
    }

    applyPendingChangesIfFree();
    tellHostOfRestoredValues (true);
}

void KestruneAudioProcessor::selectHeldPreset (int index)
{
    if (stateController.getManager().holdsPreset (index))
        stateController.selectPreset (index);
}

void KestruneAudioProcessor::makePendingProgramChange()
{
    pendingProgramChange.stopTimer();

    if (const auto pending = pendingProgram.exchange (0); pending != 0)
        chooseProgram ((int) (pending & 0xffffffffu) - 1, (juce::uint32) (pending >> 32));
}

const juce::String KestruneAudioProcessor::getProgramName (int index)
{
    watchPresetFile();

    if (onMessageThread())
        stateController.refreshUserPresets();

    return stateController.getPresetName (index);
}

void KestruneAudioProcessor::changeProgramName (int index, const juce::String& name)
{
    stateController.renamePreset (index, name);
}

void KestruneAudioProcessor::watchPresetFile()
{
    if (watchingPresetFile.load (std::memory_order_acquire) || watchingPresetFile.exchange (true))
        return;

    PresetFileWatch::add (presetFileClient, stateController.getPresetFilePath());
}

std::vector<juce::String> KestruneAudioProcessor::currentProgramNames() const
{
    const kestrune::RankedScopedLock sl (stateController.getLock());
    const auto& manager = stateController.getManager();
    std::vector<juce::String> names;
    names.reserve ((size_t) manager.getSlotCount());

    for (int i = 0; i < manager.getSlotCount(); ++i)
        names.push_back (manager.getPresetName (i));

    return names;
}

void KestruneAudioProcessor::presetFileTick (const PresetFileCache::Read& file)
{
    // Asked before the controller lock: JUCE holds its editor lock while our editor is made,
    // which takes the controller lock.
    const bool editorOpen = getActiveEditor() != nullptr;
    std::vector<juce::String> names;

    {
        // Never waits: an instance busy with its state or a preset looks at the next tick.
        const kestrune::RankedScopedTryLock sl (stateController.getLock());

        if (!sl.isLocked())
            return;

        // The first look starts from the names the host could see before it.
        if (programNamesTold.empty())
            programNamesTold = currentProgramNames();

        if (!editorOpen)
            stateController.refreshUserPresetsFrom (file);

        names = currentProgramNames();
    }

    if (names != programNamesTold)
    {
        programNamesTold = std::move (names);
        programListNoticeOwed = true;
        tellController ([this] { updateHostDisplay (ChangeDetails().withProgramChanged (true)); });
    }

    if (programListNoticeOwed)
        programListNoticeOwed = !tellProgramListHost();
}

bool KestruneAudioProcessor::tellProgramListHost()
{
    Steinberg::FUnknown* host = nullptr;
    {
        const kestrune::RankedScopedLock wl (PresetFileWatch::lock());

        // An LV2 host's preset list is the bundle's; a VST3 host without a unit handler reads the
        // names when it asks for them.
        if (programListHost == nullptr)
            return true;

        if (programListHostThread != juce::Thread::getCurrentThreadId())
            return false;

        host = programListHost;
        host->addRef();
    }

    // A VST3 host reads the names again when told.
    static_cast<Steinberg::Vst::IUnitHandler*> (host)->notifyProgramListChange (juceProgramListId,
                                                                                Steinberg::Vst::kAllProgramInvalid);
    host->release();
    return true;
}

void KestruneAudioProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    Steinberg::Vst::IUnitHandler* unitHandler = nullptr;

    if (handler != nullptr && handler->queryInterface (Steinberg::Vst::IUnitHandler_iid,
                                                       reinterpret_cast<void**> (&unitHandler)) != Steinberg::kResultOk)
        unitHandler = nullptr;

    // The query handed us a reference; the destructor gives it back. The host hands it over on
    // its own thread, the one thread the host may be called back on.
    const kestrune::RankedScopedLock wl (PresetFileWatch::lock());

    if (programListHost != nullptr)
        programListHost->release();

    programListHost = unitHandler;
    programListHostThread = juce::Thread::getCurrentThreadId();

    if (auto offered = Vst3ControllerGate::Offer::find())
        std::atomic_store (&controllerGate, std::move (offered));
}

bool KestruneAudioProcessor::tellController (const std::function<void()>& tell)
{
    const auto gate = onMessageThread() ? std::atomic_load (&controllerGate) : nullptr;

    if (gate == nullptr)
    {
        tell();
        return true;
    }

    if (!gate->enter())
        return false;

    tell();
    gate->leave();
    return true;
}

//==============================================================================
bool KestruneAudioProcessor::applyChange (int index)
{
    if (!parameter (index).clearDirty (ChangeBit::changedForProcessing))
        return false;

    parameterChanged (index);
    return true;
}

void KestruneAudioProcessor::applyPriorityChanges()
{
    for (const int index : priorityParameters)
        applyChange (index);
}

bool KestruneAudioProcessor::isAudioRunning() const
{
    if (reaperAccess != nullptr)
        if (const auto isRunning = ReaperAccess::api().Audio_IsRunning)
            return isRunning() != 0;

    return prepared;
}

void KestruneAudioProcessor::applyPendingParameterChanges()
{
    if (hasRemotePeer())
        return;

    const int blockSize = getBlockSize();
    const bool limited = blockSize >= samplesPerPendingChange && isAudioRunning();
    applyPending (limited ? blockSize / samplesPerPendingChange : parameterCount());
}

void KestruneAudioProcessor::applyAllPendingParameterChanges()
{
    applyPending (parameterCount());
}

void KestruneAudioProcessor::applyPending (int budget)
{
    // Designs run with denormals flushed, as on the audio thread; the caller's mode comes back.
    const juce::ScopedNoDenormals noDenormals;
    applyPriorityChanges();

    // A change may mark other parameters changed; a further sweep picks those up.
    constexpr int maxSweeps = 3;
    int applied = 0;

    for (int sweep = 0; sweep < maxSweeps; ++sweep)
    {
        int appliedInSweep = 0;

        for (int i = 0; i < parameterCount(); ++i)
        {
            if (!applyChange (i))
                continue;

            ++appliedInSweep;

            // The priority parameters do not count.
            if (++applied >= budget)
                return;
        }

        if (appliedInSweep == 0)
            return;
    }
}

void KestruneAudioProcessor::processBlockHousekeeping (int numSamples) noexcept
{
    applyPriorityChanges();

    const auto sum = (juce::int64) roundRobinCounter + juce::jmax (0, numSamples);
    roundRobinCounter = sum > roundRobinLimit ? 0 : (int) sum;

    if (const int count = parameterCount(); count > 0)
        applyChange ((roundRobinCounter / samplesPerPendingChange) % count);

    serveRequestsForEditor();
}

void KestruneAudioProcessor::applyPendingChangesIfFree()
{
    if (hasRemotePeer())
        return;

    const kestrune::RankedLockRef::ScopedTryLockType cl (getRankedCallbackLock());

    if (cl.isLocked())
        applyPendingParameterChanges();
}

void KestruneAudioProcessor::setParameterFromEditor (int index, float normalisedValue)
{
    stateController.changeParameter (index, normalisedValue);
    applyPendingChangesIfFree();

    // The adaptor finds the value unchanged and only tells the host and the listeners.
    if (auto* adaptor = getHostParameter (index))
        adaptor->setValueNotifyingHost (normalisedValue);

    parameter (index).clearDirty (ChangeBit::changedForHost);
}

void KestruneAudioProcessor::flushEditorChangesToHost()
{
    {
        // The priority parameters reach the processing before the host can read them back.
        const kestrune::RankedLockRef::ScopedLockType cl (getRankedCallbackLock());
        applyPriorityChanges();
    }

    for (int i = 0; i < parameterCount(); ++i)
        if (parameter (i).clearDirty (ChangeBit::changedForHost))
            if (auto* adaptor = getHostParameter (i))
                adaptor->setValueNotifyingHost (parameter (i).getNormalised());
}

void KestruneAudioProcessor::notifyProcessorListeners()
{
    applyPendingChangesIfFree();
    tellController (
        [this] { updateHostDisplay (ChangeDetails().withProgramChanged (true).withNonParameterStateChanged (true)); });
}

void KestruneAudioProcessor::markRateDependentParameters()
{
    for (int i = 0; i < parameterCount(); ++i)
        if ((parameter (i).getFlags() & ParameterFlag::refreshOnRateChange) != 0)
            parameter (i).setDirty (ChangeBit::allNotices);
}

int KestruneAudioProcessor::hostPositionOf (int index) const noexcept
{
    return stateController.isHostOrderSet() ? stateController.getHostPositions()[(size_t) index] : index;
}

KestruneAudioProcessor::KestruneAudioProcessorParameter* KestruneAudioProcessor::getHostParameter (int index) const
{
    if (index < 0 || index >= parameterCount())
        return nullptr;

    const int position = hostPositionOf (index);
    return position >= 0 && position < (int) hostParameters.size() ? hostParameters[(size_t) position] : nullptr;
}

void KestruneAudioProcessor::beginParameterGesture (int index)
{
    if (auto* adaptor = getHostParameter (index))
        adaptor->beginChangeGesture();
}

void KestruneAudioProcessor::endParameterGesture (int index)
{
    if (auto* adaptor = getHostParameter (index))
        adaptor->endChangeGesture();
}

//==============================================================================
kestrune::RankedCriticalSection& KestruneAudioProcessor::liveProcessorsLock() noexcept
{
    static kestrune::RankedCriticalSection lock{ 7, "liveProcessorsLock" };
    return lock;
}

bool KestruneAudioProcessor::isNameTakenByOther (const KestruneAudioProcessor* self, const juce::String& name)
{
    for (const auto* p : liveProcessors())
        if (p != self && p->instanceName == name)
            return true;

    return false;
}

bool KestruneAudioProcessor::isInstanceNameInUse (const juce::String& name)
{
    const kestrune::RankedScopedLock rl (liveProcessorsLock());
    return isNameTakenByOther (nullptr, name);
}

void KestruneAudioProcessor::setInstanceName (const juce::String& name, bool makeUnique)
{
    const kestrune::RankedScopedLock rl (liveProcessorsLock());

    if (makeUnique)
    {
        const auto base = name.isEmpty() ? product.name : name;

        for (int n = 1; n <= maxInstanceNumber; ++n)
        {
            const auto candidate = base + " (" + juce::String (n) + ")";

            if (!isNameTakenByOther (this, candidate))
            {
                instanceName = candidate;
                autoNameFromHost = name.isEmpty();
                return;
            }
        }

        return;
    }

    if (!isNameTakenByOther (this, name))
    {
        instanceName = name;
        autoNameFromHost = false;
        return;
    }

    // "Bass 2" held elsewhere becomes "Bass (n)".
    const auto last = name.getLastCharacter();

    if (last >= '0' && last <= '9' && name.containsChar (' '))
        setInstanceName (name.upToLastOccurrenceOf (" ", false, false), true);
}

juce::String KestruneAudioProcessor::getInstanceName() const
{
    const kestrune::RankedScopedLock rl (liveProcessorsLock());
    return instanceName;
}

bool KestruneAudioProcessor::isAutoNameFromHost() const
{
    const kestrune::RankedScopedLock rl (liveProcessorsLock());
    return autoNameFromHost;
}

void KestruneAudioProcessor::updateInstanceNameFromHost()
{
    if (reaperAccess == nullptr || !isAutoNameFromHost())
        return;

    const auto& api = ReaperAccess::api();
    auto fromHost = [this] (const juce::String& name) { return product.name + " \"" + name + "\""; };

    if (api.GetTakeName != nullptr)
    {
        if (auto* take = reaperAccess->getParent (ReaperAccess::take))
        {
            const auto takeName = hostText (api.GetTakeName (take));

            if (takeName.isNotEmpty())
            {
                setInstanceName (fromHost (takeName), true);
                return;
            }
        }
    }

    if (api.GetSetMediaTrackInfo_String != nullptr)
    {
        if (auto* track = reaperAccess->getParent (ReaperAccess::track))
        {
            char buffer[trackNameBytes] = {};

            if (api.GetSetMediaTrackInfo_String (track, "P_NAME", buffer, false))
            {
                buffer[trackNameBytes - 1] = 0;
                const auto trackName = hostText (buffer);

                if (trackName.isNotEmpty())
                    setInstanceName (fromHost (trackName), true);
            }
        }
    }
}

//==============================================================================
juce::String KestruneAudioProcessor::getVersionString() const
{
    const kestrune::RankedScopedLock sl (stateController.getLock());
    return versionString;
}

void KestruneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    updateInstanceNameFromHost();
    juce::XmlElement root (getStateTag());

    {
        const kestrune::RankedScopedLock sl (stateController.getLock());
        stateController.writeState (root);
        root.createNewChildElement ("info")->setAttribute ("version", versionString);

        auto* instance = new juce::XmlElement (instanceElement);
        instance->setAttribute ("instance", getInstanceName());
        root.addChildElement (instance);
    }

    StateChunk::write (root, destData);
}

void KestruneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A restored state stands over a program change still waiting for the message thread.
    ++programChoices;
    updateInstanceNameFromHost();
    const auto root = StateChunk::read (data, sizeInBytes);

    // Another product's chunk or no chunk at all: start afresh, keeping the history and the name.
    if (root == nullptr || !ascii::equalIgnoringCase (root->getTagName(), getStateTag()))
    {
        stateController.resetToFactoryState();
        tellHostOfRestoredValues (false);
        return;
    }

    {
        const kestrune::RankedScopedLock sl (stateController.getLock());
        stateController.readState (*root);
        applyRestoredInstance (*root);

        const auto* info = SettingsXml::findChild (*root, "info");
        versionString = info != nullptr ? info->getStringAttribute ("version") : juce::String();
    }

    tellHostOfRestoredValues (false);
}

void KestruneAudioProcessor::tellHostOfRestoredValues (bool programChange)
{
    // An LV2 host keeps its own copy of every value and hears of changes only through
    // parameter notifications, which JUCE's wrapper passes on with the next run, from any
    // thread and without gestures.
    if (wrapperType == wrapperType_LV2)
    {
        sendValuesToHost();
        return;
    }

    // JUCE's VST3 controller keeps a copy of every value too. After a state restore the host
    // calls setComponentState, which refreshes it; after a program change only notifications
    // do. On the message thread the wrapper sets its copy and tells the host with a plain
    // edit, without begin and end (no gesture to record); from another thread it would only
    // queue the values behind the next process call, so the notice goes to the message
    // thread. Other wrappers' hosts read the values back themselves.
    if (wrapperType != wrapperType_VST3 || !programChange)
        return;

    // A host's program change through our controller, or one due from it: nothing is told as an
    // edit, which the host would hand back after a newer program or a write of its own. The
    // next block tells every value as the processor's output (VST3's way for the processor to
    // tell the host, on the host's processing thread); the controller then has the host read
    // them all again, from the message thread, once the host has taken that block's output and
    // written nothing for a whole block (a host's handler called from another thread than its
    // own must find nothing new to take). Older notices still to go are covered too.
    if (auto* scope = HostProgramChangeScope::find())
    {
        for (auto* adaptor : hostParameters)
            if (adaptor != nullptr)
                adaptor->takeNoticePending();

        scope->markProgramApplied();
        keepValuesRefresher (scope->getRefresher());
    }

    if (valuesRefresher.load() != nullptr)
    {
        sendValuesWithNextBlock = true;
        awaitBlockAfterProgramChange();
        return;
    }

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
    {
        tellController ([this] { sendValuesToHost(); });
        return;
    }

    // A host that writes parameters right after the change may send them only with the next
    // block (Ardour does): a value told before that block would come back to it as an edit
    // newer than its own and undo it.
    for (auto* adaptor : hostParameters)
        if (adaptor != nullptr)
            adaptor->markNoticePending();

    awaitBlockAfterProgramChange();
}

void KestruneAudioProcessor::awaitBlockAfterProgramChange()
{
    blocksAtProgramChange = blocksBegun.load();
    programNoticeTicks = 0;
    ticksWithoutBlock = 0;
    hostValueNotice.startTimer (programNoticeTickMs);
}

void KestruneAudioProcessor::keepValuesRefresher (HostValuesRefresh* refresher)
{
    if (refresher == nullptr)
        return;

    refresher->addRef();

    if (auto* older = valuesRefresher.exchange (refresher))
        older->release();
}

void KestruneAudioProcessor::sendPendingProgramValues()
{
    const auto begun = blocksBegun.load();
    const auto blocks = begun - blocksAtProgramChange.load();
    const bool refreshDue = valuesRefresher.load() != nullptr;

    if (begun != blocksAtLastTick)
    {
        blocksAtLastTick = begun;
        ticksWithoutBlock = 0;
    }
    else
    {
        ++ticksWithoutBlock;
    }

    // Edits once the first block after the change has begun. A refresh once the block that told
    // the values has begun and then either the next began, the host having written nothing in
    // between, or no other block came for a while (the host has stopped processing).
    const bool ready =
        !isAudioRunning() || (refreshDue ? (blocks >= 2 && lastBlockQuiet.load()) ||
                                               (blocks >= 1 && ticksWithoutBlock >= idleTicksBeforeRefresh)
                                         : blocks >= 1);

    if (!ready && ++programNoticeTicks < programNoticeMaxTicks)
        return;

    hostValueNotice.stopTimer();

    tellController (
        [this]
        {
            for (auto* adaptor : hostParameters)
                if (adaptor != nullptr && adaptor->takeNoticePending())
                    adaptor->tellHost();
        });

    // A host still writing when the wait ends had every value with the block: its controller's
    // copy is refreshed, and the host is not asked, so that no call meets a write of its own.
    if (auto* refresher = valuesRefresher.exchange (nullptr))
    {
        refresher->refreshHostValues (ready ? 1 : 0);
        refresher->release();
    }
}

void KestruneAudioProcessor::sendValuesToHost()
{
    for (auto* adaptor : hostParameters)
    {
        if (adaptor != nullptr)
        {
            adaptor->takeNoticePending();
            adaptor->tellHost();
        }
    }
}

void KestruneAudioProcessor::applyRestoredInstance (const juce::XmlElement& root)
{
    const auto* stored = SettingsXml::findChild (root, "param");

    if (stored == nullptr)
        return;

    instanceElement = *stored;
    const auto current = getInstanceName();
    const auto name = stored->getStringAttribute ("instance", current);

    // Taken by another instance, a stored name leaves this one as it was (see setInstanceName).
    if (name != current)
        setInstanceName (name, false);
}

//==============================================================================
void KestruneAudioProcessor::setPlayHead (juce::AudioPlayHead* hostPlayHead)
{
    playHeadWrapper.setHostPlayHead (hostPlayHead);
    juce::AudioProcessor::setPlayHead (&playHeadWrapper);
}

void KestruneAudioProcessor::installReaperAccess (std::unique_ptr<ReaperAccess> access)
{
    if (access == nullptr)
        return;

    access->loadApiOnce();
    reaperAccess = std::move (access);

    // Without GetCursorPosition this is no REAPER we know: every REAPER path stays off.
    if (ReaperAccess::api().GetCursorPosition == nullptr)
        reaperAccess.reset();
}

void KestruneAudioProcessor::setVST3HostContext (Steinberg::FUnknown* context)
{
    installReaperAccess (ReaperAccess::fromVst3HostContext (context));
}

void KestruneAudioProcessor::handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback)
{
    if (isReaperHost())
        installReaperAccess (ReaperAccess::fromVstHostCallback (std::move (callback)));
}

juce::pointer_sized_int KestruneAudioProcessor::handleVstManufacturerSpecific (juce::int32 index,
                                                                               juce::pointer_sized_int value, void* ptr,
                                                                               float)
{
    if (index != steppedQuery && index != textToValueQuery)
        return 0;

    const bool inRange = value >= 0 && value < parameterCount();
    const auto& p = inRange ? parameter ((int) value) : Parameter::invalid();

    if (index == steppedQuery)
        return p.getNumSteps() >= 1 ? vendorAnswer : 0;

    auto* text = static_cast<char*> (ptr);
    float normalised = 0.0f;

    if (p.textToNormalised (hostText (text), normalised))
    {
        if (text != nullptr)
        {
            char formatted[vendorTextBytes] = {};
            std::snprintf (formatted, sizeof (formatted), "%f", (double) normalised);
            juce::String (formatted).copyToUTF8 (text, vendorTextBytes);
        }
    }
    else if (text != nullptr)
    {
        text[0] = 0;
    }

    return vendorAnswer;
}
} // namespace kestrune
