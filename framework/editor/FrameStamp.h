#pragma once

#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace kestrune
{
/**
    The process-wide frame stamp, which spaces the frames of all open editors by what they take
    of the message thread, so that together they take at most `share` of its time however many
    are open. A host hands its loop to the plug-in's messages and gets it back only once none is
    pending: frames posted no faster than the message thread handles them, with their paints,
    leave it idle moments in which it does.

    - The line: a clock whose interval has passed joins it and posts its frame only when it is
      first; so the clocks take turns in the order they asked, and with many editors open each
      shows fewer frames, none none.
    - The busy moment: what our frames and paints take of the message thread pushes it on, each
      by its time over the share. The first clock posts once the busy moment has passed and
      fewer than maxFramesInFlight frames of the process wait or run (`claim`), pushing it on by
      what its frame and the paint after it are expected to take; the frame, when done, and the
      paint, when JUCE's peer has painted, put what they took in place (EditorCosts).

    Usage, on a clock's thread: `InLine inLine (stamp, thread)`; wait until `isFirst (thread)` (it
    is woken then); `while ((t = claim (now, expected)) != 0) wait until t`; post the frame. On the
    message thread, through the editor's EditorCosts: `frameTook` after the frame (and `frameDone`
    for it whatever became of it), `paintTook` after a paint.

    The busy moment and the count in flight are atomics; the line has a leaf lock (`lineLock`),
    held for one insertion, look-up or removal and the wake of the next, by the clocks' threads
    and once more as a clock is destroyed; nothing else is taken under it. Times are microseconds of a monotonic clock
   (`nowMicros`), never 0.
*/
class FrameStamp
{
public:
    /** The share of the message thread's time that the frames and paints of all editors may take. */
    static constexpr double share = 0.5;
    /** Frames of two editors are posted at least this far apart. */
    static constexpr juce::int64 minimumSpacingMicros = 1000;
    /** Frames of the process posted and not yet handled: what a sudden rise in their cost can
        put in the message thread's way at once. */
    static constexpr int maxFramesInFlight = 2;
    /** How long the first clock waits before it looks again when maxFramesInFlight are out. */
    static constexpr juce::int64 inFlightRetryMicros = 2000;

    /** The process's stamp, shared by every editor's clock. */
    static FrameStamp& process() noexcept;
    /** The monotonic clock of the stamp, in microseconds. */
    static juce::int64 nowMicros() noexcept;

    /** A clock's place in the line, from its joining to its leaving (on every way out). */
    class InLine
    {
    public:
        InLine (FrameStamp& s, juce::Thread& c) : stamp (s), clock (c) { stamp.join (clock); }
        ~InLine() { stamp.leave (clock); }

    private:
        FrameStamp& stamp;
        juce::Thread& clock;

        JUCE_DECLARE_NON_COPYABLE (InLine)
    };

    /**
        What one editor's frames and the paints after them take of the message thread: what the
        next frame is expected to take (read by its clock), and the busy moment kept true as they
        happen. A rise counts at once, a fall a little at a time. Message thread, but for the
        expectations.
    */
    class EditorCosts
    {
    public:
        /** Until an editor has measured its own: about a frame and a full paint of an editor. */
        static constexpr juce::int64 initialFrameMicros = 2000, initialPaintMicros = 8000;

        juce::int64 getExpectedFrameMicros() const noexcept { return frame.load(); }
        juce::int64 getExpectedPaintMicros() const noexcept { return paint.load(); }

        /** A frame claimed with these expectations took tookMicros: the frame's part is put
            right at once; the paint's stays claimed until the paint comes. */
        void frameTook (FrameStamp& stamp, juce::int64 expectedFrame, juce::int64 expectedPaint,
                        juce::int64 tookMicros) noexcept;
        /** A paint of the editor began at startMicros and took tookMicros. */
        void paintTook (FrameStamp& stamp, juce::int64 startMicros, juce::int64 tookMicros) noexcept;

        /** The next expectation from the last and a new sample. */
        static juce::int64 follow (juce::int64 expected, juce::int64 sample) noexcept;

    private:
        std::atomic<juce::int64> frame{ initialFrameMicros }, paint{ initialPaintMicros };
        /** The paint the last frame claimed and no paint has put right yet. */
        juce::int64 paintClaimed = 0;
        juce::int64 paintSinceFrame = 0;
    };

    /** The clock whose thread this is joins the end of the line (once). */
    void join (juce::Thread& clock);
    /** Whether the clock is first in line. */
    bool isFirst (const juce::Thread& clock) const;
    /** The clock leaves the line, wherever it stands; the clock first in line then is woken
        (`juce::Thread::notify`). */
    void leave (const juce::Thread& clock);

    /** 0 when a frame expected to take expectedMicros with its paint may be posted now: the busy
        moment then moves on by expectedMicros / share from now (at least minimumSpacingMicros)
        and the frame counts in flight until `frameDone`. Else the moment to ask again. */
    juce::int64 claim (juce::int64 nowMicros, juce::int64 expectedMicros) noexcept;
    /** A claimed frame was handled, or will never be. */
    void frameDone() noexcept;

    /** Work of ours took tookMicros beyond what was claimed for it (less: back). */
    void settle (juce::int64 claimedMicros, juce::int64 tookMicros) noexcept;
    /** Work of ours began at startMicros and took tookMicros, of which claimedMicros were
        claimed: the busy moment, less the claim, moves on by tookMicros / share from the later of
        the two. */
    void charge (juce::int64 startMicros, juce::int64 tookMicros, juce::int64 claimedMicros = 0) noexcept;

    juce::int64 getBusyMicros() const noexcept { return busy.load(); }
    int getFramesInFlight() const noexcept { return inFlight.load(); }

private:
    static juce::int64 overShare (juce::int64 micros) noexcept;

    std::atomic<juce::int64> busy{ 0 };
    std::atomic<int> inFlight{ 0 };
    mutable kestrune::LeafCriticalSection lineLock;
    /** Guarded by lineLock; the clocks' threads, first in line first. */
    std::vector<juce::Thread*> line;
};
} // namespace kestrune
