/*
 * Spaces frames by keeping one atomic time, `busy`, before which no frame may be posted, beside a
 * count of frames in flight and a locked line of clock threads. A clock joins the line, waits to
 * be first, and claims its expected time in advance. The message thread later replaces that
 * estimate with measured time through EditorCosts, which calls settle and charge.
 */
#include "framework/editor/FrameStamp.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kestrune
{
FrameStamp& FrameStamp::process() noexcept
{
    static FrameStamp stamp;
    return stamp;
}

juce::int64 FrameStamp::nowMicros() noexcept
{
    using namespace std::chrono;
    // Never 0, which claim() keeps for "now".
    return 1 + (juce::int64) duration_cast<microseconds> (steady_clock::now().time_since_epoch()).count();
}

juce::int64 FrameStamp::overShare (juce::int64 micros) noexcept
{
    // With a share of 0.5, 3000 micros of work push the busy moment on by 6000.
    return (juce::int64) ((double) juce::jmax ((juce::int64) 0, micros) / share);
}

//==============================================================================
void FrameStamp::join (juce::Thread& clock)
{
    const juce::ScopedLock sl (lineLock);

    if (std::find (line.begin(), line.end(), &clock) == line.end())
        line.push_back (&clock);
}

bool FrameStamp::isFirst (const juce::Thread& clock) const
{
    const juce::ScopedLock sl (lineLock);
    return !line.empty() && line.front() == &clock;
}

void FrameStamp::leave (const juce::Thread& clock)
{
    const juce::ScopedLock sl (lineLock);
    const auto at = std::find (line.begin(), line.end(), &clock);

    if (at == line.end())
        return;

    const bool wasFirst = at == line.begin();
    line.erase (at);

    // Woken under the lock: a clock's destructor needs it to leave, so this pointer is still
    // valid.
    if (wasFirst && !line.empty())
        line.front()->notify();
}

//==============================================================================
juce::int64 FrameStamp::claim (juce::int64 now, juce::int64 expectedMicros) noexcept
{
    auto moment = busy.load();

    // Check and increment are separate steps, so the limit relies on the line letting one clock
    // claim at a time.
    if (inFlight.load() >= maxFramesInFlight)
        return juce::jmax (moment, now + inFlightRetryMicros);

    const auto step = juce::jmax (minimumSpacingMicros, overShare (expectedMicros));

    for (;;)
    {
        if (moment > now)
            return moment;

        // Steps from now, not from the old moment, so idle time is never saved up. A failed
        // exchange reloads moment for another check.
        if (busy.compare_exchange_weak (moment, now + step))
        {
            ++inFlight;
            return 0;
        }
    }
}

void FrameStamp::frameDone() noexcept
{
    auto count = inFlight.load();

    while (count > 0 && !inFlight.compare_exchange_weak (count, count - 1))
    {
    }
}

void FrameStamp::settle (juce::int64 claimedMicros, juce::int64 tookMicros) noexcept
{
    busy += overShare (tookMicros) - overShare (claimedMicros);
}

void FrameStamp::charge (juce::int64 startMicros, juce::int64 tookMicros, juce::int64 claimedMicros) noexcept
{
    const auto claimed = overShare (claimedMicros), step = overShare (tookMicros);
    auto moment = busy.load();

    // With moment 120000, start 110000, 8000 claimed and 6000 taken: max(104000, 110000) + 12000 =
    // 122000.
    while (!busy.compare_exchange_weak (moment, juce::jmax (moment - claimed, startMicros) + step))
    {
    }
}

//==============================================================================
juce::int64 FrameStamp::EditorCosts::follow (juce::int64 expected, juce::int64 sample) noexcept
{
    // From 8000, a sample of 4000 gives 7500.
    return sample >= expected ? sample : expected - (expected - sample) / 8;
}

void FrameStamp::EditorCosts::frameTook (FrameStamp& stamp, juce::int64 expectedFrame, juce::int64 expectedPaint,
                                         juce::int64 tookMicros) noexcept
{
    // A paint the last frame claimed and that never came (it changed nothing) gives its time back.
    stamp.settle (std::exchange (paintClaimed, expectedPaint), 0);
    stamp.settle (expectedFrame, tookMicros);

    frame = follow (frame.load(), tookMicros);
    // Without a paint since the last frame the sample is 0, so the expectation shrinks by an
    // eighth.
    paint = follow (paint.load(), std::exchange (paintSinceFrame, 0));
}

void FrameStamp::EditorCosts::paintTook (FrameStamp& stamp, juce::int64 startMicros, juce::int64 tookMicros) noexcept
{
    // The first paint after a frame uses up the claim; further ones are charged in full.
    stamp.charge (startMicros, tookMicros, std::exchange (paintClaimed, 0));
    paintSinceFrame += tookMicros;

    if (paintSinceFrame > paint.load())
        paint = paintSinceFrame;
}
} // namespace kestrune
