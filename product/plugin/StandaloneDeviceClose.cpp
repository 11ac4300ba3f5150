#include "product/plugin/StandaloneDeviceClose.h"

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <pthread.h>

namespace kestrune
{
namespace StandaloneDeviceClose
{
namespace
{
// The name JUCE's ALSA device gives its audio thread.
constexpr const char* audioThreadName = "JUCE ALSA";

// A running audio thread sleeps and wakes once a period at least (well under a second); one
// stuck in i/o sleeps on, or wakes only at a time-out of two seconds.
constexpr int timesAwakeForRunning = 3;
constexpr auto lookForRunning = std::chrono::milliseconds (1000);

// JUCE's close signals the thread, waits 400 ms and closes the handles: a few seconds in all.
constexpr auto closeBound = std::chrono::seconds (3);

/** The kernel's ids of this process's threads named `name`. */
juce::StringArray threadsNamed (const juce::String& name)
{
    juce::StringArray ids;

    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (entry.getFile().getChildFile ("comm").loadFileAsString().trimEnd() == name)
            ids.add (entry.getFile().getFileName());

    return ids;
}

/** How often the thread has gone to sleep or been made to (its context switches); nothing when
    it has ended. */
std::optional<juce::int64> switchesOf (const juce::String& threadId)
{
    const auto status = juce::File ("/proc/self/task/" + threadId + "/status").loadFileAsString();

    if (status.isEmpty())
        return std::nullopt;

    juce::int64 switches = 0;

    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.contains ("ctxt_switches:"))
            switches += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return switches;
}

/** Whether the thread is seen waking again and again (or has ended): not stuck. */
bool isRunning (const juce::String& threadId)
{
    const auto first = switchesOf (threadId);
    const auto until = std::chrono::steady_clock::now() + lookForRunning;

    while (first.has_value() && std::chrono::steady_clock::now() < until)
    {
        const auto now = switchesOf (threadId);

        if (!now.has_value() || *now - *first >= timesAwakeForRunning)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return !first.has_value();
}
} // namespace

bool closeOrLeave (juce::AudioDeviceManager& manager)
{
    if (manager.getCurrentAudioDevice() == nullptr)
        return true;

    for (const auto& id : threadsNamed (audioThreadName))
        if (!isRunning (id))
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
