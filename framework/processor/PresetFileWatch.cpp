#include "framework/processor/PresetFileWatch.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <vector>

namespace kestrune
{
namespace
{
/** Guarded by PresetFileWatch::lock. */
class Ticker final : public juce::Timer
{
public:
    std::vector<PresetFileWatch::Client*> clients;

private:
    void timerCallback() override
    {
        const kestrune::RankedScopedLock wl (PresetFileWatch::lock());

        for (auto* client : clients)
            client->presetFileTick();
    }
};

Ticker& ticker()
{
    // Never destroyed: JUCE's timer thread may already be calling it as the last client leaves,
    // and a static would be torn down with the plug-in's library after JUCE's shutdown.
    static auto* const instance = new Ticker();
    return *instance;
}
} // namespace

kestrune::RankedCriticalSection& PresetFileWatch::lock() noexcept
{
    static kestrune::RankedCriticalSection watchLock{ 0, "presetFileWatchLock" };
    return watchLock;
}

void PresetFileWatch::add (Client& client)
{
    const kestrune::RankedScopedLock wl (lock());
    auto& t = ticker();

    if (std::find (t.clients.begin(), t.clients.end(), &client) != t.clients.end())
        return;

    t.clients.push_back (&client);

    if (t.clients.size() == 1 && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        t.startTimer (intervalMs);
}

void PresetFileWatch::remove (Client& client)
{
    const kestrune::RankedScopedLock wl (lock());
    auto& t = ticker();
    t.clients.erase (std::remove (t.clients.begin(), t.clients.end(), &client), t.clients.end());

    if (t.clients.empty())
        t.stopTimer();
}
} // namespace kestrune
