#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace juce
{
// JUCE's own step of its dispatch loop (juce_events' Linux run loop): dispatches one pending
// message or event; with `returnIfNoPendingMessages` it returns false instead of waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrune::test
{
namespace
{
void expectMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    jassert (manager != nullptr && manager->isThisTheMessageThread());
    juce::ignoreUnused (manager);
}
} // namespace

bool pumpMessagesUntil (const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    expectMessageThread();
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        // Nothing pending: let the timer thread or the X server post the next one.
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}
} // namespace kestrune::test
