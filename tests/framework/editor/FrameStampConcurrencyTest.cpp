// Editors on their own clocks whose frames together ask far more of the message thread than it
// has: each shows frames, and the loop, run as a host hands its turn to a plug-in, gets it back.
// Under ThreadSanitizer a race between the clocks, the stamp and the frames fails it.

#include "EditorTestSupport.h"

#include "framework/editor/FrameStamp.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrune::test
{
namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point from)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - from).count();
}

/** Keeps the message thread busy for a while, as a slow frame with its paint would. */
void busyFor (std::chrono::milliseconds time)
{
    const auto until = Clock::now() + time;

    while (Clock::now() < until)
    {
    }
}
} // namespace

class FrameStampConcurrencyTest : public EditorTest
{
};

TEST_F (FrameStampConcurrencyTest, EditorsWhoseFramesOutrunTheMessageThreadEachShowFramesAndTheLoopKeepsItsTurn)
{
    // Eight editors at 25 frames a second, each frame 20 ms: four times the message thread.
    constexpr int editorCount = 8;
    auto& p = makeProcessor();
    p.stateController.setSharedSetting ("refreshRate", "fps", "25");
    std::vector<std::unique_ptr<TestEditor>> editors;
    std::array<int, editorCount> frames{};
    const auto start = Clock::now();

    for (int i = 0; i < editorCount; ++i)
    {
        editors.push_back (std::make_unique<TestEditor> (p));
        auto& frameCount = frames[(size_t) i];
        editors.back()->onFrame = [&frameCount, &editors, start]
        {
            ++frameCount;
            busyFor (std::chrono::milliseconds (20));

            // A safety net: clocks that never let the loop go are stopped, so the test can fail.
            if (millisecondsSince (start) > 20000.0)
                for (auto& e : editors)
                    e->getFrameClock().stop();
        };
    }

    // The loop as a host runs it: it hands its turn to what is pending until nothing is, then has
    // its own (a millisecond of other work).
    double longestHoldMs = 0.0, heldMs = 0.0;
    const auto measuring = Clock::now();

    while (millisecondsSince (measuring) < 3000.0)
    {
        const auto handOff = Clock::now();

        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        const auto held = millisecondsSince (handOff);
        heldMs += held;
        longestHoldMs = std::max (longestHoldMs, held);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const auto wallMs = millisecondsSince (measuring);

    for (auto& e : editors)
        e->getFrameClock().stop();

    // About three frames a second each fit into half the thread; every editor showed some.
    for (int i = 0; i < editorCount; ++i)
        EXPECT_GE (frames[(size_t) i], 3) << i;

    // A frame or two at a time, and the share of the thread kept, with room for a loaded machine.
    EXPECT_LE (longestHoldMs, 250.0);
    EXPECT_LE (heldMs / wallMs, FrameStamp::share + 0.15);

    editors.clear();
}
} // namespace kestrune::test
