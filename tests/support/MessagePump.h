#pragma once

#include <chrono>
#include <functional>

namespace kestrune::test
{
/** How tests run the message loop. JUCE's modal loops are off (JUCE_MODAL_LOOPS_PERMITTED 0,
    as in the bundles, whose JUCE the tests link), so runDispatchLoopUntil does not exist and
    runDispatchLoop can be stopped only once per process. Instead the test's own thread (the
    message thread under GuiTestMain) dispatches what is pending, one message or event at a
    time, as JUCE's dispatch loop does, until `done` returns true: timers, async updates,
    callbacks and, with a display, X events (exposes, focus, clipboard requests).

    Works with and without a display. The limit is a safety net only, far beyond any real
    wait: a test should pump until something happens, never for a time. Returns whether
    `done` became true; call it only on the message thread. */
bool pumpMessagesUntil (const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds (30));
} // namespace kestrune::test
