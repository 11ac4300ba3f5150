#include "framework/editor/FrameStamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace kestrune
{
namespace
{
constexpr juce::int64 ms = 1000;

juce::int64 overShare (juce::int64 micros)
{
    return (juce::int64) ((double) micros / FrameStamp::share);
}

/** Editors on their clocks in one process, and the message thread that runs their frames as they
    are posted and, at the display's vertical blank, the paints of the editors that a frame changed
    (JUCE's timer message: all of them in one go). The host's loop gets its turn only once nothing
    is pending (as JUCE gives it back). Stepped in 50 us. */
class Simulation
{
public:
    /** What each frame and each paint takes. */
    struct Work
    {
        juce::int64 frameMicros, paintMicros;
    };

    Simulation (int editors, juce::int64 intervalMicros, Work w) : interval (intervalMicros), work (w)
    {
        clocks = std::vector<Clock> ((size_t) editors);
        frames.assign ((size_t) editors, 0);

        for (auto& clock : clocks)
            clock.due = interval;
    }

    void run (juce::int64 lengthMicros)
    {
        for (now = 0; now < lengthMicros; now += step)
        {
            tick();

            if (now >= nextBlank)
            {
                nextBlank += blankMicros;
                const bool anyDirty = std::any_of (clocks.begin(), clocks.end(), [] (auto& c) { return c.dirty; });

                if (anyDirty && std::find (queue.begin(), queue.end(), paintRound) == queue.end())
                    queue.push_back (paintRound);
            }

            runMessageThread();
        }

        length = lengthMicros;
    }

    double busyShare() const { return (double) busyTotal / (double) length; }

    /** Frames each editor showed after the first seconds (settleMicros), when its clock has
        learnt what its frames take. */
    std::vector<int> frames;
    static constexpr juce::int64 settleMicros = 5000 * ms;
    /** The longest the message thread ran our work before the host's loop had its turn. */
    juce::int64 longestHold = 0;

private:
    static constexpr juce::int64 step = 50, blankMicros = 16667;
    static constexpr int paintRound = -1;

    /** Stands for a clock's thread in the line; never started. */
    struct IdleThread final : public juce::Thread
    {
        IdleThread() : juce::Thread ("simulated clock") {}
        void run() override {}
    };

    struct Clock
    {
        enum class State
        {
            interval,
            inLine,
            inFlight
        } state = State::interval;
        juce::int64 due = 0, claimedFrame = 0, claimedPaint = 0;
        bool dirty = false;
        IdleThread thread;
        FrameStamp::EditorCosts costs;
    };

    void tick()
    {
        for (size_t i = 0; i < clocks.size(); ++i)
        {
            auto& c = clocks[i];

            if (c.state == Clock::State::interval && now >= c.due)
            {
                stamp.join (c.thread);
                c.state = Clock::State::inLine;
            }
        }

        // The first in line posts once the stamp lets it; the next one may follow at once.
        for (;;)
        {
            const auto first = std::find_if (clocks.begin(), clocks.end(),
                                             [this] (const Clock& c) { return stamp.isFirst (c.thread); });

            if (first == clocks.end())
                return;

            first->claimedFrame = first->costs.getExpectedFrameMicros();
            first->claimedPaint = first->costs.getExpectedPaintMicros();

            if (stamp.claim (now + 1, first->claimedFrame + first->claimedPaint) != 0)
                return;

            stamp.leave (first->thread);
            queue.push_back ((int) (first - clocks.begin()));
            first->state = Clock::State::inFlight;
            first->due = now + interval;
        }
    }

    void runMessageThread()
    {
        if (now < freeAt)
            return;

        if (current != none)
            finish();

        if (queue.empty())
        {
            holdSince = -1;
            return;
        }

        if (holdSince < 0)
            holdSince = now;

        current = queue.front();
        queue.pop_front();
        start = now;

        if (current == paintRound)
        {
            const auto dirty = std::count_if (clocks.begin(), clocks.end(), [] (auto& c) { return c.dirty; });
            freeAt = now + work.paintMicros * dirty;
        }
        else
        {
            freeAt = now + work.frameMicros;
        }

        busyTotal += freeAt - now;
        longestHold = std::max (longestHold, freeAt - holdSince);
    }

    void finish()
    {
        if (current == paintRound)
        {
            auto paintStart = start;

            for (auto& c : clocks)
            {
                if (!c.dirty)
                    continue;

                c.costs.paintTook (stamp, paintStart + 1, work.paintMicros);
                paintStart += work.paintMicros;
                c.dirty = false;
            }
        }
        else
        {
            auto& c = clocks[(size_t) current];
            c.costs.frameTook (stamp, c.claimedFrame, c.claimedPaint, work.frameMicros);
            stamp.frameDone();
            c.dirty = true;
            c.state = Clock::State::interval;
            c.due = std::max (c.due, now);
            if (now >= settleMicros)
                ++frames[(size_t) current];
        }

        current = none;
    }

    static constexpr int none = -2;

    const juce::int64 interval;
    const Work work;
    FrameStamp stamp;
    std::vector<Clock> clocks;
    std::deque<int> queue;
    juce::int64 now = 0, nextBlank = 0, freeAt = 0, start = 0, holdSince = -1, busyTotal = 0, length = 1;
    int current = none;
};
} // namespace

TEST (FrameStampTest, ClocksTakeTurnsInTheOrderTheyJoinedAndTheNextIsWokenWhenTheFirstLeaves)
{
    struct Clock final : public juce::Thread
    {
        Clock() : juce::Thread ("clock") {}
        void run() override {}
        bool woken() const { return wait (0); }
    } a, b, c;

    FrameStamp stamp;
    stamp.join (a);
    stamp.join (b);
    stamp.join (c);
    stamp.join (a);
    EXPECT_TRUE (stamp.isFirst (a));
    EXPECT_FALSE (stamp.isFirst (b));

    // One leaving from the middle wakes nobody.
    stamp.leave (b);
    EXPECT_FALSE (c.woken());

    stamp.leave (a);
    EXPECT_TRUE (stamp.isFirst (c));
    EXPECT_TRUE (c.woken());

    stamp.leave (c);
    stamp.leave (c);
    EXPECT_FALSE (stamp.isFirst (c));
}

TEST (FrameStampTest, AFrameIsPostedOnlyOnceTheWorkBeforeItLeftTheMessageThreadItsShare)
{
    FrameStamp stamp;

    EXPECT_EQ (stamp.claim (10 * ms, 2 * ms), 0);
    EXPECT_EQ (stamp.getBusyMicros(), 10 * ms + overShare (2 * ms));
    stamp.frameDone();

    // A second frame waits for the first one's share, and again for a paint that came meanwhile.
    EXPECT_EQ (stamp.claim (11 * ms, 2 * ms), 10 * ms + overShare (2 * ms));
    stamp.charge (11 * ms, 3 * ms);
    EXPECT_EQ (stamp.claim (11 * ms, 2 * ms), 10 * ms + overShare (5 * ms));
    EXPECT_EQ (stamp.claim (10 * ms + overShare (5 * ms), 2 * ms), 0);
    stamp.frameDone();

    // Time nobody used is not saved up for a burst later.
    EXPECT_EQ (stamp.claim (500 * ms, 2 * ms), 0);
    stamp.frameDone();
    EXPECT_EQ (stamp.claim (500 * ms, 2 * ms), 500 * ms + overShare (2 * ms));

    // However little a frame takes, frames come a little apart.
    EXPECT_EQ (stamp.claim (900 * ms, 10), 0);
    stamp.frameDone();
    EXPECT_EQ (stamp.claim (900 * ms, 10), 900 * ms + FrameStamp::minimumSpacingMicros);
}

TEST (FrameStampTest, NoMoreThanTheMostFramesInFlightWaitOrRunAtOnce)
{
    FrameStamp stamp;
    juce::int64 now = 10 * ms;

    for (int i = 0; i < FrameStamp::maxFramesInFlight; ++i, now += 10 * ms)
        EXPECT_EQ (stamp.claim (now, 1 * ms), 0) << i;

    // The busy moment has passed, but the frames before are not handled yet.
    EXPECT_EQ (stamp.getFramesInFlight(), FrameStamp::maxFramesInFlight);
    EXPECT_EQ (stamp.claim (now, 1 * ms), now + FrameStamp::inFlightRetryMicros);

    stamp.frameDone();
    EXPECT_EQ (stamp.claim (now, 1 * ms), 0);

    // Done more often than claimed (a message handled and then dropped) counts nothing below 0.
    for (int i = 0; i < 5; ++i)
        stamp.frameDone();
    EXPECT_EQ (stamp.getFramesInFlight(), 0);
}

TEST (FrameStampTest, AnEditorsExpectationsRiseAtOnceAndFallAnEighthAtATime)
{
    using Costs = FrameStamp::EditorCosts;
    EXPECT_EQ (Costs::follow (1000, 5000), 5000);
    EXPECT_EQ (Costs::follow (5000, 1000), 4500);
    EXPECT_EQ (Costs::follow (5000, 5000), 5000);

    FrameStamp stamp;
    Costs costs;
    EXPECT_EQ (costs.getExpectedFrameMicros(), Costs::initialFrameMicros);
    EXPECT_EQ (costs.getExpectedPaintMicros(), Costs::initialPaintMicros);

    // A frame claimed 2 + 8 ms and took 1 ms; its paint, 20 ms, comes later.
    ASSERT_EQ (stamp.claim (100 * ms, 10 * ms), 0);
    costs.frameTook (stamp, 2 * ms, 8 * ms, 1 * ms);
    EXPECT_EQ (stamp.getBusyMicros(), 100 * ms + overShare (9 * ms));
    // The paint takes the place of the 8 ms claimed for it.
    costs.paintTook (stamp, 101 * ms, 20 * ms);
    EXPECT_EQ (stamp.getBusyMicros(), 100 * ms + overShare (1 * ms) + overShare (20 * ms));
    EXPECT_EQ (costs.getExpectedPaintMicros(), 20 * ms);

    // A frame whose paint never came gives the paint's claim back at the next frame.
    ASSERT_EQ (stamp.claim (200 * ms, 10 * ms), 0);
    costs.frameTook (stamp, 2 * ms, 8 * ms, 2 * ms);
    const auto afterFrame = stamp.getBusyMicros();
    costs.frameTook (stamp, 2 * ms, 8 * ms, 2 * ms);
    EXPECT_EQ (stamp.getBusyMicros(), afterFrame - overShare (8 * ms));
}

TEST (FrameStampTest, WhatAFrameTookBeyondOrShortOfWhatItClaimedMovesTheBusyMoment)
{
    struct Case
    {
        juce::int64 expected, took, movedBy;
    };

    const Case cases[] = {
        { 2 * ms, 2 * ms, 0 },
        { 2 * ms, 10 * ms, overShare (8 * ms) },
        { 10 * ms, 2 * ms, -overShare (8 * ms) },
    };

    for (const auto& c : cases)
    {
        FrameStamp stamp;
        ASSERT_EQ (stamp.claim (1, c.expected), 0);
        const auto before = stamp.getBusyMicros();
        stamp.settle (c.expected, c.took);
        EXPECT_EQ (stamp.getBusyMicros() - before, c.movedBy) << c.expected << " " << c.took;
    }
}

TEST (FrameStampTest, APaintPushesTheBusyMomentOnFromWhenItBegan)
{
    FrameStamp stamp;
    ASSERT_EQ (stamp.claim (1, 1 * ms), 0);
    const auto claimed = stamp.getBusyMicros();

    // Begun before the busy moment: it adds to what is claimed already.
    stamp.charge (claimed - 1 * ms, 4 * ms);
    EXPECT_EQ (stamp.getBusyMicros(), claimed + overShare (4 * ms));

    // Begun after a quiet while: from its start.
    stamp.charge (300 * ms, 4 * ms);
    EXPECT_EQ (stamp.getBusyMicros(), 300 * ms + overShare (4 * ms));
}

TEST (FrameStampTest, EditorsTogetherKeepToTheShareAndEachShowsFramesWhileTheHostKeepsItsTurn)
{
    struct Case
    {
        int editors;
        Simulation::Work work;
        double framesPerSecondEach; // at least
    };

    // 25 frames a second each; frames and paints cheap enough for all, and far too dear.
    const Case cases[] = {
        { 1, { 100, 400 }, 24.0 },    { 16, { 100, 400 }, 24.0 },      { 1, { 2 * ms, 10 * ms }, 24.0 },
        { 16, { 200, 3500 }, 3.0 },   { 8, { 2 * ms, 18 * ms }, 2.5 }, { 16, { 20 * ms, 40 * ms }, 0.4 },
        { 32, { 300, 3 * ms }, 2.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.editors << " editors, frames of " << c.work.frameMicros
                                         << " us, paints of " << c.work.paintMicros << " us");
        const juce::int64 seconds = 20;
        Simulation run (c.editors, 40 * ms, c.work);
        run.run (seconds * 1000 * ms);

        EXPECT_LE (run.busyShare(), FrameStamp::share + 0.02);

        for (int frames : run.frames)
            EXPECT_GE (frames, (int) (c.framesPerSecondEach * (seconds - Simulation::settleMicros / (1000 * ms))));

        // Within a frame period or two; where a frame with its paint takes longer, the frames in
        // flight with theirs and one more.
        const auto eachFrame = c.work.frameMicros + c.work.paintMicros;
        EXPECT_LE (run.longestHold, std::max (80 * ms, (FrameStamp::maxFramesInFlight + 1) * eachFrame));
    }
}
} // namespace kestrune
