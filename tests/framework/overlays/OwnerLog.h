#pragma once

#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrune::test
{
/** Delivers everything posted before this call: a marker goes to the back of the queue and
    the loop runs until it arrives, so "no message came" is checked without waiting for time. */
inline bool deliverPendingMessages()
{
    bool arrived = false;
    juce::MessageManager::callAsync ([&arrived] { arrived = true; });
    return pumpMessagesUntil ([&arrived] { return arrived; });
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
