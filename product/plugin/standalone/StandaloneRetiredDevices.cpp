#include "product/plugin/standalone/StandaloneRetiredDevices.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <malloc.h>
#include <pthread.h>

namespace kestrune
{
namespace StandaloneRetiredDevices
{
namespace
{
struct Retired
{
    std::unique_ptr<juce::AudioIODevice> device;
    std::unique_ptr<juce::AudioIODeviceCallback> callback;
    juce::Thread* thread = nullptr;
    int threadId = 0;
    std::uint64_t number = 0;
    juce::uint32 retiredAtMs = 0;

    bool hasEnded() const { return thread == nullptr || !thread->isThreadRunning(); }
};

// Message thread only. Never destroyed: at the process's end a thread may still wait in a device.
std::vector<Retired>& held = *new std::vector<Retired>();
// Devices held or being destroyed; set before a destruction starts, lowered by its thread.
std::atomic<int> total{ 0 };
std::atomic<bool> destroying{ false };
// Message thread only.
std::uint64_t retiredNumbers = 0;
WaitBreaker waitBreaker = nullptr;
} // namespace

void setWaitBreaker (WaitBreaker breaker)
{
    waitBreaker = breaker;
}

void retire (std::unique_ptr<juce::AudioIODevice> device, std::unique_ptr<juce::AudioIODeviceCallback> callback,
             juce::Thread* thread, int threadId)
{
    if (device == nullptr)
        return;

    // Never waits: the thread leaves JUCE's loop at its next look.
    if (thread != nullptr)
        thread->signalThreadShouldExit();

    ++total;
    held.push_back ({ std::move (device), std::move (callback), thread, threadId, retiredNumbers++,
                      juce::Time::getMillisecondCounter() });
    reap();
}

void reap()
{
    // Told to exit, a thread waiting in its library may never look: its wait is broken, again
    // and again until it ended (a break between two waits breaks none).
    if (waitBreaker != nullptr)
        for (auto& retired : held)
            if (!retired.hasEnded())
                waitBreaker (*retired.device, retired.threadId);

    if (destroying.load())
        return;

    for (auto it = held.begin(); it != held.end(); ++it)
    {
        if (!it->hasEnded())
            continue;

        auto ended = std::make_shared<Retired> (std::move (*it));
        held.erase (it);
        destroying = true;

        // Its close talks to its server, which may hang: never on the window's thread.
        std::thread (
            [ended]
            {
                pthread_setname_np (pthread_self(), "Device close");
                ended->device = nullptr;
                ended->callback = nullptr;
                // A device that failed in a loop had its server's plug-in allocate tens of
                // megabytes, freed now: given back, or the process keeps them as it grows.
                ::malloc_trim (0);
                --total;
                destroying = false;
            })
            .detach();
        return;
    }
}

std::uint64_t retiredSoFar()
{
    return retiredNumbers;
}

bool isAnyWaitingSince (std::uint64_t mark)
{
    return std::any_of (held.begin(), held.end(),
                        [mark] (const Retired& retired) { return retired.number >= mark && !retired.hasEnded(); });
}

bool isAnyWaiting()
{
    return destroying.load() ||
           std::any_of (held.begin(), held.end(), [] (const Retired& retired) { return !retired.hasEnded(); });
}

bool isAnyOpenWaiting()
{
    constexpr juce::uint32 countedForMs = 60000;
    constexpr long mostWaiting = 2;
    const auto now = juce::Time::getMillisecondCounter();
    return std::count_if (held.begin(), held.end(),
                          [now] (const Retired& retired)
                          { return !retired.hasEnded() && now - retired.retiredAtMs < countedForMs; }) >= mostWaiting;
}

int count()
{
    return total.load();
}

bool isAnyLeft()
{
    return total.load() > 0;
}
} // namespace StandaloneRetiredDevices
} // namespace kestrune
