#include "framework/processor/Vst3ControllerGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kestrune
{
using namespace Steinberg;

namespace
{
/** The host's context: counts its references. */
struct CountedContext final : public FUnknown
{
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { return (*obj = nullptr, kNoInterface); }
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    std::atomic<int> references{ 1 };
};

/** JUCE's controller as the gate sees it: its calls in order, and whether one came while a
    user of the gate was inside (the fault the gate keeps out). */
struct RecordingController final : public IPluginBase
{
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { return (*obj = nullptr, kNoInterface); }
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    tresult PLUGIN_API initialize (FUnknown* context) override
    {
        note ("initialize");
        initializedWith = context;
        return kResultTrue;
    }

    tresult PLUGIN_API terminate() override
    {
        note ("terminate");

        if (duringTerminate)
            duringTerminate();

        return kResultTrue;
    }

    void note (const std::string& call)
    {
        if (userInside.load())
            ++callsWhileInside;

        if (std::this_thread::get_id() != maker)
            ++madeElsewhere;

        calls.push_back (call);
    }

    std::vector<std::string> calls;
    FUnknown* initializedWith = nullptr;
    std::function<void()> duringTerminate;
    std::atomic<bool> userInside{ false };
    std::atomic<int> callsWhileInside{ 0 }, references{ 1 }, madeElsewhere{ 0 };
    const std::thread::id maker = std::this_thread::get_id();
};

/** Whether a user on another thread gets in (and leaves again). */
bool entersFromAnotherThread (Vst3ControllerGate& gate)
{
    bool entered = false;
    std::thread other (
        [&]
        {
            entered = gate.enter();

            if (entered)
                gate.leave();
        });
    other.join();
    return entered;
}
} // namespace

TEST (Vst3ControllerGateTest, OutsideAUserTheHostsCallsAreMadeAtOnceAndOnlyTheUserInsideEntersAgain)
{
    Vst3ControllerGate gate;
    RecordingController controller;
    CountedContext context;

    EXPECT_EQ (gate.initialize (controller, &context), kResultTrue);
    EXPECT_EQ (controller.initializedWith, &context);

    // Inside the host's terminate no refresh gets in.
    bool enteredDuringTerminate = true;
    controller.duringTerminate = [&] { enteredDuringTerminate = gate.enter(); };
    EXPECT_EQ (gate.terminate (controller), kResultTrue);
    EXPECT_FALSE (enteredDuringTerminate);
    EXPECT_EQ (controller.calls, (std::vector<std::string>{ "initialize", "terminate" }));

    // Afterwards one does, and enters again from inside (a notice its own call sets off), but
    // no other thread's gets in meanwhile.
    ASSERT_TRUE (gate.enter());
    EXPECT_TRUE (gate.enter());
    EXPECT_FALSE (entersFromAnotherThread (gate));
    gate.leave();

    // Handed over from inside, made at the outermost leave, where what it sets off stays out.
    EXPECT_EQ (gate.terminate (controller), kResultOk);
    EXPECT_EQ (controller.calls.size(), 2u);
    enteredDuringTerminate = true;
    gate.leave();
    EXPECT_EQ (controller.calls, (std::vector<std::string>{ "initialize", "terminate", "terminate" }));
    EXPECT_FALSE (enteredDuringTerminate);
    EXPECT_EQ (context.references.load(), 1);
    EXPECT_EQ (controller.references.load(), 1);
}

TEST (Vst3ControllerGateTest, WhatTheHostDoesDuringARefreshIsMadeAsItLeavesInTheHostsOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> hostCalls;
        std::vector<std::string> madeAtLeave;
    };

    const Case cases[] = {
        { "terminate", { "terminate" }, { "terminate" } },
        { "terminate, initialize", { "terminate", "initialize" }, { "terminate", "initialize" } },
        { "terminate, initialize, terminate", { "terminate", "initialize", "terminate" }, { "terminate" } },
        { "terminate twice", { "terminate", "terminate" }, { "terminate" } },
        { "initialize", { "initialize" }, { "initialize" } },
        { "initialize, terminate", { "initialize", "terminate" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Vst3ControllerGate gate;
        RecordingController controller;
        CountedContext context;

        ASSERT_TRUE (gate.enter());

        // Answered at once, made by no one yet.
        for (const auto& call : c.hostCalls)
            EXPECT_EQ (call == "terminate" ? gate.terminate (controller) : gate.initialize (controller, &context),
                       kResultOk);

        EXPECT_TRUE (controller.calls.empty());
        EXPECT_FALSE (entersFromAnotherThread (gate));
        EXPECT_EQ (controller.references.load(), c.madeAtLeave.empty() ? 1 : 2);

        gate.leave();
        EXPECT_EQ (controller.calls, c.madeAtLeave);

        if (controller.initializedWith != nullptr)
        {
            EXPECT_EQ (controller.initializedWith, &context);
        }

        // The controller and the context were held only while a call was due.
        EXPECT_EQ (context.references.load(), 1);
        EXPECT_EQ (controller.references.load(), 1);

        ASSERT_TRUE (gate.enter());
        gate.leave();
        EXPECT_EQ (controller.calls, c.madeAtLeave);
    }
}

TEST (Vst3ControllerGateTest, AnInitializeDueIsHeldWithItsContextUntilMade)
{
    Vst3ControllerGate gate;
    RecordingController controller;
    CountedContext context;

    ASSERT_TRUE (gate.enter());
    EXPECT_EQ (gate.terminate (controller), kResultOk);
    EXPECT_EQ (gate.initialize (controller, &context), kResultOk);
    EXPECT_EQ (context.references.load(), 2);

    // A second initialize without a terminate between is refused, not queued.
    EXPECT_EQ (gate.initialize (controller, &context), kResultFalse);
    EXPECT_EQ (context.references.load(), 2);

    gate.leave();
    EXPECT_EQ (controller.calls, (std::vector<std::string>{ "terminate", "initialize" }));
    EXPECT_EQ (context.references.load(), 1);
}

TEST (Vst3ControllerGateTest, AGateGoneWithSomethingDueLetsGoOfWhatItKept)
{
    CountedContext context;
    RecordingController controller;
    {
        Vst3ControllerGate gate;
        ASSERT_TRUE (gate.enter());
        gate.terminate (controller);
        gate.initialize (controller, &context);
        EXPECT_EQ (context.references.load(), 2);
        EXPECT_EQ (controller.references.load(), 2);
    }
    EXPECT_EQ (context.references.load(), 1);
    EXPECT_EQ (controller.references.load(), 1);
}

TEST (Vst3ControllerGateTest, TheGateOfferedIsFoundOnlyOnItsThreadAndOnlyMeanwhile)
{
    const auto outer = std::make_shared<Vst3ControllerGate>();
    const auto inner = std::make_shared<Vst3ControllerGate>();
    EXPECT_EQ (Vst3ControllerGate::Offer::find(), nullptr);
    {
        const Vst3ControllerGate::Offer offerOuter (outer);
        EXPECT_EQ (Vst3ControllerGate::Offer::find(), outer);
        {
            const Vst3ControllerGate::Offer offerInner (inner);
            EXPECT_EQ (Vst3ControllerGate::Offer::find(), inner);
            std::thread elsewhere ([] { EXPECT_EQ (Vst3ControllerGate::Offer::find(), nullptr); });
            elsewhere.join();
        }
        EXPECT_EQ (Vst3ControllerGate::Offer::find(), outer);
    }
    EXPECT_EQ (Vst3ControllerGate::Offer::find(), nullptr);
}

TEST (Vst3ControllerGateConcurrencyTest, AHostTerminatingOnItsThreadNeverMeetsARefreshOnAnother)
{
    // A refresh after a refresh on one thread, the host's initialize and terminate on another:
    // none reaches the controller while a refresh is inside, their order holds, and neither
    // thread waits for the other.
    constexpr int rounds = 2000;
    constexpr int handedOver = 100;
    Vst3ControllerGate gate;
    RecordingController controller;
    std::atomic<bool> done{ false };

    std::thread refresher (
        [&]
        {
            while (!done.load())
            {
                if (!gate.enter())
                    continue;

                controller.userInside.store (true);
                std::this_thread::yield();
                controller.userInside.store (false);
                gate.leave();
            }
        });

    // At least so many rounds, and until the refresh has made some of the host's calls (ten
    // seconds at most: a safety net, not a measure).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    for (int i = 0;
         i < rounds || (controller.madeElsewhere.load() < handedOver && std::chrono::steady_clock::now() < end); ++i)
    {
        gate.initialize (controller, nullptr);
        gate.terminate (controller);
    }

    done.store (true);
    refresher.join();

    // Pairs handed over together cancel out; the rest alternate as the host made them.
    EXPECT_EQ (controller.callsWhileInside.load(), 0);
    EXPECT_GE (controller.madeElsewhere.load(), handedOver);
    ASSERT_FALSE (controller.calls.empty());
    ASSERT_EQ (controller.calls.size() % 2, 0u);

    for (size_t i = 0; i < controller.calls.size(); ++i)
        ASSERT_EQ (controller.calls[i], i % 2 == 0 ? "initialize" : "terminate") << i;
}
} // namespace kestrune
