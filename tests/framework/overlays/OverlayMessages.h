#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>
#include <vector>

namespace juce
{
// JUCE's own step of its dispatch loop: dispatches one pending message or event; with
// returnIfNoPendingMessages it returns false instead of waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrune::test
{
/** Runs the message loop on the test's (message) thread until done() holds; the limit is a
    safety net far beyond any real wait. Returns whether done() became true. */
inline bool pumpUntil (const std::function<bool()>& done, int limitMs = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Delivers everything posted before this call: a marker goes to the back of the queue and
    the loop runs until it arrives, so "no message came" is checked without waiting for time. */
inline bool deliverPendingMessages()
{
    bool arrived = false;
    juce::MessageManager::callAsync ([&arrived] { arrived = true; });
    return pumpUntil ([&arrived] { return arrived; });
}

/** An owner as the editor is one: the overlay's action and change listener, logging both in
    the order they arrive. */
struct OwnerLog final : juce::ActionListener, juce::ChangeListener
{
    std::vector<std::string> events;
    std::function<void (const juce::String&)> onAction;
    std::function<void()> onChange;

    void actionListenerCallback (const juce::String& message) override
    {
        events.push_back ("action " + message.toStdString());

        if (onAction)
            onAction (message);
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        events.push_back ("change");

        if (onChange)
            onChange();
    }
};
} // namespace kestrune::test
