#include "product/plugin/standalone/StandaloneDeviceCalls.h"

#include "product/plugin/standalone/StandaloneRetiredDevices.h"

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

namespace kestrune
{
namespace StandaloneDeviceCalls
{
namespace
{
// Set while a call left running has not returned; cleared by its thread.
std::atomic<bool> callLeft{ false };
std::atomic<bool> deviceLeft{ false };
// Set while a call left running has returned, or may, and what it left to do is not done yet.
std::atomic<bool> lateUnfinished{ false };

// Message thread only.
bool lastCallFailed = false, lastCallLeft = false;

// What the callers of calls left running do once those returned (one runs at a time).
std::vector<std::function<void()>> lateCalls;

enum class Outcome
{
    returned,
    refused,
    left
};

Outcome runBounded (std::function<void()> call, std::chrono::milliseconds bound, std::function<void()> afterLateReturn);
} // namespace

bool run (std::function<void()> call, std::chrono::milliseconds bound, std::function<void()> afterLateReturn)
{
    const auto outcome = runBounded (std::move (call), bound, std::move (afterLateReturn));
    lastCallFailed = outcome != Outcome::returned;
    lastCallLeft = outcome == Outcome::left;
    return !lastCallFailed;
}

bool wasLastCallLeft()
{
    return lastCallLeft;
}

bool finishLateReturns()
{
    // Cleared by the call's thread only once its call returned.
    if (lateCalls.empty() || callLeft.load())
        return false;

    // Taken first: what runs here makes calls of its own, which may be left in turn.
    auto returned = std::exchange (lateCalls, {});

    for (auto& afterReturn : returned)
        if (afterReturn != nullptr)
            afterReturn();

    lateUnfinished = !lateCalls.empty();
    return true;
}

bool didLastCallFail()
{
    return lastCallFailed;
}

namespace
{
Outcome runBounded (std::function<void()> call, std::chrono::milliseconds bound, std::function<void()> afterLateReturn)
{
    if (callLeft.load())
        return Outcome::refused;

    auto returned = std::make_shared<std::promise<void>>();
    auto done = returned->get_future();
    // Set by the waiter before it lets go, read by the thread once its call returns.
    auto left = std::make_shared<std::atomic<bool>> (false);

    std::thread device (
        [call = std::move (call), returned, left]
        {
            pthread_setname_np (pthread_self(), "Audio device");
            call();
            returned->set_value();

            if (left->load())
                callLeft = false;
        });

    if (done.wait_for (bound) == std::future_status::ready)
    {
        device.join();
        return Outcome::returned;
    }

    // Marked before the thread may look: a call that returns just now clears it again.
    lateUnfinished = true;
    callLeft = true;
    left->store (true);

    if (done.wait_for (std::chrono::seconds (0)) == std::future_status::ready)
    {
        device.join();
        callLeft = false;
        lateUnfinished = !lateCalls.empty();
        return Outcome::returned;
    }

    device.detach();
    lateCalls.push_back (std::move (afterLateReturn));
    return Outcome::left;
}
} // namespace

bool isAnyLeft()
{
    return callLeft.load();
}

void noteDeviceLeft()
{
    deviceLeft = true;
}

bool isAnythingLeft()
{
    return deviceLeft.load() || callLeft.load() || lateUnfinished.load() || StandaloneRetiredDevices::isAnyLeft();
}
} // namespace StandaloneDeviceCalls
} // namespace kestrune
