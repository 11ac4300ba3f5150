/*
 * Calls a Vst3DeferringHandler, wrapped round a recording host handler, inside and outside a
 * marked host call and compares what reached the host and in what order. Calls made outside pass
 * straight on; those made inside wait for a turn, which a played message thread holds until the
 * test runs or drops it. Reference counts are compared too, since a waiting turn keeps the wrapper
 * alive and the wrapper holds the host's handler. Each test builds the host before the wrapper, so
 * that the wrapper is released first.
 */
#include "product/plugin/vst3/Vst3DeferringHandler.h"
#include "product/plugin/vst3/Vst3HostCall.h"

#include "framework/processor/MessageThreadHandOff.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrune
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
/** The host's handler: every call it gets, in order, as text; with or without the second
    handler and the unit handler, and one interface of its own beyond them. */
class RecordingHost final : public IComponentHandler,
                            public IComponentHandler2,
                            public IUnitHandler,
                            public IComponentHandlerBusActivation
{
public:
    explicit RecordingHost (bool full) : offersAll (full) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        using FUnknownPrivate::iidEqual;

        // FUnknown is a base of all four interfaces, so the cast must name one; the
        // IComponentHandler one stands for the whole object.
        if (iidEqual (iid, FUnknown_iid) || iidEqual (iid, IComponentHandler_iid))
            *obj = static_cast<IComponentHandler*> (this);
        else if (offersAll && iidEqual (iid, IComponentHandler2_iid))
            *obj = static_cast<IComponentHandler2*> (this);
        else if (offersAll && iidEqual (iid, IUnitHandler_iid))
            *obj = static_cast<IUnitHandler*> (this);
        else if (iidEqual (iid, IComponentHandlerBusActivation_iid))
            *obj = static_cast<IComponentHandlerBusActivation*> (this);
        else
            return (*obj = nullptr, kNoInterface);

        addRef();
        return kResultOk;
    }

    // The host lives on the test's stack, so the count is there to be compared and nothing is
    // deleted at zero.
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    tresult PLUGIN_API beginEdit (ParamID id) override { return note ("beginEdit " + std::to_string (id)); }
    tresult PLUGIN_API performEdit (ParamID id, ParamValue v) override
    {
        return note ("performEdit " + std::to_string (id) + " " + std::to_string (v));
    }
    tresult PLUGIN_API endEdit (ParamID id) override { return note ("endEdit " + std::to_string (id)); }
    tresult PLUGIN_API restartComponent (int32 flags) override { return note ("restart " + std::to_string (flags)); }
    tresult PLUGIN_API setDirty (TBool state) override { return note ("setDirty " + std::to_string (state)); }
    tresult PLUGIN_API requestOpenEditor (FIDString name) override { return note (std::string ("openEditor ") + name); }
    tresult PLUGIN_API startGroupEdit() override { return note ("startGroupEdit"); }
    tresult PLUGIN_API finishGroupEdit() override { return note ("finishGroupEdit"); }
    tresult PLUGIN_API notifyUnitSelection (UnitID unit) override { return note ("unit " + std::to_string (unit)); }
    tresult PLUGIN_API notifyProgramListChange (ProgramListID list, int32 index) override
    {
        return note ("programList " + std::to_string (list) + " " + std::to_string (index));
    }
    tresult PLUGIN_API requestBusActivation (MediaType, BusDirection, int32, TBool) override
    {
        return note ("busActivation");
    }

    // Hands over the calls and empties the list in one locked step, so each check sees just what
    // came since the one before.
    std::vector<std::string> takeCalls()
    {
        const std::lock_guard<std::mutex> lock (callsLock);
        return std::exchange (calls, {});
    }

    int references = 1;

private:
    tresult note (std::string call)
    {
        // A call the host gets while it is inside one of its own calls into the plug-in.
        if (Vst3HostCall::isMarked())
            call += " (from inside)";

        const std::lock_guard<std::mutex> lock (callsLock);
        calls.push_back (std::move (call));
        return kResultOk;
    }

    const bool offersAll;
    std::mutex callsLock;
    std::vector<std::string> calls;
};

/** The message thread as a test plays it: the thread that installs it is the message thread,
    and what is posted waits until the test runs or drops it. */
class PlayedMessageThread
{
public:
    PlayedMessageThread()
    {
        messageThread() = std::this_thread::get_id();
        MessageThreadHandOff::install ({ &post, &isMessageThread });
    }

    ~PlayedMessageThread()
    {
        // What still waits is called with false while the hand-off stands, so it can let its
        // references go; left in the static list, it would reach the next test.
        dropPosted();
        MessageThreadHandOff::install ({});
    }

    static void runPosted()
    {
        // The list is taken out first, so a call that posts again while running lands in a new
        // list and waits for the next run instead of changing the one being walked. true tells the
        // call that its turn has come, false in dropPosted that it never will.
        for (auto& [call, context] : std::exchange (posted(), {}))
            call (context, true);
    }

    static void dropPosted()
    {
        for (auto& [call, context] : std::exchange (posted(), {}))
            call (context, false);
    }

    static size_t postedCount() { return posted().size(); }

private:
    static bool post (MessageThreadHandOff::Call call, void* context)
    {
        posted().emplace_back (call, context);
        return true;
    }

    static bool isMessageThread() { return std::this_thread::get_id() == messageThread(); }

    static std::thread::id& messageThread()
    {
        static std::thread::id id;
        return id;
    }

    // Only the test's own thread posts, but for the test on another thread, which joins first.
    static std::vector<std::pair<MessageThreadHandOff::Call, void*>>& posted()
    {
        static std::vector<std::pair<MessageThreadHandOff::Call, void*>> calls;
        return calls;
    }
};

using Strings = std::vector<std::string>;

// Owns the reference that wrap gives and releases it at the end of the scope; a posted turn with a
// reference of its own can keep the wrapper alive beyond that. A null handler is left alone, and
// the tests check for it before use.
struct Wrapped
{
    explicit Wrapped (RecordingHost& host) : handler (Vst3DeferringHandler::wrap (&host)) {}
    ~Wrapped()
    {
        if (handler != nullptr)
            handler->release();
    }

    Vst3DeferringHandler* const handler;
};

/** Every call a handler takes, in one order. */
void makeEveryCall (Vst3DeferringHandler& handler)
{
    handler.beginEdit (7);
    handler.performEdit (7, 0.5);
    handler.endEdit (7);
    handler.restartComponent (kLatencyChanged);
    handler.setDirty (true);
    handler.startGroupEdit();
    handler.finishGroupEdit();
    handler.requestOpenEditor ("editor");
    handler.notifyUnitSelection (3);
    handler.notifyProgramListChange (9, 2);
}

// What makeEveryCall leaves at a full host, in its order: std::to_string gives a double six
// decimals, and kLatencyChanged is 8.
const Strings everyCall = { "beginEdit 7", "performEdit 7 0.500000", "endEdit 7",       "restart 8",
                            "setDirty 1",  "startGroupEdit",         "finishGroupEdit", "openEditor editor",
                            "unit 3",      "programList 9 2" };
} // namespace

TEST (Vst3DeferringHandlerTest, OutsideAHostsCallEveryCallReachesTheHostAtOnce)
{
    const PlayedMessageThread messageThread;
    RecordingHost host (true);
    const Wrapped wrapped (host);
    ASSERT_NE (wrapped.handler, nullptr);

    makeEveryCall (*wrapped.handler);
    EXPECT_EQ (host.takeCalls(), everyCall);
    EXPECT_EQ (PlayedMessageThread::postedCount(), 0u);
}

TEST (Vst3DeferringHandlerTest, OnTheMessageThreadCallsInsideAHostsCallReachItOnTheNextTurnInTheirOrder)
{
    const PlayedMessageThread messageThread;
    RecordingHost host (true);
    const Wrapped wrapped (host);
    ASSERT_NE (wrapped.handler, nullptr);

    {
        const Vst3HostCall inHostCall;
        makeEveryCall (*wrapped.handler);
        EXPECT_EQ (host.takeCalls(), Strings()) << "nothing while the host's call lasts";

        // A turn run from inside the host's call is no later turn: it waits for the next.
        PlayedMessageThread::runPosted();
        EXPECT_EQ (host.takeCalls(), Strings());
    }

    EXPECT_EQ (host.takeCalls(), Strings());
    // runPosted emptied the list inside the host's call, so the turn waiting now was posted again,
    // and this one turn carries all ten calls.
    EXPECT_EQ (PlayedMessageThread::postedCount(), 1u);
    PlayedMessageThread::runPosted();
    EXPECT_EQ (host.takeCalls(), everyCall);

    // A call made outside after some put off comes after them.
    {
        const Vst3HostCall inHostCall;
        wrapped.handler->performEdit (1, 0.25);
    }

    // The call from outside first sends on what was put off, so the host sees 1 before 2. The turn
    // posted for 1 is still waiting and finds nothing left when it runs.
    wrapped.handler->performEdit (2, 0.75);
    EXPECT_EQ (host.takeCalls(), Strings ({ "performEdit 1 0.250000", "performEdit 2 0.750000" }));
    PlayedMessageThread::runPosted();
    EXPECT_EQ (host.takeCalls(), Strings());
}

TEST (Vst3DeferringHandlerTest, OnAnotherThreadCallsInsideAHostsCallAreGatheredForTheMessageThread)
{
    const PlayedMessageThread messageThread;
    RecordingHost host (true);
    const Wrapped wrapped (host);
    ASSERT_NE (wrapped.handler, nullptr);

    std::thread hostThread (
        [&]
        {
            const Vst3HostCall inHostCall;
            auto& handler = *wrapped.handler;
            handler.restartComponent (kParamValuesChanged);
            handler.restartComponent (kLatencyChanged);
            handler.setDirty (true);
            handler.notifyProgramListChange (9, 2);
            handler.notifyProgramListChange (9, kAllProgramInvalid);
            handler.notifyUnitSelection (3);
        });
    // Joined before the posted list is read: the list has no lock, so the other thread's posts
    // must be over by then.
    hostThread.join();

    EXPECT_EQ (host.takeCalls(), Strings());
    PlayedMessageThread::runPosted();
    // Gathered calls lose their order and their repeats. setDirty arrives before the restart
    // though it was made after it, the two restarts become one with both flags, 4 | 8 = 12, and of
    // the two changes to list 9 only kAllProgramInvalid is told, not index 2.
    EXPECT_EQ (host.takeCalls(),
               Strings ({ "setDirty 1", "restart " + std::to_string (kParamValuesChanged | kLatencyChanged),
                          "programList 9 " + std::to_string (kAllProgramInvalid), "unit 3" }));
}

TEST (Vst3DeferringHandlerTest, ARestartOfValuesToldLaterIsDroppedAndTheRestStays)
{
    const PlayedMessageThread messageThread;
    RecordingHost host (true);
    const Wrapped wrapped (host);
    ASSERT_NE (wrapped.handler, nullptr);

    {
        // While this object lives, the values flag is taken out of a restart: the first call has
        // nothing left and is not sent, the second goes on as kLatencyChanged alone. After the
        // scope the same flag passes again.
        const Vst3DeferringHandler::ValuesToldLater later;
        wrapped.handler->restartComponent (kParamValuesChanged);
        wrapped.handler->restartComponent (kParamValuesChanged | kLatencyChanged);
    }

    wrapped.handler->restartComponent (kParamValuesChanged);
    EXPECT_EQ (host.takeCalls(), Strings ({ "restart " + std::to_string (kLatencyChanged),
                                            "restart " + std::to_string (kParamValuesChanged) }));
}

TEST (Vst3DeferringHandlerTest, ATurnDroppedUnrunLetsItsReferencesGo)
{
    RecordingHost host (true);
    {
        const PlayedMessageThread messageThread;
        const Wrapped wrapped (host);
        ASSERT_NE (wrapped.handler, nullptr);
        // The count right after wrapping, checked below to be above 1: without that, a wrapper
        // that took no reference at all would pass the last check as well.
        const int heldByTheWrapper = host.references;

        {
            const Vst3HostCall inHostCall;
            wrapped.handler->performEdit (1, 0.25);
        }

        // The posted turn holds one reference to the wrapper until it is dropped.
        EXPECT_EQ (wrapped.handler->addRef(), 3u);
        wrapped.handler->release();
        PlayedMessageThread::dropPosted();
        EXPECT_EQ (wrapped.handler->addRef(), 2u);
        wrapped.handler->release();
        EXPECT_EQ (host.takeCalls(), Strings());
        EXPECT_GT (heldByTheWrapper, 1);
    }

    // The wrapper gone, every reference it took to the host's handler is back.
    EXPECT_EQ (host.references, 1);
}

TEST (Vst3DeferringHandlerTest, OffersWhatTheHostsHandlerOffers)
{
    for (const bool full : { true, false })
    {
        SCOPED_TRACE (full ? "a full handler" : "a handler with IComponentHandler alone");
        RecordingHost host (full);
        {
            const Wrapped wrapped (host);
            ASSERT_NE (wrapped.handler, nullptr);

            for (const auto* iid : { &IComponentHandler2_iid, &IUnitHandler_iid })
            {
                void* found = nullptr;
                // The wrapper must not offer an interface the host lacks, since calls through it
                // would have nowhere to go.
                EXPECT_EQ (wrapped.handler->queryInterface (*iid, &found), full ? kResultOk : kNoInterface);
                EXPECT_EQ (found == nullptr, !full);

                // An interface handed out carries a reference; kept, it would hold the wrapper
                // alive and leave the host's count above 1 at the end.
                if (found != nullptr)
                    static_cast<FUnknown*> (found)->release();
            }

            // Other interfaces are the host's own.
            void* busActivation = nullptr;
            ASSERT_EQ (wrapped.handler->queryInterface (IComponentHandlerBusActivation_iid, &busActivation), kResultOk);
            // This is the host's own pointer, so calls through it go past the wrapper and are not
            // put off, and the release below counts on the host.
            EXPECT_EQ (busActivation, static_cast<IComponentHandlerBusActivation*> (&host));
            static_cast<FUnknown*> (busActivation)->release();
        }

        EXPECT_EQ (host.references, 1);
    }
}
} // namespace kestrune
