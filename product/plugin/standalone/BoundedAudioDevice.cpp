#include "product/plugin/standalone/BoundedAudioDevice.h"

#include "product/plugin/standalone/StandaloneDeviceCalls.h"
#include "product/plugin/standalone/StandaloneRetiredDevices.h"

#include <algorithm>
#include <ctime>
#include <thread>
#include <utility>

#include <pthread.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
// Opens that keep the set-up chosen whatever happens (ScopedKeepChosenSetUp); message thread.
int keepingChosenSetUp = 0;

std::atomic<std::uint64_t> lastRun{ 0 };
} // namespace

class BoundedAudioDevice::Relay final : public juce::AudioIODeviceCallback
{
public:
    explicit Relay (juce::AudioIODevice& outerDevice) : outer (outerDevice) {}

    std::atomic<juce::AudioIODeviceCallback*> target{ nullptr };
    std::atomic<std::uint64_t> calls{ 0 }, samples{ 0 }, cpuNanosInside{ 0 }, xruns{ 0 };
    std::atomic<int> threadId{ 0 };
    // The device that calls, as it said when it started: its xrun count is read in its calls.
    std::atomic<juce::AudioIODevice*> source{ nullptr };
    const std::uint64_t run = lastRun.fetch_add (1, std::memory_order_relaxed) + 1;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        // The thread's CPU time inside the calls: the rest of what it ran, the watch reads from
        // the system, went to the driver. A device opened again calls from a new thread.
        const auto entered = threadCpuNanos();

        if (const auto thread = pthread_self(); !pthread_equal (thread, lastThread))
        {
            lastThread = thread;
            threadId.store ((int) ::gettid(), std::memory_order_relaxed);
        }

        if (auto* callback = target.load())
        {
            callback->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        }
        else
        {
            for (int channel = 0; channel < numOutputs; ++channel)
                if (outputs[channel] != nullptr)
                    std::fill (outputs[channel], outputs[channel] + std::max (numSamples, 0), 0.0f);
        }

        samples.fetch_add ((std::uint64_t) std::max (numSamples, 0), std::memory_order_relaxed);
        countXruns();
        calls.fetch_add (1, std::memory_order_relaxed);

        if (const auto left = threadCpuNanos(); left >= entered)
            cpuNanosInside.fetch_add (left - entered, std::memory_order_relaxed);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        source.store (device, std::memory_order_relaxed);

        if (auto* callback = target.load())
            callback->audioDeviceAboutToStart (&outer);
    }

    void audioDeviceStopped() override
    {
        if (auto* callback = target.load())
            callback->audioDeviceStopped();
    }

    void audioDeviceError (const juce::String& message) override
    {
        if (auto* callback = target.load())
            callback->audioDeviceError (message);
    }

private:
    // Read on the device's own thread, in its call: its counts are its thread's, and the device
    // cannot be closed under a call.
    void countXruns() noexcept
    {
        auto* device = source.load (std::memory_order_relaxed);
        const auto count = device != nullptr ? device->getXRunCount() : -1;

        if (count < 0)
            return;

        if (device == lastXrunSource && count >= lastXrunCount)
            xruns.fetch_add ((std::uint64_t) (count - lastXrunCount), std::memory_order_relaxed);

        lastXrunSource = device;
        lastXrunCount = count;
    }

    static std::uint64_t threadCpuNanos() noexcept
    {
        timespec now{};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (std::uint64_t) now.tv_sec * 1000000000u + (std::uint64_t) now.tv_nsec;
    }

    juce::AudioIODevice& outer;
    // The calling thread's only.
    pthread_t lastThread{};
    juce::AudioIODevice* lastXrunSource = nullptr;
    int lastXrunCount = 0;
};

const char* const BoundedAudioDevice::notAnswering = "The audio device does not answer.";

BoundedAudioDevice::ScopedKeepChosenSetUp::ScopedKeepChosenSetUp()
{
    ++keepingChosenSetUp;
}

BoundedAudioDevice::ScopedKeepChosenSetUp::~ScopedKeepChosenSetUp()
{
    --keepingChosenSetUp;
}

BoundedAudioDevice::BoundedAudioDevice (std::unique_ptr<juce::AudioIODevice> innerDevice,
                                        const juce::String& outputDeviceName, const juce::String& inputDeviceName,
                                        ThreadOf threadOfDevice)
    : juce::AudioIODevice (innerDevice->getName(), innerDevice->getTypeName()), outputName (outputDeviceName),
      inputName (inputDeviceName), inner (std::move (innerDevice)), relay (std::make_unique<Relay> (*this)),
      threadOf (std::move (threadOfDevice))
{
    remember();
}

BoundedAudioDevice::BoundedAudioDevice (const juce::String& typeName, const juce::String& outputDeviceName,
                                        const juce::String& inputDeviceName)
    : juce::AudioIODevice (outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName, typeName),
      outputName (outputDeviceName), inputName (inputDeviceName)
{
    // JUCE's ALSA devices offer multiples of 16; a stand-in takes the size asked for.
    for (int size = 16; size <= 8192; size += 16)
        remembered.bufferSizes.add (size);
}

std::unique_ptr<BoundedAudioDevice> BoundedAudioDevice::standIn (const juce::String& typeName,
                                                                 const juce::String& outputDeviceName,
                                                                 const juce::String& inputDeviceName)
{
    return std::unique_ptr<BoundedAudioDevice> (new BoundedAudioDevice (typeName, outputDeviceName, inputDeviceName));
}

BoundedAudioDevice::~BoundedAudioDevice()
{
    *self = nullptr;

    if (inner == nullptr)
        return;

    relay->target = nullptr;
    auto* thread = threadOf != nullptr ? threadOf (*inner) : nullptr;
    end (std::move (inner), std::move (relay), thread);
}

void BoundedAudioDevice::end (std::unique_ptr<juce::AudioIODevice> device, std::unique_ptr<Relay> caller,
                              juce::Thread* thread)
{
    if (thread != nullptr && thread->isThreadRunning())
    {
        // A healthy device's thread ends within a period; one that waits on its server goes
        // with the retired, whose destruction waits for its end.
        thread->signalThreadShouldExit();
        const auto until = std::chrono::steady_clock::now() + StandaloneDeviceCalls::defaultBound;

        while (thread->isThreadRunning() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        if (thread->isThreadRunning())
        {
            const auto threadId = caller != nullptr ? caller->threadId.load() : 0;
            StandaloneRetiredDevices::retire (std::move (device), std::move (caller), thread, threadId);
            return;
        }
    }

    // Its thread has ended: JUCE's destruction only closes the handles, which may still wait on
    // a server. Handed over whole, so a destruction left running leaves nothing of it here.
    auto* toDestroy = device.release();
    auto* relayLeft = caller.release();

    if (StandaloneDeviceCalls::run ([toDestroy] { delete toDestroy; }, StandaloneDeviceCalls::defaultBound,
                                    [relayLeft] { delete relayLeft; }))
    {
        delete relayLeft;
    }
    else if (!StandaloneDeviceCalls::wasLastCallLeft())
    {
        // Refused (another call hangs): destroyed once no call waits.
        StandaloneRetiredDevices::retire (std::unique_ptr<juce::AudioIODevice> (toDestroy),
                                          std::unique_ptr<juce::AudioIODeviceCallback> (relayLeft), nullptr);
    }
}

BoundedAudioDevice::Progress BoundedAudioDevice::progress() const noexcept
{
    if (relay == nullptr)
        return {};

    return { relay->calls.load (std::memory_order_relaxed),          relay->samples.load (std::memory_order_relaxed),
             relay->cpuNanosInside.load (std::memory_order_relaxed), relay->run,
             relay->threadId.load (std::memory_order_relaxed),       relay->xruns.load (std::memory_order_relaxed) };
}

bool BoundedAudioDevice::isStarted() const noexcept
{
    return relay != nullptr && relay->target.load() != nullptr;
}

juce::Thread* BoundedAudioDevice::runningThread() const
{
    if (inner == nullptr || threadOf == nullptr)
        return nullptr;

    auto* thread = threadOf (*inner);
    return thread != nullptr && thread->isThreadRunning() ? thread : nullptr;
}

bool BoundedAudioDevice::endThread()
{
    auto* thread = runningThread();

    if (thread == nullptr)
        return true;

    thread->signalThreadShouldExit();
    const auto until = std::chrono::steady_clock::now() + StandaloneDeviceCalls::defaultBound;

    while (thread->isThreadRunning())
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

void BoundedAudioDevice::remember()
{
    // What JUCE's ALSA device reads when it is made, never while an open of it runs.
    remembered.rates = inner->getAvailableSampleRates();
    remembered.bufferSizes = inner->getAvailableBufferSizes();
    remembered.outputChannels = inner->getOutputChannelNames();
    remembered.inputChannels = inner->getInputChannelNames();
}

void BoundedAudioDevice::retire()
{
    if (inner == nullptr)
        return;

    remember();
    remembered.rate = inner->getCurrentSampleRate();
    remembered.bufferSize = inner->getCurrentBufferSizeSamples();
    relay->target = nullptr;
    auto* thread = threadOf != nullptr ? threadOf (*inner) : nullptr;
    const auto threadId = relay->threadId.load();
    StandaloneRetiredDevices::retire (std::move (inner), std::move (relay), thread, threadId);
}

juce::String BoundedAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double sampleRate, int bufferSizeSamples)
{
    inputError.clear();

    if (inner == nullptr)
    {
        // Standing in: the set-up asked for is kept.
        remembered.rate = sampleRate;
        remembered.bufferSize = bufferSizeSamples;
        return {};
    }

    // Open already (a new rate or size): JUCE's open closes first, which must find its thread
    // ended.
    if (!endThread())
    {
        retire();
        lastError = notAnswering;
    }

    // Devices given up still wait on their server: one opened now might wait beside them, one
    // more with every choice while the server hangs. Stands in until fewer wait.
    heldBack = inner != nullptr && StandaloneRetiredDevices::isAnyOpenWaiting();

    auto error = inner != nullptr && !heldBack
                     ? openInner (inputChannels, outputChannels, sampleRate, bufferSizeSamples)
                     : juce::String (notAnswering);

    // The output plays without an input that does not open, and the title says so.
    if (error.isNotEmpty() && !heldBack && keepingChosenSetUp > 0 && inner != nullptr && runningThread() == nullptr &&
        !inputChannels.isZero() && !outputChannels.isZero())
    {
        if (openInner ({}, outputChannels, sampleRate, bufferSizeSamples).isEmpty())
        {
            inputError = error;
            return {};
        }
    }

    if (error.isEmpty())
        return {};

    // JUCE's open can fail with its thread running (it waited five seconds for a first call):
    // that thread is told to exit with its device. One refused (another call hangs) was never
    // opened, and goes too.
    if (runningThread() != nullptr || keepingChosenSetUp > 0 || error == notAnswering)
        retire();

    lastError = error;

    // Not answering yet is no failure: the set-up chosen stays, and an open that returns late
    // and plays is taken up (`adopt`).
    if (keepingChosenSetUp == 0 && error != notAnswering)
        return error;

    remembered.rate = sampleRate;
    remembered.bufferSize = bufferSizeSamples;
    return {};
}

juce::String BoundedAudioDevice::openInner (const juce::BigInteger& inputChannels,
                                            const juce::BigInteger& outputChannels, double sampleRate,
                                            int bufferSizeSamples)
{
    auto* device = inner.get();
    auto* caller = relay.get();
    auto error = std::make_shared<juce::String>();

    if (!StandaloneDeviceCalls::run (
            [device, error, inputChannels, outputChannels, sampleRate, bufferSizeSamples]
            { *error = device->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples); },
            StandaloneDeviceCalls::defaultBound,
            [device, caller, error, whose = threadOf, owner = self]
            {
                // Returned after all: taken up when it opened what its owner, still standing in,
                // stands in for; else retired, its thread (when it opened) told to exit.
                if (error->isEmpty() && *owner != nullptr && (*owner)->adopt (*device, *caller))
                    return;

                const auto threadId = caller->threadId.load();
                StandaloneRetiredDevices::retire (std::unique_ptr<juce::AudioIODevice> (device),
                                                  std::unique_ptr<juce::AudioIODeviceCallback> (caller),
                                                  whose != nullptr ? whose (*device) : nullptr, threadId);
            }))
    {
        // Left running, the open retires the device once it returns; refused, it never touched it.
        if (StandaloneDeviceCalls::wasLastCallLeft())
        {
            relay->target = nullptr;
            (void) relay.release();
            (void) inner.release();
        }

        return notAnswering;
    }

    // Its thread calls the relay from now on, which plays silence until started.
    if (error->isEmpty())
        inner->start (relay.get());

    return *error;
}

bool BoundedAudioDevice::adopt (juce::AudioIODevice& device, Relay& caller)
{
    if (inner != nullptr || !device.isOpen() || device.getCurrentSampleRate() != remembered.rate ||
        device.getCurrentBufferSizeSamples() != remembered.bufferSize)
        return false;

    inner.reset (&device);
    relay.reset (&caller);
    lastError.clear();

    // JUCE's device manager started it while it stood in: it starts now, told so first.
    if (auto* callback = std::exchange (startedWhileStandingIn, nullptr))
        start (callback);
    else
        inner->start (relay.get());

    return true;
}

void BoundedAudioDevice::close()
{
    if (inner == nullptr)
        return;

    relay->target = nullptr;

    if (!endThread())
    {
        retire();
        return;
    }

    auto* device = inner.get();
    auto* caller = relay.get();

    if (!StandaloneDeviceCalls::run ([device] { device->close(); }, StandaloneDeviceCalls::defaultBound,
                                     [device, caller]
                                     {
                                         StandaloneRetiredDevices::retire (
                                             std::unique_ptr<juce::AudioIODevice> (device),
                                             std::unique_ptr<juce::AudioIODeviceCallback> (caller), nullptr);
                                     }) &&
        StandaloneDeviceCalls::wasLastCallLeft())
    {
        (void) relay.release();
        (void) inner.release();
    }
}

void BoundedAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (inner == nullptr || !inner->isOpen())
    {
        startedWhileStandingIn = callback;
        return;
    }

    // JUCE's device swaps its callback under the lock its thread holds for a call: the relay's
    // target changes only while the relay is not its callback, and is told it starts first.
    inner->stop();
    relay->target = callback;
    inner->start (relay.get());
}

void BoundedAudioDevice::stop()
{
    startedWhileStandingIn = nullptr;

    if (inner == nullptr)
        return;

    inner->stop();
    relay->target = nullptr;

    // The relay plays silence until it is started again: a device whose thread calls nobody
    // would look like one stuck in i/o.
    if (inner->isOpen())
        inner->start (relay.get());
}

// JUCE's ALSA device answers these from what it holds, without a call into ALSA.
juce::StringArray BoundedAudioDevice::getOutputChannelNames()
{
    return inner != nullptr ? inner->getOutputChannelNames() : remembered.outputChannels;
}

juce::StringArray BoundedAudioDevice::getInputChannelNames()
{
    return inner != nullptr ? inner->getInputChannelNames() : remembered.inputChannels;
}

juce::Array<double> BoundedAudioDevice::getAvailableSampleRates()
{
    return inner != nullptr ? inner->getAvailableSampleRates() : remembered.rates;
}

juce::Array<int> BoundedAudioDevice::getAvailableBufferSizes()
{
    return inner != nullptr ? inner->getAvailableBufferSizes() : remembered.bufferSizes;
}

int BoundedAudioDevice::getDefaultBufferSize()
{
    return inner != nullptr ? inner->getDefaultBufferSize() : 512;
}

bool BoundedAudioDevice::isOpen()
{
    return inner != nullptr && inner->isOpen();
}

bool BoundedAudioDevice::isPlaying()
{
    return inner != nullptr && isStarted() && inner->isPlaying();
}

juce::String BoundedAudioDevice::getLastError()
{
    // Standing in, it "opened": JUCE's device manager keeps only a device without an error.
    return inner != nullptr ? inner->getLastError() : juce::String();
}

int BoundedAudioDevice::getCurrentBufferSizeSamples()
{
    return inner != nullptr ? inner->getCurrentBufferSizeSamples() : remembered.bufferSize;
}

double BoundedAudioDevice::getCurrentSampleRate()
{
    return inner != nullptr ? inner->getCurrentSampleRate() : remembered.rate;
}

int BoundedAudioDevice::getCurrentBitDepth()
{
    return inner != nullptr ? inner->getCurrentBitDepth() : 16;
}

juce::BigInteger BoundedAudioDevice::getActiveOutputChannels() const
{
    return inner != nullptr ? inner->getActiveOutputChannels() : juce::BigInteger();
}

juce::BigInteger BoundedAudioDevice::getActiveInputChannels() const
{
    return inner != nullptr ? inner->getActiveInputChannels() : juce::BigInteger();
}

int BoundedAudioDevice::getOutputLatencyInSamples()
{
    return inner != nullptr ? inner->getOutputLatencyInSamples() : 0;
}

int BoundedAudioDevice::getInputLatencyInSamples()
{
    return inner != nullptr ? inner->getInputLatencyInSamples() : 0;
}

int BoundedAudioDevice::getXRunCount() const noexcept
{
    return inner != nullptr ? inner->getXRunCount() : 0;
}
} // namespace kestrune
