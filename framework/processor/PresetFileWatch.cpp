#include "framework/processor/PresetFileWatch.h"

#include "framework/params/SharedSettings.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <vector>

namespace kestrune
{
namespace
{
struct Watched
{
    PresetFileWatch::Client* client;
    juce::String path;
};

class Ticker final : public juce::Timer
{
public:
    /** Guarded by PresetFileWatch::lock. */
    std::vector<Watched> clients;
    PresetFileWatch::Client* calling = nullptr;
    juce::Thread::ThreadID callingThread = nullptr;

    /** Signalled after each call, for a client leaving meanwhile. */
    juce::WaitableEvent callEnded;

    bool isWatched (const PresetFileWatch::Client* client) const
    {
        return std::any_of (clients.begin(), clients.end(), [client] (const Watched& w) { return w.client == client; });
    }

private:
    void timerCallback() override
    {
        std::vector<Watched> due;
        {
            const kestrune::RankedScopedLock wl (PresetFileWatch::lock());
            due = clients;
        }

        // Each file once for every client, before any is called: a client that leaves while a
        // file is read never waits for it. A change of ours written over a copy kept aside (a
        // restore caught halfway) goes onto the copy once it reads whole.
        std::vector<std::shared_ptr<const PresetFileCache::Read>> reads;

        for (const auto& w : due)
            if (std::none_of (reads.begin(), reads.end(), [&w] (const auto& r) { return r->path == w.path; }))
            {
                SharedSettings::mergeKeptAside (juce::File (w.path));
                reads.push_back (PresetFileCache::look (w.path));
            }

        for (const auto& w : due)
        {
            {
                const kestrune::RankedScopedLock wl (PresetFileWatch::lock());

                if (!isWatched (w.client))
                    continue;

                calling = w.client;
                callingThread = juce::Thread::getCurrentThreadId();
            }

            const auto& read =
                *std::find_if (reads.begin(), reads.end(), [&w] (const auto& r) { return r->path == w.path; });
            w.client->presetFileTick (*read);

            {
                const kestrune::RankedScopedLock wl (PresetFileWatch::lock());
                calling = nullptr;
            }

            callEnded.signal();
        }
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

void PresetFileWatch::add (Client& client, const juce::String& settingsPath)
{
    const kestrune::RankedScopedLock wl (lock());
    auto& t = ticker();

    if (t.isWatched (&client))
        return;

    t.clients.push_back ({ &client, settingsPath });

    if (t.clients.size() == 1 && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        t.startTimer (intervalMs);
}

void PresetFileWatch::remove (Client& client)
{
    auto& t = ticker();

    for (;;)
    {
        {
            const kestrune::RankedScopedLock wl (lock());
            t.clients.erase (std::remove_if (t.clients.begin(), t.clients.end(),
                                             [&client] (const Watched& w) { return w.client == &client; }),
                             t.clients.end());

            if (t.clients.empty())
                t.stopTimer();

            // A tick calling it on this thread is further up this very stack.
            if (t.calling != &client || t.callingThread == juce::Thread::getCurrentThreadId())
                return;
        }

        t.callEnded.wait (100);
    }
}
} // namespace kestrune
