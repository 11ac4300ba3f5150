#include "product/plugin/standalone/StandaloneDeviceClose.h"
#include "StandInAudioDevice.h"
#include "product/plugin/standalone/BoundedAudioDevice.h"
#include "product/plugin/standalone/DeviceCallbackCounter.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

namespace kestrune
{
namespace
{
/** How the device's thread behaves at the quit. */
enum class Thread
{
    calling,         // goes round its loop: one call to the manager per period
    waitingInDriver, // wakes every millisecond inside a driver's wait loop, never calling back
    none             // the Standalone's stand-in for a set-up that did not open: no thread at all
};

/**
    A device whose thread stands in for JUCE's ALSA thread, named as that one is. A calling
    device's period is long (the quit then looks for its calls for the full second), so a loaded
    machine still sees it call; it calls far more often than that.
*/
class StandInDevice final : public test::StandInAudioDevice
{
public:
    StandInDevice (Thread threadKind, std::atomic<bool>& closedFlag)
        : test::StandInAudioDevice (threadKind == Thread::calling ? 48000 : 480), kind (threadKind), closed (closedFlag)
    {
    }

    ~StandInDevice() override { close(); }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        opened = true;
        return {};
    }

    void close() override
    {
        stop();

        if (opened)
            closed = true;

        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || thread.joinable())
            return;

        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
        stopping = false;
        thread = std::thread ([this] { run(); });
    }

    void stop() override
    {
        stopping = true;

        if (thread.joinable())
            thread.join();

        if (auto* previous = std::exchange (callback, nullptr))
            previous->audioDeviceStopped();
    }

    bool isPlaying() override { return thread.joinable(); }

private:
    void run()
    {
        pthread_setname_np (pthread_self(), "JUCE ALSA");

        std::vector<float> left ((size_t) bufferSize), right ((size_t) bufferSize);
        float* outputs[] = { left.data(), right.data() };

        while (!stopping)
        {
            if (kind == Thread::calling)
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, bufferSize, {});

            std::this_thread::sleep_for (std::chrono::milliseconds (kind == Thread::calling ? 5 : 1));
        }
    }

    const Thread kind;
    std::atomic<bool>& closed;
    bool opened = false;
    std::atomic<bool> stopping{ false };
    juce::AudioIODeviceCallback* callback = nullptr;
    std::thread thread;
};

class StandInDeviceType final : public juce::AudioIODeviceType
{
public:
    StandInDeviceType (Thread threadKind, std::atomic<bool>& closedFlag)
        : juce::AudioIODeviceType ("Stand-in"), kind (threadKind), closed (closedFlag)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Stand-in" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        if (kind == Thread::none)
            return BoundedAudioDevice::standIn (getTypeName(), output, input).release();

        return new StandInDevice (kind, closed);
    }

private:
    const Thread kind;
    std::atomic<bool>& closed;
};

struct CloseCase
{
    Thread thread;
    bool closed;
    const char* name;
};

void PrintTo (const CloseCase& closeCase, std::ostream* stream)
{
    *stream << closeCase.name;
}

/**
    A device is closed at the quit only while it still calls its manager: a thread that wakes
    often inside a driver, never back in its loop, would not stop on request, and JUCE's close
    would close its handles under it. A stand-in, which never calls, is closed at once (before:
    the quit looked for its calls for a second first).
*/
class StandaloneDeviceCloseTest : public ::testing::TestWithParam<CloseCase>
{
};

TEST_P (StandaloneDeviceCloseTest, ClosesOnlyADeviceThatStillCalls)
{
    std::atomic<bool> closed{ false };
    DeviceCallbackCounter callbacks;

    {
        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::make_unique<StandInDeviceType> (GetParam().thread, closed));
        manager.setCurrentAudioDeviceType ("Stand-in", false);
        ASSERT_EQ (manager.initialise (0, 2, nullptr, false), juce::String());
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        manager.addAudioCallback (&callbacks);

        EXPECT_EQ (StandaloneDeviceClose::closeOrLeave (manager, callbacks), GetParam().closed);
        EXPECT_EQ (manager.getCurrentAudioDevice() == nullptr, GetParam().closed);

        if (GetParam().thread != Thread::none)
            EXPECT_EQ (closed.load(), GetParam().closed);

        manager.removeAudioCallback (&callbacks);
    }
}

INSTANTIATE_TEST_SUITE_P (Threads, StandaloneDeviceCloseTest,
                          ::testing::Values (CloseCase{ Thread::calling, true, "Calling" },
                                             CloseCase{ Thread::waitingInDriver, false, "WaitingInDriver" },
                                             CloseCase{ Thread::none, true, "StandingIn" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (DeviceCallbackCounterTest, CountsEachCallAndAddsSilenceToWhatIsHeard)
{
    // The manager adds the buffer of every callback after the first into what is heard.
    std::vector<float> left (64, 0.5f), right (64, -0.5f);
    float* outputs[] = { left.data(), right.data() };
    DeviceCallbackCounter callbacks;

    for (int call = 0; call < 3; ++call)
        callbacks.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 64, {});

    EXPECT_EQ (callbacks.count(), 3u);
    EXPECT_EQ (std::vector<float> (64, 0.0f), left);
    EXPECT_EQ (std::vector<float> (64, 0.0f), right);
}
} // namespace
} // namespace kestrune
