/*
 * Checks that the processor keeps one wrapper around whichever play head the host sets, and that
 * the wrapper's transport calls reach REAPER's functions when REAPER is the host. FixedPlayHead
 * reports a chosen sample position, which reveals the play head being forwarded to. FakeReaper's
 * log and edit cursor show which transport calls arrived.
 */
#include "FakeReaper.h"
#include "TestProduct.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
struct FixedPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (samples);
        return info;
    }

    juce::int64 samples = 0;
};
} // namespace

class KestruneAudioPlayHeadTest : public ProcessorTest
{
protected:
    void SetUp() override { FakeReaper::reset(); }
    void TearDown() override { FakeReaper::reset(); }

    // Built with the fixture, so before SetUp() runs, and destroyed after TearDown().
    std::unique_ptr<TestProduct> p = make();
};

TEST_F (KestruneAudioPlayHeadTest, OneWrapperPassesOnWhicheverPlayHeadTheHostSetLast)
{
    // The wrapper appears with the first setPlayHead call, even one passing null.
    EXPECT_EQ (p->getPlayHead(), nullptr);

    p->setPlayHead (nullptr);
    auto* wrapper = p->getPlayHead();
    ASSERT_NE (wrapper, nullptr); // a wrapper even without a host play head
    EXPECT_FALSE (wrapper->getPosition().hasValue());
    EXPECT_FALSE (wrapper->canControlTransport());

    FixedPlayHead first, second;
    first.samples = 100;
    second.samples = 200;

    p->setPlayHead (&first);
    EXPECT_EQ (p->getPlayHead(), wrapper);
    EXPECT_EQ (*wrapper->getPosition()->getTimeInSamples(), 100);

    p->setPlayHead (&second);
    EXPECT_EQ (p->getPlayHead(), wrapper);
    EXPECT_EQ (*wrapper->getPosition()->getTimeInSamples(), 200);

    // Outside REAPER the transport calls do nothing.
    wrapper->transportPlay (true);
    EXPECT_TRUE (FakeReaper::calls.empty());
}

TEST_F (KestruneAudioPlayHeadTest, InReaperTheTransportIsReapers)
{
    p->reaperHost = true;
    p->handleVstHostCallbackAvailable (FakeReaper::vstHostCallback());
    p->setPlayHead (nullptr);
    // Drops lookups logged so far, leaving only transport calls to compare.
    FakeReaper::calls.clear();

    auto& playHead = dynamic_cast<KestruneAudioPlayHead&> (*p->getPlayHead());
    EXPECT_TRUE (playHead.canControlTransport());

    playHead.transportPlay (true);
    playHead.transportPlay (false);
    playHead.transportRecord (true);
    playHead.transportRecord (false);
    playHead.transportRewind();
    playHead.transportSetPosition (2.5);

    EXPECT_EQ (FakeReaper::calls, (std::vector<std::string>{ "play", "stop", "record", "surface stop", "go start" }));
    // 2.5 arrives only if both the view and playback were told to move; otherwise the fake stores
    // -2.0.
    EXPECT_EQ (FakeReaper::editCursor, 2.5);
}
} // namespace kestrune
