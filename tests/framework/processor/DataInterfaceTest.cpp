#include "TestProduct.h"
#include "support/Latch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** A peer that records what it is sent and hands back what a test queued. */
struct FakePeer final : RemoteDspPeer
{
    bool send (juce::int32 code, const juce::var& message) override
    {
        sent.emplace_back (code, message);
        return accept;
    }

    bool receive (juce::int32& code, juce::var& message) override
    {
        if (inbox.empty())
            return false;

        std::tie (code, message) = inbox.front();
        inbox.pop_front();
        return true;
    }

    bool accept = true;
    std::vector<std::pair<juce::int32, juce::var>> sent;
    std::deque<std::pair<juce::int32, juce::var>> inbox;
};

juce::var array (std::initializer_list<juce::var> items)
{
    return juce::Array<juce::var> (items);
}

/** Holds the callback lock as the audio thread does during a block, optionally doing the
    housekeeping of 32-sample chunks, until told to stop. */
class FakeAudioThread
{
public:
    FakeAudioThread (TestProduct& processor, bool housekeeping) : p (processor)
    {
        thread = std::thread (
            [this, housekeeping]
            {
                const juce::ScopedLock cl (p.getCallbackLock());
                holding = true;

                while (!stop)
                {
                    if (housekeeping)
                        p.processBlockHousekeeping (32);

                    juce::Thread::sleep (1);
                }
            });

        while (!holding)
            juce::Thread::yield();
    }

    ~FakeAudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    TestProduct& p;
    std::atomic<bool> stop{ false };
    std::atomic<bool> holding{ false };
    std::thread thread;
};

/** An audio thread that serves the editor: holds the callback lock as during a block and does
    the housekeeping of 32-sample chunks until it has evaluated a data item. The editor waits
    only briefly for it to take a request, so on a busy machine it can miss the hand-over; the
    editor then waits for the lock instead, and the block's end (at most blockLength later)
    gives it that lock rather than a hang. */
class ServingAudioThread
{
public:
    static constexpr std::chrono::seconds blockLength{ 1 };

    explicit ServingAudioThread (TestProduct& p)
    {
        thread = std::thread (
            [this, &p]
            {
                const juce::ScopedLock cl (p.getCallbackLock());
                id = juce::Thread::getCurrentThreadId();
                holding.open();
                const auto end = std::chrono::steady_clock::now() + blockLength;

                while (p.evaluationThread.load() != id && std::chrono::steady_clock::now() < end)
                {
                    p.processBlockHousekeeping (32);
                    std::this_thread::yield();
                }
            });

        holding.waitOrAbort ("the fake audio thread to take the lock");
    }

    ~ServingAudioThread() { thread.join(); }

    juce::Thread::ThreadID id = nullptr;

private:
    Latch holding;
    std::thread thread;
};
} // namespace

class DataInterfaceTest : public ProcessorTest
{
protected:
    std::unique_ptr<TestProduct> p = make();
};

TEST_F (DataInterfaceTest, RequestMessagesAnswerIndexValuePairs)
{
    juce::int32 code = DataInterface::requestCode;
    juce::var message = array ({ 0, "x", 1 });
    ASSERT_TRUE (p->handleMessage (code, message));
    EXPECT_EQ (code, DataInterface::replyCode);
    EXPECT_EQ (message, array ({ 0, 1, 1, 0 })); // item 0 counts evaluations, item 1 blocks

    code = DataInterface::requestCode;
    message = 3;
    EXPECT_FALSE (p->handleMessage (code, message));
    EXPECT_EQ (code, DataInterface::requestCode);
    EXPECT_EQ (message, juce::var (3));

    EXPECT_EQ (DataInterface::requestCode, 'r' << 24 | 'e' << 16 | 'q' << 8 | '0');
    EXPECT_EQ (DataInterface::replyCode, 'r' << 24 | 'e' << 16 | 'p' << 8 | '0');
    EXPECT_EQ (DataInterface::controlCode, 'c' << 24 | 't' << 16 | 'r' << 8 | '0');
}

TEST_F (DataInterfaceTest, ControlMessagesNeedAnIndexAndAValue)
{
    juce::int32 code = DataInterface::controlCode;
    juce::var message = array ({ 0, 1.0 });
    ASSERT_TRUE (p->handleMessage (code, message));
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (message.isVoid());
    EXPECT_EQ (p->lastControl, juce::var (1.0));

    for (auto bad : { array ({ 0 }), array ({ "0", 1.0 }), array ({ 0, 1.0, 2.0 }) })
    {
        code = DataInterface::controlCode;
        message = bad;
        EXPECT_FALSE (p->handleMessage (code, message));
        EXPECT_EQ (code, DataInterface::controlCode);
    }
}

TEST_F (DataInterfaceTest, RequestsAreServedAtOnceWhenTheLockIsFree)
{
    p->requestDataItem (0);
    p->requestDataItem (2); // nothing new: void
    p->receiveReplies();

    EXPECT_TRUE (p->isDataItemChanged (0));
    EXPECT_EQ (p->getDataItem (0), juce::var (1));
    EXPECT_EQ (p->evaluationThread.load(), juce::Thread::getCurrentThreadId());
    EXPECT_FALSE (p->isDataItemChanged (2));
    EXPECT_TRUE (p->getDataItem (2).isVoid());
    EXPECT_FALSE (p->isDataItemRequested (2)); // the request is spent all the same

    // A new request clears the item's changed bit until it is served again.
    p->requestDataItem (0);
    EXPECT_FALSE (p->isDataItemChanged (0));
    p->receiveReplies();
    EXPECT_EQ (p->getDataItem (0), juce::var (2));
}

TEST_F (DataInterfaceTest, WithoutRequestsNoLockIsTaken)
{
    // The fake audio thread holds the callback lock until the end: waiting for it would never return.
    FakeAudioThread audio (*p, false);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    p->receiveReplies();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_EQ (p->evaluations, 0);
}

TEST_F (DataInterfaceTest, ABusyLockHandsTheRequestsToTheAudioThread)
{
    // A machine busy enough to keep the audio thread away for the whole of the editor's short
    // wait makes the editor serve the request itself: then try again on a fresh processor.
    juce::Thread::ThreadID audioThread = nullptr;

    for (int attempt = 0; attempt < 20; ++attempt)
    {
        p = make();
        ServingAudioThread audio (*p);
        p->requestDataItem (0);
        p->receiveReplies();
        audioThread = audio.id;

        if (p->evaluationThread.load() == audioThread)
            break;
    }

    EXPECT_EQ (p->evaluationThread.load(), audioThread) << "never handed over to the audio thread";
    EXPECT_TRUE (p->isDataItemChanged (0));
    EXPECT_EQ (p->getDataItem (0), juce::var (1));
    EXPECT_NE (p->evaluationThread.load(), juce::Thread::getCurrentThreadId());
}

TEST_F (DataInterfaceTest, WhenTheAudioThreadDoesNotServeTheEditorWaitsForTheLock)
{
    auto audio = std::make_unique<FakeAudioThread> (*p, false);
    std::thread releaser (
        [&audio]
        {
            juce::Thread::sleep (50);
            audio.reset();
        });

    p->requestDataItem (1);
    p->receiveReplies();
    releaser.join();

    EXPECT_EQ (p->evaluationThread.load(), juce::Thread::getCurrentThreadId());
    EXPECT_TRUE (p->isDataItemChanged (1));
}

TEST_F (DataInterfaceTest, ControlsWithoutAPeerAreAppliedUnderTheLock)
{
    p->sendControl (0.5);
    EXPECT_EQ (p->lastControl, juce::var (0.5));
}

TEST_F (DataInterfaceTest, WithAPeerRequestsAndControlsTravelAsMessages)
{
    FakePeer peer;
    p->setRemotePeer (&peer);

    // The peer applies parameter changes itself.
    parameterOf (*p, inputGain).setValue (true, 3.0);
    p->applyPendingChangesIfFree();
    {
        const juce::ScopedLock cl (p->getCallbackLock());
        p->applyPendingParameterChanges();
    }
    EXPECT_TRUE (parameterOf (*p, inputGain).isDirty (ChangeBit::changedForProcessing));

    p->requestDataItem (0);
    p->requestDataItem (3);
    p->sendRequestsToPeer();
    ASSERT_EQ (peer.sent.size(), 1u);
    EXPECT_EQ (peer.sent[0].first, DataInterface::requestCode);
    EXPECT_EQ (peer.sent[0].second, array ({ 0, 3 }));

    // Only requested items are taken, void values are not stored, a last odd element is ignored.
    peer.inbox.emplace_back (DataInterface::replyCode, array ({ 0, 42, 1, 7, 3, juce::var(), 99, 1, 4 }));
    p->receiveReplies();
    EXPECT_EQ (p->getDataItem (0), juce::var (42));
    EXPECT_TRUE (p->isDataItemChanged (0));
    EXPECT_FALSE (p->isDataItemChanged (1));
    EXPECT_FALSE (p->isDataItemChanged (3));
    EXPECT_EQ (p->evaluations, 0);

    peer.sent.clear();
    p->sendControl (0.25);
    ASSERT_EQ (peer.sent.size(), 1u);
    EXPECT_EQ (peer.sent[0].first, DataInterface::controlCode);
    EXPECT_EQ (peer.sent[0].second, array ({ 0, 0.25 }));
    EXPECT_TRUE (p->lastControl.isVoid());

    // A peer that refuses loses the control after 100 attempts.
    peer.sent.clear();
    peer.accept = false;
    p->sendControl (1.0);
    EXPECT_EQ (peer.sent.size(), 100u);

    p->setRemotePeer (nullptr);
}
} // namespace kestrune
