#include "product/plugin/standalone/StandaloneDeviceClose.h"

#include "product/plugin/standalone/BoundedAudioDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include <pthread.h>

namespace kestrune
{
namespace StandaloneDeviceClose
{
namespace
{
// A device whose thread goes round its loop calls once a period; no call in two periods and a
// scheduling delay means a thread stuck in i/o, which JUCE's close would not stop in time (or a
// thread that has ended, whose device is as well left open).
constexpr auto callsLookedForBeyondPeriods = std::chrono::milliseconds (200);
constexpr auto callsLookedForAtMost = std::chrono::milliseconds (1000);

// JUCE's close signals the thread, waits 400 ms and closes the handles: a few seconds in all.
constexpr auto closeBound = std::chrono::seconds (3);

std::chrono::milliseconds callsLookedFor (juce::AudioIODevice& device)
{
    const auto rate = device.getCurrentSampleRate();

    if (rate <= 0.0)
        return callsLookedForAtMost;

    const auto periods =
        std::chrono::milliseconds ((juce::int64) std::ceil (2000.0 * device.getCurrentBufferSizeSamples() / rate));

    return std::min (periods + callsLookedForBeyondPeriods, callsLookedForAtMost);
}

} // namespace

bool isCalling (juce::AudioIODevice& device, const std::function<std::uint64_t()>& calls)
{
    const auto first = calls();
    const auto until = std::chrono::steady_clock::now() + callsLookedFor (device);

    while (calls() == first)
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

bool closeOrLeave (juce::AudioDeviceManager& manager, const DeviceCallbackCounter& callbacks)
{
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr)
        return true;

    // A stand-in has no thread and no handles: nothing to wait for, and a quit beside a server
    // that never answered stays as quick as one with no device.
    if (auto* bounded = dynamic_cast<BoundedAudioDevice*> (device); bounded != nullptr && bounded->standsIn())
    {
        manager.closeAudioDevice();
        return true;
    }

    if (!isCalling (*device, [&callbacks] { return callbacks.count(); }))
        return false;

    // Even a running device's close talks to its server, which may stop answering meanwhile: the
    // close gets its own thread, and is left to the process's end when it takes too long.
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();

    std::thread closing (
        [&manager, closed]
        {
            pthread_setname_np (pthread_self(), "Device close");
            manager.closeAudioDevice();
            closed->set_value();
        });

    if (done.wait_for (closeBound) != std::future_status::ready)
    {
        closing.detach();
        return false;
    }

    closing.join();
    return true;
}
} // namespace StandaloneDeviceClose
} // namespace kestrune
