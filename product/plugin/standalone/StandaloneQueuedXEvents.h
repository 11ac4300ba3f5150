#pragma once

#include <juce_events/juce_events.h>

namespace kestrune
{
/**
    Every 50 ms, hands JUCE the X events its own calls left in Xlib's queue, where an idle
    Standalone would never read the window manager's close request
    (X11Windows::readEventsLeftQueued). Message thread.
*/
class StandaloneQueuedXEvents final : private juce::Timer
{
public:
    StandaloneQueuedXEvents();
    ~StandaloneQueuedXEvents() override;

    StandaloneQueuedXEvents (const StandaloneQueuedXEvents&) = delete;
    StandaloneQueuedXEvents& operator= (const StandaloneQueuedXEvents&) = delete;

private:
    void timerCallback() override;
};
} // namespace kestrune
