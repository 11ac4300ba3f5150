/*
 * Runs XErrorRelay through scripted installs, removals and errors on a fake Xlib handler slot,
 * then through a threaded run. Relays and the naive library change the slot through swapHandler,
 * and an error is raised by calling whatever handler the slot holds. reachedHost then shows
 * whether the chain passed it on to the host. Each row of cases is a list of steps that the
 * parameterised test interprets in order, with relay types instantiated for that row alone. The
 * threaded test has an atomic slot and a counter of its own, because the table's slot and log are
 * plain globals.
 */
#include "framework/platform/XErrorRelay.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace kestrune
{
// A namespace of its own: the file shares a translation unit with other tests.
namespace xerrorrelay
{
namespace
{
// Xlib's one handler slot, with fake connections and errors: the host's handler records every
// error that reaches it (a real one may end the process).
struct FakeDisplay
{
    const char* name;
};

struct FakeError
{
    int serial;
};

using Handler = int (*) (FakeDisplay*, FakeError*);

// Display names in order of arrival. It is emptied before each raised error, so a check sees the
// effect of that one error only.
std::vector<std::string> reachedHost;

int hostHandler (FakeDisplay* display, FakeError*)
{
    reachedHost.push_back (display->name);
    return 0;
}

// Starts at the host's handler, never null, so an error can be raised through the slot even before
// anything is attached.
Handler installed = hostHandler;

/** As XSetErrorHandler: null puts the default (here the host's) back. */
Handler swapHandler (Handler handler)
{
    // Taken before the overwrite: the replaced handler is what a relay or library needs in order
    // to hand errors on.
    const auto replaced = installed;
    installed = handler != nullptr ? handler : hostHandler;
    return replaced;
}

/** A library that saves the handler it replaces and puts it back whatever is installed then,
    handing every error on. */
template <int row>
struct NaiveLibrary
{
    // Null until a naiveInstall step fills it. handle() calls it unchecked, so a row must install
    // the library before an error can reach it.
    static inline Handler saved = nullptr;
    static int handle (FakeDisplay* display, FakeError* error) { return saved (display, error); }
};

// Declared but never defined: it only serves as a tag. Different arguments give different
// XErrorRelay types, and so separate static state for each row and for each of its two relays.
template <int row, int copy>
struct Copy;

/** One plug-in's relay: ours (A) or another plug-in's built the same way (B). */
struct RelayCalls
{
    // The swap function is passed in, which lets the table and the threaded test run the same
    // relay code on different slots.
    void (*attach) (FakeDisplay*, Handler (*) (Handler));
    void (*detach) (FakeDisplay*, Handler (*) (Handler));
    Handler handle;
};

/** What one row of the table plays with: two relays and a naive library of its own, so no row
    starts from another's state. */
struct RowCalls
{
    // Index 0 is Who::ours and index 1 is Who::other; handlerOf() and the test body both rely on
    // this order.
    std::array<RelayCalls, 2> relays;
    Handler naiveHandle;
    // Points at the library's static so that the install step can store what swapHandler returned.
    Handler* naiveSaved;
};

// Turns types chosen at compile time into plain function pointers, so the test can pick a row by a
// run-time index.
template <int row>
RowCalls rowCalls()
{
    using A = XErrorRelay<Copy<row, 0>, FakeDisplay, FakeError>;
    using B = XErrorRelay<Copy<row, 1>, FakeDisplay, FakeError>;
    return { { RelayCalls{ &A::attach, &A::detach, &A::handle }, RelayCalls{ &B::attach, &B::detach, &B::handle } },
             &NaiveLibrary<row>::handle,
             &NaiveLibrary<row>::saved };
}

// ours1 and ours2 are separate objects, so a row can close one connection, open another and still
// raise an error on the closed address.
FakeDisplay hostDisplay{ "host" }, ours1{ "ours 1" }, ours2{ "ours 2" }, theirs{ "theirs" };

enum class Who
{
    host,
    ours,
    other,
    naive
};

enum class Kind
{
    attach,           // who's relay takes display (an editor opens)
    detach,           // who's relay lets display go (its connection closes)
    naiveInstall,     // the naive library installs its handler
    naiveRestore,     // ... and puts back the one it saved
    expectInstalled,  // who's handler is Xlib's now
    expectHostSees,   // an error of display reaches the host's handler
    expectNobodySees, // an error of display is kept by a relay
};

// The defaults suit steps that need no relay or display. The attach, detach and error steps use
// the display, so build those with the helpers below, which take it by reference and cannot leave
// it null.
struct Step
{
    Kind kind;
    Who who = Who::host;
    FakeDisplay* display = nullptr;
};

Step attach (Who who, FakeDisplay& display)
{
    return { Kind::attach, who, &display };
}
Step detach (Who who, FakeDisplay& display)
{
    return { Kind::detach, who, &display };
}
Step installedIs (Who who)
{
    return { Kind::expectInstalled, who };
}
Step hostSees (FakeDisplay& display)
{
    return { Kind::expectHostSees, Who::host, &display };
}
// Means only that the host's handler saw nothing: the relay may have recognised its own display,
// or ended a loop.
Step kept (FakeDisplay& display)
{
    return { Kind::expectNobodySees, Who::host, &display };
}
const Step naiveInstall{ Kind::naiveInstall }, naiveRestore{ Kind::naiveRestore };

struct Case
{
    const char* name;
    std::vector<Step> steps;
};

// A row's position selects its entry in rowCallsTable. The last row builds its loop like this: the
// first naiveInstall saves the host's handler, ours attaches over the naive one and hands on to
// it, and the second naiveInstall saves ours. An error of hostDisplay then goes from naive to
// ours, to naive and back to ours, which has to stop it. No route to the host's handler is left,
// so the row expects kept (hostDisplay).
const Case cases[] = {
    { "alone: ours kept, the host's handed on, undone at the close, a closed connection's address no longer ours",
      { attach (Who::ours, ours1), installedIs (Who::ours), kept (ours1), hostSees (hostDisplay),
        detach (Who::ours, ours1), installedIs (Who::host), hostSees (ours1), hostSees (hostDisplay) } },
    { "many editors on one connection install it once",
      { attach (Who::ours, ours1), attach (Who::ours, ours1), attach (Who::ours, ours1), kept (ours1),
        hostSees (hostDisplay), detach (Who::ours, ours1), installedIs (Who::host) } },
    { "reopened after its connection closed: installed again over the host's",
      { attach (Who::ours, ours1), detach (Who::ours, ours1), attach (Who::ours, ours2), installedIs (Who::ours),
        kept (ours2), hostSees (ours1), hostSees (hostDisplay), detach (Who::ours, ours2), installedIs (Who::host) } },
    { "another plug-in installed before ours: both kept, the other put back at our close",
      { attach (Who::other, theirs), attach (Who::ours, ours1), kept (ours1), kept (theirs), hostSees (hostDisplay),
        detach (Who::ours, ours1), installedIs (Who::other), kept (theirs), hostSees (ours1),
        detach (Who::other, theirs), installedIs (Who::host) } },
    { "another plug-in installed after ours and closing first puts ours back, which then undoes itself",
      { attach (Who::ours, ours1), attach (Who::other, theirs), detach (Who::other, theirs), installedIs (Who::ours),
        kept (ours1), hostSees (theirs), detach (Who::ours, ours1), installedIs (Who::host) } },
    { "ours closing while another chained after it stays in the chain, handing on, and is not installed twice",
      { attach (Who::ours, ours1), attach (Who::other, theirs), detach (Who::ours, ours1), installedIs (Who::other),
        hostSees (ours1), hostSees (hostDisplay), kept (theirs), attach (Who::ours, ours2), installedIs (Who::other),
        kept (ours2), hostSees (hostDisplay), detach (Who::other, theirs), installedIs (Who::ours), kept (ours2),
        detach (Who::ours, ours2), installedIs (Who::host), hostSees (ours2) } },
    { "a library that puts ours back after ours was undone: ours hands on to the host's, no loop",
      { attach (Who::ours, ours1), naiveInstall, detach (Who::ours, ours1), installedIs (Who::naive), naiveRestore,
        installedIs (Who::ours), hostSees (hostDisplay), attach (Who::ours, ours2), kept (ours2),
        hostSees (hostDisplay), detach (Who::ours, ours2), installedIs (Who::host) } },
    { "ours put back by a stale restore after it was undone, then attached again: no loop",
      { attach (Who::ours, ours1), naiveInstall, naiveRestore, detach (Who::ours, ours1), installedIs (Who::host),
        naiveRestore, installedIs (Who::ours), attach (Who::ours, ours2), installedIs (Who::ours),
        hostSees (hostDisplay), kept (ours2), detach (Who::ours, ours2), installedIs (Who::host) } },
    { "a chain another library made into a loop through ours ends, ours still kept",
      { naiveInstall, attach (Who::ours, ours1), naiveInstall, installedIs (Who::naive), kept (ours1),
        kept (hostDisplay) } },
};

// Expands the indices 0, 1, 2 and so on into rowCalls<0>(), rowCalls<1>() and so on, keeping the
// order of cases.
template <size_t... rows>
std::array<RowCalls, sizeof...(rows)> makeRowCalls (std::index_sequence<rows...>)
{
    return { rowCalls<(int) rows>()... };
}

// Sized from cases, so a new row gets its own relays without a change here.
const auto rowCallsTable = makeRowCalls (std::make_index_sequence<std::size (cases)>());

class XErrorRelayTable : public testing::TestWithParam<size_t>
{
protected:
    void SetUp() override
    {
        // Only the slot and the log are put back. The relays' static state stays as it is, which
        // is why rows must not share relay types.
        installed = hostHandler;
        reachedHost.clear();
    }

    Handler handlerOf (Who who, const RowCalls& calls) const
    {
        switch (who)
        {
            case Who::host:
                return hostHandler;
            case Who::ours:
                return calls.relays[0].handle;
            case Who::other:
                return calls.relays[1].handle;
            case Who::naive:
                return calls.naiveHandle;
        }
        // Reached only by a value outside the enum.
        return nullptr;
    }
};

TEST_P (XErrorRelayTable, KeepsItsOwnErrorsHandsOnTheRestAndUndoesOnlyItself)
{
    const auto& c = cases[GetParam()];
    const auto& calls = rowCallsTable[GetParam()];
    SCOPED_TRACE (c.name);

    int serial = 0;
    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const auto& step = c.steps[i];
        SCOPED_TRACE ("step " + std::to_string (i));
        // Steps that use no relay also land on index 0, where the reference is simply left unused.
        const auto& relay = calls.relays[step.who == Who::other ? 1 : 0];

        switch (step.kind)
        {
            case Kind::attach:
                relay.attach (step.display, swapHandler);
                break;
            case Kind::detach:
                relay.detach (step.display, swapHandler);
                break;
            case Kind::naiveInstall:
                *calls.naiveSaved = swapHandler (calls.naiveHandle);
                break;
            case Kind::naiveRestore:
                // The saved handler is not cleared, so a row can restore twice. In the stale
                // restore row the second naiveRestore puts ours back after its detach had returned
                // the slot to the host.
                swapHandler (*calls.naiveSaved);
                break;
            case Kind::expectInstalled:
                EXPECT_EQ (installed, handlerOf (step.who, calls));
                break;
            case Kind::expectHostSees:
            case Kind::expectNobodySees:
            {
                reachedHost.clear();
                FakeError error{ ++serial };
                // Enters at the slot, as Xlib would, so the error walks the whole chain as it
                // stands at this step.
                installed (step.display, &error);
                // Comparing the whole list also catches an error handed on twice: two entries do
                // not equal one.
                const std::vector<std::string> expected = step.kind == Kind::expectHostSees
                                                              ? std::vector<std::string>{ step.display->name }
                                                              : std::vector<std::string>{};
                EXPECT_EQ (reachedHost, expected) << step.display->name;
                break;
            }
        }
    }
}

// Xlib's slot as threads see it: any thread may make a request and meet an error while the
// message thread opens and closes editors.
std::atomic<Handler> sharedSlot{ nullptr };
// A counter rather than a list of names, since two threads calling push_back on one vector would
// be a data race.
std::atomic<int> hostErrorsReached{ 0 };

int countingHostHandler (FakeDisplay*, FakeError*)
{
    ++hostErrorsReached;
    return 0;
}

Handler swapSharedSlot (Handler handler)
{
    // One atomic exchange, so two overlapping swaps cannot both be told they replaced the same
    // handler.
    return sharedSlot.exchange (handler != nullptr ? handler : countingHostHandler);
}

// Two threads raise host errors while a third attaches and detaches the relay. The total must be
// exactly 200000: a lost error leaves it short, while a duplicate or a leaked error of ours1
// pushes it over.
TEST (XErrorRelayConcurrencyTest, EveryHostErrorReachesTheHostOnceWhileEditorsOpenAndCloseOnAnotherThread)
{
    using Relay = XErrorRelay<struct ConcurrentCopy, FakeDisplay, FakeError>;
    // Must come before the threads start, as they call the slot's content without a null check.
    sharedSlot = countingHostHandler;
    hostErrorsReached = 0;

    constexpr int errorsPerThread = 100000;
    std::atomic<bool> stop{ false };
    test::TestThreads threads;
    for (int t = 0; t < 2; ++t)
        threads.start (
            []
            {
                for (int i = 0; i < errorsPerThread; ++i)
                {
                    FakeError error{ i };
                    // The slot may change between the load and the call, so a relay's handler can
                    // still run after it was undone and must hand on even then.
                    sharedSlot.load() (&hostDisplay, &error);
                }
            });
    threads.start (
        [&stop]
        {
            while (!stop)
            {
                Relay::attach (&ours1, swapSharedSlot);
                FakeError error{ 0 };
                sharedSlot.load() (&ours1, &error);
                // Detaching ends each round, so once stop is seen the slot should hold the host's
                // handler again, as checked below.
                Relay::detach (&ours1, swapSharedSlot);
            }
        });

    // If an error is lost the count never gets there; the deadline turns that into a failed check
    // instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (hostErrorsReached.load() < 2 * errorsPerThread && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    // The third thread uses stop by reference and still swaps the slot, so it has to finish before
    // the checks and before this scope ends.
    threads.joinOrAbort (std::chrono::seconds (60));

    // None lost while the relay was half installed or undone, none handed on twice; ours kept.
    EXPECT_EQ (hostErrorsReached.load(), 2 * errorsPerThread);
    EXPECT_EQ (sharedSlot.load(), &countingHostHandler);
    EXPECT_FALSE (Relay::isInstalled());
}

// The end of the range is exclusive, so each parameter is a valid index into both cases and
// rowCallsTable.
INSTANTIATE_TEST_SUITE_P (Cases, XErrorRelayTable, testing::Range<size_t> (0, std::size (cases)));
} // namespace
} // namespace xerrorrelay
} // namespace kestrune
