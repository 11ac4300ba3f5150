#include "product/plugin/StandaloneDeviceCalls.h"

#include <atomic>
#include <future>
#include <memory>
#include <thread>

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
// Message thread only.
bool lastCallFailed = false;

bool runBounded (std::function<void()> call, std::chrono::milliseconds bound);
} // namespace

bool run (std::function<void()> call, std::chrono::milliseconds bound)
{
    lastCallFailed = !runBounded (std::move (call), bound);
    return !lastCallFailed;
}

bool didLastCallFail()
{
    return lastCallFailed;
}

namespace
{
bool runBounded (std::function<void()> call, std::chrono::milliseconds bound)
{
    if (callLeft.load())
        return false;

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
        return true;
    }

    // Marked before the thread may look: a call that returns just now clears it again.
    callLeft = true;
    left->store (true);

    if (done.wait_for (std::chrono::seconds (0)) == std::future_status::ready)
    {
        device.join();
        callLeft = false;
        return true;
    }

    device.detach();
    return false;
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
    return deviceLeft.load() || callLeft.load();
}
} // namespace StandaloneDeviceCalls
} // namespace kestrune
