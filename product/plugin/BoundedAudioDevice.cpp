#include "product/plugin/BoundedAudioDevice.h"

#include "product/plugin/StandaloneDeviceCalls.h"
#include "product/plugin/StandaloneDeviceClose.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include <pthread.h>

namespace kestrune
{
/** Hands the inner device's calls to the manager's callback in the outer device's name, and
    counts them. Audio thread, but for the target's change. */
class BoundedAudioDevice::Relay final : public juce::AudioIODeviceCallback
{
public:
    explicit Relay (juce::AudioIODevice& outerDevice) : outer (outerDevice) {}

    std::atomic<juce::AudioIODeviceCallback*> target{ nullptr };
    std::atomic<std::uint64_t> calls{ 0 }, samples{ 0 }, cpuNanosOutside{ 0 };
    std::atomic<bool> holdThread{ false };

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        // A device left failing: its thread stays here, asleep, until the process ends.
        while (holdThread.load())
            std::this_thread::sleep_for (std::chrono::hours (1));

        // The thread's CPU time since it left the last call: what the driver took. A device
        // opened again calls from a new thread, whose clock is another.
        const auto thread = pthread_self();
        const auto entered = threadCpuNanos();

        if (lastLeft != 0 && pthread_equal (thread, lastThread) && entered >= lastLeft)
            cpuNanosOutside.fetch_add (entered - lastLeft, std::memory_order_relaxed);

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
        calls.fetch_add (1, std::memory_order_relaxed);
        lastThread = thread;
        lastLeft = threadCpuNanos();
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override
    {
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
    static std::uint64_t threadCpuNanos() noexcept
    {
        timespec now{};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (std::uint64_t) now.tv_sec * 1000000000u + (std::uint64_t) now.tv_nsec;
    }

    juce::AudioIODevice& outer;
    // The calling thread's only.
    pthread_t lastThread{};
    std::uint64_t lastLeft = 0;
};

const char* const BoundedAudioDevice::notAnswering = "The audio device does not answer.";

BoundedAudioDevice::BoundedAudioDevice (std::unique_ptr<juce::AudioIODevice> innerDevice,
                                        const juce::String& outputDeviceName, const juce::String& inputDeviceName)
    : juce::AudioIODevice (innerDevice->getName(), innerDevice->getTypeName()), outputName (outputDeviceName),
      inputName (inputDeviceName), inner (std::move (innerDevice)), relay (std::make_unique<Relay> (*this))
{
}

BoundedAudioDevice::BoundedAudioDevice (const juce::String& typeName, const juce::String& outputDeviceName,
                                        const juce::String& inputDeviceName)
    : juce::AudioIODevice (outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName, typeName),
      outputName (outputDeviceName), inputName (inputDeviceName), relay (std::make_unique<Relay> (*this)),
      isStandIn (true)
{
}

std::unique_ptr<BoundedAudioDevice> BoundedAudioDevice::standIn (const juce::String& typeName,
                                                                 const juce::String& outputDeviceName,
                                                                 const juce::String& inputDeviceName)
{
    return std::unique_ptr<BoundedAudioDevice> (new BoundedAudioDevice (typeName, outputDeviceName, inputDeviceName));
}

BoundedAudioDevice::~BoundedAudioDevice()
{
    if (inner == nullptr)
        return;

    if (!mayClose())
    {
        leave();
        return;
    }

    // JUCE's device closes itself as it goes; handed over whole, so a destruction that does
    // not return in time leaves nothing of it here.
    relay->target = nullptr;
    auto* device = inner.release();
    if (!StandaloneDeviceCalls::run ([device] { delete device; }))
    {
        (void) relay.release();
        StandaloneDeviceCalls::noteDeviceLeft();
    }
}

BoundedAudioDevice::Progress BoundedAudioDevice::progress() const noexcept
{
    if (relay == nullptr)
        return {};

    return { relay->calls.load (std::memory_order_relaxed), relay->samples.load (std::memory_order_relaxed),
             relay->cpuNanosOutside.load (std::memory_order_relaxed) };
}

bool BoundedAudioDevice::isStarted() const noexcept
{
    return relay != nullptr && relay->target.load() != nullptr;
}

void BoundedAudioDevice::leave()
{
    if (inner == nullptr)
        return;

    // Its thread may still call the relay: both stay, the relay calling nobody.
    relay->target = nullptr;
    (void) relay.release();
    (void) inner.release();
    StandaloneDeviceCalls::noteDeviceLeft();
    openedInTime = false;
    lastError = notAnswering;
}

void BoundedAudioDevice::leaveWithItsThreadHeld()
{
    if (relay != nullptr)
        relay->holdThread = true;

    leave();
}

bool BoundedAudioDevice::mayClose()
{
    if (inner == nullptr)
        return false;

    if (!openedInTime)
        return true;

    return StandaloneDeviceClose::isCalling (*inner, [this] { return progress().calls; });
}

juce::String BoundedAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double sampleRate, int bufferSizeSamples)
{
    if (isStandIn)
    {
        standInRate = sampleRate;
        standInBufferSize = bufferSizeSamples;
        return {};
    }

    if (inner == nullptr)
        return notAnswering;

    auto* device = inner.get();
    auto* caller = relay.get();
    auto error = std::make_shared<juce::String>();

    if (!StandaloneDeviceCalls::run (
            [device, error, inputChannels, outputChannels, sampleRate, bufferSizeSamples]
            { *error = device->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples); },
            StandaloneDeviceCalls::defaultBound, [device, caller] { endLateOpen (device, caller); }))
    {
        // Left running, the open ends the device once it returns; refused, it never touched it.
        if (StandaloneDeviceCalls::wasLastCallLeft())
        {
            relay->target = nullptr;
            (void) relay.release();
            (void) inner.release();
            openedInTime = false;
        }

        lastError = notAnswering;
        return notAnswering;
    }

    openedInTime = error->isEmpty();
    return *error;
}

void BoundedAudioDevice::endLateOpen (juce::AudioIODevice* device, Relay* relay)
{
    // Opened after all, its thread plays into nothing and holds the device: closed as any open
    // device is, once seen calling (the relay plays silence), else left as before.
    if (device->isOpen())
    {
        device->start (relay);

        // Its thread takes the relay at its next period, later on a loaded machine: a device that
        // calls nobody for two seconds is taken for one stuck in i/o.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        auto calling = false;

        while (!calling && std::chrono::steady_clock::now() < until)
            calling = StandaloneDeviceClose::isCalling (*device, [relay] { return relay->calls.load(); });

        if (!calling)
        {
            StandaloneDeviceCalls::noteDeviceLeft();
            return;
        }
    }

    // JUCE's device closes itself as it goes.
    if (StandaloneDeviceCalls::run ([device] { delete device; }))
        delete relay;
    else
        StandaloneDeviceCalls::noteDeviceLeft();
}

void BoundedAudioDevice::close()
{
    if (inner == nullptr)
        return;

    if (!mayClose())
    {
        leave();
        return;
    }

    inner->stop();
    relay->target = nullptr;
    auto* device = inner.get();

    if (!StandaloneDeviceCalls::run ([device] { device->close(); }))
        leave();

    openedInTime = false;
}

void BoundedAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (inner == nullptr)
        return;

    // JUCE's device only swaps its callback under the lock its thread holds for a callback.
    relay->target = callback;
    inner->start (callback != nullptr ? relay.get() : nullptr);
}

void BoundedAudioDevice::stop()
{
    if (inner == nullptr)
        return;

    inner->stop();
    relay->target = nullptr;

    // JUCE's device calls nobody once stopped, and one that calls nobody is taken for a device
    // stuck in i/o and never closed (the device manager stops a device before it deletes it):
    // it goes on calling the relay, which plays silence, until it is closed or started again.
    if (inner->isOpen())
        inner->start (relay.get());
}

// JUCE's ALSA device answers these from what it holds, without a call into ALSA.
juce::StringArray BoundedAudioDevice::getOutputChannelNames()
{
    return inner != nullptr ? inner->getOutputChannelNames() : juce::StringArray();
}

juce::StringArray BoundedAudioDevice::getInputChannelNames()
{
    return inner != nullptr ? inner->getInputChannelNames() : juce::StringArray();
}

juce::Array<double> BoundedAudioDevice::getAvailableSampleRates()
{
    if (isStandIn)
        return { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

    return inner != nullptr ? inner->getAvailableSampleRates() : juce::Array<double>();
}

juce::Array<int> BoundedAudioDevice::getAvailableBufferSizes()
{
    // A stand-in takes the size asked for (JUCE's ALSA devices offer multiples of 16).
    juce::Array<int> sizes;

    if (isStandIn)
        for (int size = 16; size <= 8192; size += 16)
            sizes.add (size);

    return inner != nullptr ? inner->getAvailableBufferSizes() : sizes;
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
    return inner != nullptr ? inner->getLastError() : lastError;
}

int BoundedAudioDevice::getCurrentBufferSizeSamples()
{
    return inner != nullptr ? inner->getCurrentBufferSizeSamples() : standInBufferSize;
}

double BoundedAudioDevice::getCurrentSampleRate()
{
    return inner != nullptr ? inner->getCurrentSampleRate() : standInRate;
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
