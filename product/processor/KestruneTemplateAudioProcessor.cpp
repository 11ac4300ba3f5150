#include "product/processor/KestruneTemplateAudioProcessor.h"

#include "product/editor/ProductEditorFactory.h"
#include "product/processor/ProductParameters.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace kestrune
{
namespace
{
constexpr double constructionRate = 44100.0;

// Legacy plug-in identifiers: the base code, plus the row of the main bus configuration.
constexpr juce::int32 aaxPluginId = 0x6A636161;        // 'jcaa'
constexpr juce::int32 audioSuitePluginId = 0x6A796161; // 'jyaa'
constexpr int legacyAaxChannelTable[][2] = { { 2, 2 }, { 1, 1 } };

bool isRunaway (double x) noexcept
{
    return !(std::abs (x) < KestruneTemplateAudioProcessor::runawayInputLevel);
}

bool isRunaway (S_Sample x) noexcept
{
    return isRunaway (x.left()) || isRunaway (x.right());
}

/** One sample that is not finite or has run away silences the whole chunk, so it never
    reaches the filter histories. */
template <typename T>
void silenceRunawayChunk (SampleBlock<T>& block) noexcept
{
    const int n = block.numSamples;

    for (int i = 0; i < n; ++i)
    {
        if (isRunaway (block.samples[i]))
        {
            std::fill (block.samples, block.samples + n, T (0.0));
            return;
        }
    }
}

/** 0..1; a level that is not a number shows as 0. */
double clampLevel (double x) noexcept
{
    return x > 0.0 ? std::min (x, 1.0) : 0.0;
}

KestruneAudioProcessor::BusesProperties productBuses()
{
    return KestruneAudioProcessor::BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}
} // namespace

//==============================================================================
const char* const KestruneTemplateAudioProcessor::productVersion = KESTRUNE_PRODUCT_VERSION;

KestruneTemplateAudioProcessor::KestruneTemplateAudioProcessor()
    : KestruneAudioProcessor (createParamManager(), productBuses(), {}, { productName, productVersion }),
      refreshThread (dsp, stereoChainInUse)
{
    for (const auto& band : bandTable)
        stateController.setSnapList (band.freqIndex, band.freqSnapList, true);

    stateController.setSnapList (ParamIndex::hpFreq, hpSnapList, true);

    for (const auto& band : bandTable)
        stateController.setSnapList (band.gainIndex, gainSnapList, true);

    // The band-model keys are read where they change, never on the audio thread.
    stateController.getManager().onPropertiesChanged = [this] { customBandModelKeysChanged(); };
    refreshStoredSnapLists();

    dsp.prepare (constructionRate);
    noteChainInUse();
    refreshThread.startThread();
}

KestruneTemplateAudioProcessor::~KestruneTemplateAudioProcessor()
{
    {
        const kestrune::RankedScopedLock sl (stateController.getLock());
        stateController.getManager().onPropertiesChanged = nullptr;
    }

    refreshThread.stop (refreshStopTimeoutMs);
}

void KestruneTemplateAudioProcessor::refreshStoredSnapLists()
{
    if (!customModels.readStoredSnapLists (stateController))
        return;

    const kestrune::RankedScopedLock sl (stateController.getLock());
    customBandModelKeysChanged();
}

void KestruneTemplateAudioProcessor::customBandModelKeysChanged()
{
    // Every core that may run a model gets room for it before the audio thread can select it.
    customModels.prepare (stateController, [this] (const CompiledBandModel& model) { dsp.reserveFor (model); });

    // A model applied while the keys were being read took the ones before: apply it again.
    parameter (ParamIndex::eqModel).setDirty (ChangeBit::changedForProcessing);
}

//==============================================================================
KestruneTemplateAudioProcessor::RefreshThread::RefreshThread (EqDsp& owner, const std::atomic<bool>& stereoInUse)
    : juce::Thread ("eq"), dsp (&owner), stereoChainInUse (&stereoInUse)
{
}

KestruneTemplateAudioProcessor::RefreshThread::~RefreshThread()
{
    // A loop that overran the time-out still holds dspLock: wait for it before the lock goes.
    if (!stop (refreshStopTimeoutMs))
        waitForThreadToExit (-1);
}

bool KestruneTemplateAudioProcessor::RefreshThread::stop (int timeoutMs)
{
    signalThreadShouldExit();
    wake.post();
    notify();
    return waitForThreadToExit (timeoutMs);
}

void KestruneTemplateAudioProcessor::RefreshThread::requestUpdate() noexcept
{
    if (!updateRequested.exchange (true, std::memory_order_acq_rel))
        wake.post();
}

void KestruneTemplateAudioProcessor::RefreshThread::run()
{
    while (!threadShouldExit())
    {
        wake.wait();

        // The changes of one period go over together. Only stop() signals the thread's own
        // event, so a signal means the end.
        while (!threadShouldExit())
        {
            if (wait (refreshPeriodMs))
                return;

            // Cleared before the update takes the changes: one made after it asks again.
            wake.drain();
            updateRequested.store (false, std::memory_order_release);
            {
                const kestrune::RankedScopedLock dl (dspLock);
                dsp->updateLiveEngine (stereoChainInUse->load());
            }

            if (!updateRequested.load (std::memory_order_acquire))
                break;
        }
    }
}

#if JUCE_LINUX
KestruneTemplateAudioProcessor::RefreshThread::Wake::Wake()
{
    sem_init (&semaphore, 0, 0);
}

KestruneTemplateAudioProcessor::RefreshThread::Wake::~Wake()
{
    sem_destroy (&semaphore);
}

void KestruneTemplateAudioProcessor::RefreshThread::Wake::post() noexcept
{
    sem_post (&semaphore);
}

void KestruneTemplateAudioProcessor::RefreshThread::Wake::wait() noexcept
{
    while (sem_wait (&semaphore) != 0 && errno == EINTR)
    {
    }
}

void KestruneTemplateAudioProcessor::RefreshThread::Wake::drain() noexcept
{
    while (sem_trywait (&semaphore) == 0)
    {
    }
}
#else
KestruneTemplateAudioProcessor::RefreshThread::Wake::Wake() = default;
KestruneTemplateAudioProcessor::RefreshThread::Wake::~Wake() = default;

void KestruneTemplateAudioProcessor::RefreshThread::Wake::post() noexcept
{
    event.signal();
}

void KestruneTemplateAudioProcessor::RefreshThread::Wake::wait() noexcept
{
    event.wait (-1);
}

void KestruneTemplateAudioProcessor::RefreshThread::Wake::drain() noexcept
{
    event.reset();
}
#endif

//==============================================================================
int KestruneTemplateAudioProcessor::chainInUseLatency() const noexcept
{
    return dsp.getLatency();
}

void KestruneTemplateAudioProcessor::markAllPending (juce::uint32 bits, int except)
{
    for (int i = 0; i < parameterCount(); ++i)
        if (i != except)
            parameter (i).setDirty (bits);
}

int KestruneTemplateAudioProcessor::findParameterIndex (const juce::String& id) const
{
    for (int i = 0; i < parameterCount(); ++i)
        if (parameter (i).getId() == id || (parameter (i).hasAlias() && parameter (i).getAlias() == id))
            return i;

    return -1;
}

double KestruneTemplateAudioProcessor::getTailLengthSeconds() const
{
    return (double) (juce::uint32) chainInUseLatency() / preparedSampleRate.load();
}

juce::AudioProcessorEditor* KestruneTemplateAudioProcessor::createEditor()
{
    return createProductEditor (*this);
}

juce::int32 KestruneTemplateAudioProcessor::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& in,
                                                                            const juce::AudioChannelSet& out,
                                                                            bool idForAudioSuite) const
{
    const juce::int32 base = idForAudioSuite ? audioSuitePluginId : aaxPluginId;

    for (int row = 0; row < (int) std::size (legacyAaxChannelTable); ++row)
        if (in.size() == legacyAaxChannelTable[row][0] && out.size() == legacyAaxChannelTable[row][1])
            return base + row;

    return base - 1;
}

bool KestruneTemplateAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::mono()) ||
           (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo());
}

//==============================================================================
void KestruneTemplateAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    KestruneAudioProcessor::prepareToPlay (sampleRate, maximumBlockSize);
    refreshStoredSnapLists();

    // The callback lock first, as under a quality change (see the lock order in the header).
    const kestrune::RankedLockRef::ScopedLockType cl (getRankedCallbackLock());
    const kestrune::RankedScopedLock dl (refreshThread.dspLock);
    preparing = true;

    auto& quality = parameter (ParamIndex::quality);
    quality.clearDirty (ChangeBit::changedForProcessing);
    const bool forceFull = isNonRealtime() && alwaysHighestQuality;
    setQualityMode (forceFull ? QualityMode::full : quality.getIntValue());

    dsp.prepare (sampleRate);
    updateLayoutAtPreparation();

    // Marks made since must not take the rendering back out of Full.
    if (forceFull)
        quality.clearDirty (ChangeBit::changedForProcessing);

    if (!hasRemotePeer())
        applyAllPendingParameterChanges();

    const int latency = chainInUseLatency();
    setLatencySamples (latency);
    pendingLatency = latency;
    latencyChanged = false;

    dsp.reset();
    chainsAtRest = true;
    preparing = false;
    requestLiveRefresh();
}

void KestruneTemplateAudioProcessor::reset()
{
    // The lock order of a preparation (see the header).
    const kestrune::RankedLockRef::ScopedLockType cl (getRankedCallbackLock());
    const kestrune::RankedScopedLock dl (refreshThread.dspLock);
    dsp.reset();
    chainsAtRest = true;
}

void KestruneTemplateAudioProcessor::updateLayoutAtPreparation()
{
    const auto* bus = getBus (true, 0);
    const auto set = bus != nullptr ? bus->getCurrentLayout() : juce::AudioChannelSet();

    if (set == juce::AudioChannelSet::stereo())
        monoLayout = false;
    else if (set == juce::AudioChannelSet::mono())
        monoLayout = true;

    if (dsp.getStatus().monoLayout != monoLayout.load())
    {
        dsp.setMonoLayout (monoLayout);
        markAllPending (ChangeBit::changedForProcessing);
    }

    noteChainInUse();
}

void KestruneTemplateAudioProcessor::setQualityMode (int mode)
{
    mode = juce::jlimit ((int) QualityMode::full, (int) QualityMode::live, mode);
    const int old = chainInUseQuality();

    if (mode == old)
        return;

    const kestrune::RankedScopedLock dl (refreshThread.dspLock);
    dsp.setQualityMode (mode);
    dsp.prepare (preparedSampleRate);
    dsp.reset();
    chainsAtRest = true;

    // Band and high-pass designs are fractions of the processing rate, which just changed.
    markRateDependentParameters();

    if (!preparing)
        reportQualityLatency (chainInUseLatency());

    // Live takes its settings from the engine, the others from the direct core: send all again.
    // The quality itself is applied already; marking it would undo an offline switch to Full.
    if ((old == QualityMode::live) != (mode == QualityMode::live))
        markAllPending (ChangeBit::changedForProcessing, ParamIndex::quality);

    requestLiveRefresh();
}

void KestruneTemplateAudioProcessor::reportQualityLatency (int samples)
{
    // Compared with what the host was last told: back at that latency, nothing is owed.
    if (samples == getLatencySamples())
    {
        pendingLatency = samples;
        latencyChanged = false;
        return;
    }

    announceLatency (samples);
}

//==============================================================================
void KestruneTemplateAudioProcessor::processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&,
                                                         bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;
    hostBypassed = bypassed;
    const int numSamples = buffer.getNumSamples();

    if (numSamples > longBlockSamples || isNonRealtime())
        refreshLiveEngineOnAudioThread();

    const auto* bus = getBus (true, 0);
    const auto& inputSet = bus != nullptr ? bus->getCurrentLayout() : juce::AudioChannelSet();
    const bool mono = inputSet == juce::AudioChannelSet::mono();

    if (!mono && inputSet != juce::AudioChannelSet::stereo())
        return;

    monoLayout = mono;

    MainBuses io;
    io.numIn = std::min ({ getMainBusNumInputChannels(), buffer.getNumChannels(), 2 });
    io.numOut = std::min ({ getMainBusNumOutputChannels(), buffer.getNumChannels(), 2 });

    for (int c = 0; c < io.numIn; ++c)
        io.in[c] = buffer.getReadPointer (c);

    for (int c = 0; c < io.numOut; ++c)
        io.out[c] = buffer.getWritePointer (c);

    for (int start = 0; start < numSamples; start += maxChunkSize)
    {
        const int n = std::min (maxChunkSize, numSamples - start);

        if (mono)
            processMonoChunk (io, start, n, bypassed);
        else
            processStereoChunk (io, start, n, bypassed);

        processBlockHousekeeping (n);
    }

    chainsAtRest = chainsAtRest && numSamples == 0;
}

void KestruneTemplateAudioProcessor::processStereoChunk (const MainBuses& io, int start, int n, bool bypassed) noexcept
{
    SampleBlock<S_Sample> block; // S_Sample starts at zero: silence where there is no input
    block.numSamples = n;

    if (io.numIn > 0)
    {
        const double* left = io.in[0] + start;
        const double* right = (io.numIn > 1 ? io.in[1] : io.in[0]) + start;

        for (int i = 0; i < n; ++i)
            block.samples[i] = S_Sample (left[i], right[i]);
    }

    silenceRunawayChunk (block);

    double peak = getOutputPeak();
    dsp.processChunk (block, bypassed, peak);
    raiseOutputPeak (peak);

    for (int c = 0; c < io.numOut; ++c)
        for (int i = 0; i < n; ++i)
            io.out[c][start + i] = c == 0 ? block.samples[i].left() : block.samples[i].right();
}

void KestruneTemplateAudioProcessor::processMonoChunk (const MainBuses& io, int start, int n, bool bypassed) noexcept
{
    SampleBlock<double> block;
    block.numSamples = n;

    for (int i = 0; i < n; ++i)
        block.samples[i] = io.numIn > 0 ? io.in[0][start + i] : 0.0;

    silenceRunawayChunk (block);
    dsp.processMonoChunk (block, bypassed);

    // A NaN never compares greater, so it never raises the peak.
    double peak = 0.0;

    for (int i = 0; i < n; ++i)
        peak = std::abs (block.samples[i]) > peak ? std::abs (block.samples[i]) : peak;

    raiseOutputPeak (peak);

    if (io.numOut > 0)
        std::copy (block.samples, block.samples + n, io.out[0] + start);
}

void KestruneTemplateAudioProcessor::refreshLiveEngineOnAudioThread() noexcept
{
    if (chainInUseQuality() != QualityMode::live)
        return;

    // Every other update runs under dspLock, so holding it, this one never waits behind another
    // run. When the refresh thread holds it, that thread publishes the pending settings (on its
    // next turn at the latest): the block goes on without waiting for a whole update.
    const kestrune::RankedScopedTryLock dl (refreshThread.dspLock);

    if (!dl.isLocked())
        return;

    // Settings applied after a reset (a switch to Live, a host's write before the first block)
    // would otherwise fade in from the core staged at the reset. With nothing played since,
    // the engine's reset takes them over at once, as a preparation with them does.
    dsp.refreshLiveEngine (chainsAtRest);
}

void KestruneTemplateAudioProcessor::raiseOutputPeak (double peak) noexcept
{
    if (peak > outputPeak.load (std::memory_order_relaxed))
        outputPeak.store (peak, std::memory_order_relaxed);
}

//==============================================================================
juce::var KestruneTemplateAudioProcessor::getDataValue (int index)
{
    switch (index)
    {
        case monoLayoutItem:
            return monoLayout.load();
        case hostBypassItem:
            return hostBypassed.load();
        case outputPeakItem:
            return getOutputPeak();
        case outputStageLevelItem:
        case eqSatLevelItem:
        {
            const auto status = dsp.getStatus();
            return clampLevel (index == outputStageLevelItem ? status.outputStageLevel : status.eqSatLevel);
        }
        case expressionErrorItem:
        {
            // Taken, so each error reaches the editor once.
            const juce::String text = dsp.takeExpressionError();
            return text.isEmpty() ? juce::var() : juce::var (text);
        }
        default:
            return {};
    }
}

void KestruneTemplateAudioProcessor::setControlValue (int index, const juce::var&)
{
    if (index == 0)
        outputPeak.store (0.0, std::memory_order_relaxed);
}
} // namespace kestrune
