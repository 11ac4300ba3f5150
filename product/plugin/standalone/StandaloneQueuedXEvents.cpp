/*
 * Polls for X events left queued for as long as the object lives.
 */
#include "product/plugin/standalone/StandaloneQueuedXEvents.h"

#include "framework/platform/X11Windows.h"

namespace kestrune
{
StandaloneQueuedXEvents::StandaloneQueuedXEvents()
{
    startTimer (50);
}

StandaloneQueuedXEvents::~StandaloneQueuedXEvents()
{
    // Stopped first, so no tick reaches a partly destroyed object.
    stopTimer();
}

void StandaloneQueuedXEvents::timerCallback()
{
    X11Windows::readEventsLeftQueued();
}
} // namespace kestrune
