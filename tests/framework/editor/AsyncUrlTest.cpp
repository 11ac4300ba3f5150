/*
 * Runs a threaded URL fetcher against an HTTP server on the loopback address and logs what its
 * listeners are told. Each fetch sets the mode, stop flag and address before starting the thread,
 * and fetchAndWait dispatches messages until that thread has ended. Listeners append to one shared
 * log, so their order can be read from a single vector. The stopping tests use a reply that
 * stalls, then check that the thread ends and that no listener was called.
 */
#include "framework/editor/AsyncUrl.h"

#include "LoopbackHttpServer.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>

namespace kestrune
{
namespace
{
using test::ClosedPort;
using test::LoopbackHttpServer;
using test::pumpMessagesUntil;

// One listener call. The text is the reply body, the status of a failure, or for an image its size
// such as 7x5, or "invalid".
struct Call
{
    juce::String kind, text, listener, threadName;
    bool holdsMessageManagerLock = false;
};

/** Records every call with the thread it came on and whether that thread held the lock. */
class RecordingListener : public AsyncUrl::Listener
{
public:
    // The log is held by reference, so several listeners can share it and it must outlive them.
    RecordingListener (std::vector<Call>& log, juce::String nameToUse) : calls (log), name (std::move (nameToUse)) {}

    void urlTextReceived (AsyncUrl& fetcher, const juce::String& text) override { record (fetcher, "text", text); }
    void urlImageReceived (AsyncUrl& fetcher, const juce::Image& image) override
    {
        record (fetcher, "image",
                image.isValid() ? juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()) : "invalid");
    }
    void urlFailed (AsyncUrl& fetcher, const juce::String& status) override { record (fetcher, "failed", status); }

    // Optional hook that lets a test change the listener list while the fetcher is still working
    // through it.
    std::function<void (AsyncUrl&)> duringCall;

private:
    // Runs on the url thread and appends without a lock of its own; the tests read the log only
    // after that thread has ended.
    void record (AsyncUrl& fetcher, const juce::String& kind, const juce::String& text)
    {
        // JUCE returns null for a thread it did not start, and the log then shows "?".
        auto* thread = juce::Thread::getCurrentThread();
        calls.push_back ({ kind, text, name, thread != nullptr ? thread->getThreadName() : juce::String ("?"),
                           juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager() });

        // The hook comes after the entry is stored, so a listener that removes itself is still on
        // record.
        if (duringCall)
            duringCall (fetcher);
    }

    std::vector<Call>& calls;
    juce::String name;
};

class AsyncUrlTest : public ::testing::Test
{
protected:
    // A reply consists of the status, the body, the redirect target and a flag that makes the
    // server stall.
    AsyncUrlTest() { server.set ("/api/version.php", { 200, "1.3.9", {}, false }); }

    void fetch (const juce::String& address, int mode = AsyncUrl::textMode)
    {
        // The fields below are plain settings for the next run, so they are changed only while no
        // thread is running. A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_FALSE (fetcher->isThreadRunning());
        fetcher->mode = mode;
        fetcher->stopFlag = false;
        fetcher->url = juce::URL (address);
        ASSERT_TRUE (fetcher->startThread());
    }

    /** Runs one fetch to its end. Its listener calls need the message-manager lock, which only a
        dispatching message thread hands over: this thread (the message thread) dispatches while
        it waits. */
    void fetchAndWait (const juce::String& address, int mode = AsyncUrl::textMode)
    {
        fetch (address, mode);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return !fetcher->isThreadRunning(); }));
    }

    juce::String versionAddress() const
    {
        // The spaces in the parameter are left for the URL class to escape; the request-line test
        // expects each as %20.
        return juce::URL (server.address ("/api/version.php")).withParameter ("p", "KSN PLX Brellix").toString (true);
    }

    // Members are destroyed in reverse order, so the fetcher goes first, while the listener, the
    // log and the server it may still be using exist.
    LoopbackHttpServer server;
    std::vector<Call> calls;
    RecordingListener listener{ calls, "only" };
    std::unique_ptr<AsyncUrl> fetcher = std::make_unique<AsyncUrl>();
};

TEST_F (AsyncUrlTest, ThreadIsNamedUrlAndNotStartedByConstruction)
{
    EXPECT_EQ (fetcher->getThreadName(), "url");
    EXPECT_FALSE (fetcher->isThreadRunning());
    EXPECT_EQ (fetcher->mode, AsyncUrl::textMode);
    EXPECT_EQ (fetcher->statusCode.load(), 0);
}

TEST_F (AsyncUrlTest, VersionReplyGivesExactlyOneTextCallback)
{
    fetcher->addListener (&listener);
    fetchAndWait (versionAddress());

    // ASSERT rather than EXPECT, because the next lines index the log and an empty one must end
    // the test here.
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].kind, "text");
    EXPECT_EQ (calls[0].text, "1.3.9");
    EXPECT_EQ (fetcher->statusCode.load(), 200);
}

TEST_F (AsyncUrlTest, RequestLineCarriesTheEncodedProductName)
{
    // No listener is registered: the request must go out regardless.
    fetchAndWait (versionAddress());

    ASSERT_EQ (server.requestLines().size(), 1u);
    EXPECT_EQ (server.requestLines()[0], "GET /api/version.php?p=KSN%20PLX%20Brellix HTTP/1.1");
}

TEST_F (AsyncUrlTest, FailuresReportTheStatus)
{
    server.set ("/missing", { 404, "no such page", {}, false });
    server.set ("/empty", { 200, "", {}, false });
    // One byte over the cap here and exactly at the cap below, so the pair pins the limit as
    // inclusive.
    server.set ("/huge", { 200, std::string (AsyncUrl::maxTextBytes + 1, '9'), {}, false });
    server.set ("/capped", { 200, std::string (AsyncUrl::maxTextBytes, '9'), {}, false });
    const ClosedPort closed;
    const auto closedAddress = "http://127.0.0.1:" + juce::String (closed.port()) + "/api/version.php";
    // This speaks TLS to a port that answers plain HTTP, so the handshake fails and no HTTP status
    // ever arrives.
    const auto tlsAddress = "https://127.0.0.1:" + juce::String (server.port()) + "/api/version.php";

    struct Case
    {
        juce::String address, kind, text;
    };

    // A failure carries the HTTP status as text, or 0 when there was no HTTP reply. An empty body
    // counts as a failure even with status 200.
    const Case cases[] = {
        { server.address ("/missing"), "failed", "404" },
        { server.address ("/empty"), "failed", "200" },
        { closedAddress, "failed", "0" },
        { tlsAddress, "failed", "0" },
        // Longer than the 64 KiB cap: refused whole, never cut short.
        { server.address ("/huge"), "failed", "200" },
        { server.address ("/capped"), "text", juce::String::repeatedString ("9", AsyncUrl::maxTextBytes) },
    };

    fetcher->addListener (&listener);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // Emptied for each case, so that calls[0] belongs to the address under test.
        calls.clear();
        fetchAndWait (c.address);

        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].kind, c.kind);
        EXPECT_EQ (calls[0].text, c.text);
    }
}

TEST_F (AsyncUrlTest, RedirectIsFollowed)
{
    server.set ("/old/version.php", { 302, "", "/api/version.php", false });
    fetcher->addListener (&listener);
    fetchAndWait (server.address ("/old/version.php"));

    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].kind, "text");
    EXPECT_EQ (calls[0].text, "1.3.9");
    // The server sees the old path and then the new one, but the listener hears only of the final
    // reply.
    EXPECT_EQ (server.requestLines().size(), 2u);
}

TEST_F (AsyncUrlTest, FailureAfterSuccessReportsTheFailure)
{
    const ClosedPort closed;
    fetcher->addListener (&listener);

    fetchAndWait (versionAddress());
    fetchAndWait ("http://127.0.0.1:" + juce::String (closed.port()) + "/api/version.php");

    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[1].kind, "failed");
    EXPECT_EQ (calls[1].text, "0");
    // The "1.3.9" of the first fetch must not linger once the second has failed.
    EXPECT_TRUE (fetcher->resultText.isEmpty());
}

TEST_F (AsyncUrlTest, ListenersRunOnTheUrlThreadHoldingTheLockLastAddedFirst)
{
    RecordingListener first (calls, "first"), second (calls, "second"), third (calls, "third");
    fetcher->addListener (&first);
    fetcher->addListener (&second);
    fetcher->addListener (&third);

    fetchAndWait (versionAddress());

    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].listener, "third");
    EXPECT_EQ (calls[1].listener, "second");
    EXPECT_EQ (calls[2].listener, "first");

    for (const auto& call : calls)
    {
        EXPECT_EQ (call.threadName, "url");
        // Holding this lock is what allows a listener to touch JUCE components from a thread other
        // than the message thread.
        EXPECT_TRUE (call.holdsMessageManagerLock);
    }
}

TEST_F (AsyncUrlTest, ListenerRemovedDuringTheCallsCausesNoSkipAndNoRepeat)
{
    RecordingListener first (calls, "first"), second (calls, "second"), third (calls, "third");
    fetcher->addListener (&first);
    fetcher->addListener (&second);
    fetcher->addListener (&third);
    // The second listener removes itself during its own turn, when the third has been told and the
    // first has not. The first must still get exactly one call.
    second.duringCall = [&] (AsyncUrl& f) { f.removeListener (&second); };

    fetchAndWait (versionAddress());

    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].listener, "third");
    EXPECT_EQ (calls[1].listener, "second");
    EXPECT_EQ (calls[2].listener, "first");

    // One removed before its turn is not told.
    calls.clear();
    third.duringCall = [&] (AsyncUrl& f) { f.removeListener (&first); };
    fetchAndWait (versionAddress());

    // The second listener left during the earlier fetch and the third removes the first before its
    // turn, so one call remains.
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].listener, "third");
}

// Stopping crosses threads (the owner cancels the url thread's request): these run under
// ThreadSanitizer too.
using AsyncUrlConcurrencyTest = AsyncUrlTest;

TEST_F (AsyncUrlConcurrencyTest, DestroyingTheOwnerWhileTheServerStallsReturnsWithinBudgetAndTellsNobody)
{
    server.set ("/api/version.php", { 200, "", {}, true });
    fetcher->addListener (&listener);
    fetch (versionAddress());
    // Waiting until the server holds the request makes sure that the cancellation meets a transfer
    // in progress and not a thread that has yet to connect.
    ASSERT_TRUE (server.waitForStalledRequests (1));

    const auto start = std::chrono::steady_clock::now();
    // Destroying the fetcher has to cancel the request and wait for the thread, since that thread
    // uses the object's members.
    fetcher.reset();
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

    // Cancelled, the thread ends within milliseconds (its owner waits up to 2000 ms); a request
    // left running would hold the destructor until its time-out without progress. The bound
    // sits below that time-out, as far above the budget as a busy machine may need.
    EXPECT_LT (tookMs, AsyncUrl::connectionTimeoutMs * 8 / 10);
    // A cancelled request is reported neither as a text nor as a failure.
    EXPECT_TRUE (calls.empty());
}

TEST_F (AsyncUrlConcurrencyTest, OwnersStopThreadCancelsAStalledRequestWithoutKillingTheThread)
{
    // Here the fetcher object stays alive, so stopThread alone must break off the blocked request.
    server.set ("/api/version.php", { 200, "", {}, true });
    fetcher->addListener (&listener);
    fetch (versionAddress());
    ASSERT_TRUE (server.waitForStalledRequests (1));

    // stopThread reports false when it had to kill the thread.
    EXPECT_TRUE (fetcher->stopThread (AsyncUrl::stopBudgetMs));
    EXPECT_TRUE (calls.empty());
}

TEST_F (AsyncUrlTest, ImageModeDecodesWhatItCanAndReportsInvalidOtherwise)
{
    // The sides differ, so a swapped width and height would show in the logged 7x5.
    juce::Image picture (juce::Image::ARGB, 7, 5, true);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    server.set ("/picture.png", { 200, std::string ((const char*) png.getData(), png.getDataSize()), {}, false });
    // Only the first four bytes of a valid PNG. The explicit length matters, since PNG data
    // contains zero bytes that would end a C string.
    server.set ("/tiny.png", { 200, std::string ((const char*) png.getData(), 4), {}, false });
    server.set ("/text.png", { 200, "not an image at all", {}, false });
    fetcher->addListener (&listener);

    // /missing.png has no reply set. The log is not cleared between fetches, so its four entries
    // follow the order of these paths.
    for (const auto* path : { "/picture.png", "/tiny.png", "/text.png", "/missing.png" })
        fetchAndWait (server.address (path), AsyncUrl::imageMode);

    ASSERT_EQ (calls.size(), 4u);
    EXPECT_EQ (calls[0].text, "7x5");
    EXPECT_EQ (calls[1].text, "invalid");
    EXPECT_EQ (calls[2].text, "invalid");
    EXPECT_EQ (calls[3].text, "invalid");

    // Image mode does not use urlFailed: a failed fetch or undecodable data arrives as an invalid
    // image.
    for (const auto& call : calls)
        EXPECT_EQ (call.kind, "image");
}
} // namespace
} // namespace kestrune
