/*
 * Checks how a processor finds REAPER's functions, through the VST host callback or through the
 * VST3 host context, and what it then does with them. Both routes end in the callback of
 * FakeReaper, whose static fields decide what REAPER reports. With access open, the first
 * preparation takes the name of the take or track, and each apply call depends on whether REAPER's
 * audio is running. The last test covers the vendor-specific queries, which are answered without
 * REAPER as well.
 */
#include "FakeReaper.h"
#include "TestProduct.h"

#include "framework/processor/ReaperVst3Interface.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** REAPER's VST3 interface, answering through the fake REAPER. */
struct FakeReaperVst3 final : IReaperHostApplication
{
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // References are counted but nothing is deleted at 0, because the object is a member of the
    // fake context; the count is there for the test to read.
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    void* PLUGIN_API getReaperApi (Steinberg::CStringA name) override
    {
        // The callback takes a non-const pointer, hence the cast; the name travels in the pointer
        // argument.
        return reinterpret_cast<void*> (
            callback ((juce::int32) 0xdeadbeef, (juce::int32) 0xdeadf00d, 0, const_cast<char*> (name), 0.0f));
    }
    void* PLUGIN_API getReaperParent (Steinberg::uint32 request) override
    {
        // Here the request travels in the integer argument and the pointer stays null, the reverse
        // of the function lookup above.
        return reinterpret_cast<void*> (callback ((juce::int32) 0xdeadbeef, (juce::int32) 0xdeadf00e,
                                                  (juce::pointer_sized_int) request, nullptr, 0.0f));
    }

    ReaperAccess::VstHostCallback callback = FakeReaper::vstHostCallback();
    int references = 0;
};

/** A VST3 host context that offers REAPER's interface, or not. */
struct FakeHostContext final : Steinberg::FUnknown
{
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (offersReaper && Steinberg::FUnknownPrivate::iidEqual (iid, IReaperHostApplication_iid))
        {
            // By COM rules the caller owns a reference to what it is handed, so it is added here
            // and must be given back by the processor.
            reaper.addRef();
            *obj = &reaper;
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // A constant will do, as the context lives on the test's stack and its lifetime does not
    // follow the count.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    bool offersReaper = true;
    FakeReaperVst3 reaper;
};
} // namespace

class ReaperAccessTest : public ProcessorTest
{
protected:
    // The fake's state is static and would carry a changed track name or switch from one test into
    // the next.
    void SetUp() override { FakeReaper::reset(); }
    void TearDown() override { FakeReaper::reset(); }

    std::unique_ptr<TestProduct> makeInReaper()
    {
        auto p = make();
        // Has to be set before the callback is handed over: the callback opens the access only if
        // the host already counts as REAPER.
        p->reaperHost = true;
        p->handleVstHostCallbackAvailable (FakeReaper::vstHostCallback());
        return p;
    }
};

TEST_F (ReaperAccessTest, OutsideReaperTheCallbackOpensNothing)
{
    const auto p = make();
    p->handleVstHostCallbackAvailable (FakeReaper::vstHostCallback());
    EXPECT_EQ (p->getReaperAccess(), nullptr);
    EXPECT_TRUE (FakeReaper::calls.empty());
}

TEST_F (ReaperAccessTest, TheInstanceTakesItsTrackNameOnceAtItsFirstPreparation)
{
    // Holds number 1, so the tested instance starts at "(2)"; the name with the track in it is new
    // and starts at "(1)".
    const auto other = make();
    const auto p = makeInReaper();
    ASSERT_NE (p->getReaperAccess(), nullptr);
    EXPECT_EQ (p->getInstanceName(), "KSN PLX Brellix (2)");

    prepare (*p, 44100.0, 512);
    EXPECT_EQ (p->getInstanceName(), "KSN PLX Brellix \"Bass\" (1)");
    EXPECT_FALSE (p->isAutoNameFromHost());

    // A later track name is ignored, since taking the first one has already ended the naming after
    // the host.
    FakeReaper::trackName = "Drums";
    prepare (*p, 44100.0, 512);
    EXPECT_EQ (p->getInstanceName(), "KSN PLX Brellix \"Bass\" (1)");
}

TEST_F (ReaperAccessTest, ATakeNameWinsOverTheTrackName)
{
    FakeReaper::inTake = true;
    FakeReaper::takeName = "Lead take";
    const auto p = makeInReaper();
    prepare (*p, 44100.0, 512);
    EXPECT_EQ (p->getInstanceName(), "KSN PLX Brellix \"Lead take\" (1)");
}

TEST_F (ReaperAccessTest, TheFunctionsAreLookedUpOncePerProcess)
{
    const auto first = makeInReaper();
    const auto lookUps = FakeReaper::calls.size();
    EXPECT_EQ (lookUps, 10u);

    const auto second = makeInReaper();
    // The second instance gets its access without a single further call, so the functions found by
    // the first are shared.
    EXPECT_EQ (FakeReaper::calls.size(), lookUps);
    EXPECT_NE (second->getReaperAccess(), nullptr);
}

TEST_F (ReaperAccessTest, AReaperWithoutGetCursorPositionOpensNothing)
{
    FakeReaper::offersCursorPosition = false;
    const auto p = makeInReaper();
    EXPECT_EQ (p->getReaperAccess(), nullptr);

    // With no access there is no track to ask for, so preparation leaves the default name in
    // place.
    prepare (*p, 44100.0, 512);
    EXPECT_EQ (p->getInstanceName(), "KSN PLX Brellix (1)");
}

TEST_F (ReaperAccessTest, WhileReapersAudioIsStoppedEveryPendingChangeIsApplied)
{
    const auto p = makeInReaper();
    prepare (*p, 44100.0, 512);

    for (const int running : { 0, 1 })
    {
        // Switched on the same instance between rounds, which shows that the state is asked for at
        // each apply call and not remembered from preparation.
        FakeReaper::audioRunning = running;
        {
            const juce::ScopedLock cl (p->getCallbackLock());
            p->applyAllPendingParameterChanges();
        }

        p->changes.clear();
        markAllPending (*p);
        {
            const juce::ScopedLock cl (p->getCallbackLock());
            p->applyPendingParameterChanges();
        }

        // Running audio leaves the usual budget at 512 samples: two priority parameters and 512 /
        // 32 = 16 others.
        EXPECT_EQ ((int) p->changes.size(), running == 0 ? numTestProductParameters : 2 + 16) << running;
    }
}

TEST_F (ReaperAccessTest, TheVst3PathAsksTheHostContextForReapersInterface)
{
    // Declared outside the inner scope, so it outlives the processor and its count can be read
    // after the reference is returned.
    FakeHostContext context;
    {
        const auto p = make();
        p->setVST3HostContext (&context);
        ASSERT_NE (p->getReaperAccess(), nullptr);
        EXPECT_EQ (context.reaper.references, 1);

        prepare (*p, 44100.0, 512);
        EXPECT_EQ (p->getInstanceName(), "KSN PLX Brellix \"Bass\" (1)");
    }
    EXPECT_EQ (context.reaper.references, 0); // given back with the record

    context.offersReaper = false;
    const auto p = make();
    p->setVST3HostContext (&context);
    EXPECT_EQ (p->getReaperAccess(), nullptr);
    p->setVST3HostContext (nullptr);
    EXPECT_EQ (p->getReaperAccess(), nullptr);
}

TEST_F (ReaperAccessTest, VendorQueriesAnswerSteppingAndTextValues)
{
    const auto p = make();
    constexpr juce::pointer_sized_int beef = 0xBEEF;

    // Query 8 tells stepped parameters from continuous ones: flavour and monitor are confirmed,
    // inputGain is not, and an index past the table gives 0 like a continuous one.
    EXPECT_EQ (p->handleVstManufacturerSpecific (8, flavour, nullptr, 0.0f), beef);
    EXPECT_EQ (p->handleVstManufacturerSpecific (8, monitor, nullptr, 0.0f), beef);
    EXPECT_EQ (p->handleVstManufacturerSpecific (8, inputGain, nullptr, 0.0f), 0);
    EXPECT_EQ (p->handleVstManufacturerSpecific (8, 1000, nullptr, 0.0f), 0);

    // Query 27 replaces the text in place with the normalised value, so the buffer must have room
    // for more than was typed: "24.0", the top of the range, becomes "1.000000".
    char text[256] = "24.0";
    EXPECT_EQ (p->handleVstManufacturerSpecific (27, inputGain, text, 0.0f), beef);
    EXPECT_STREQ (text, "1.000000");

    std::strcpy (text, "Deep");
    EXPECT_EQ (p->handleVstManufacturerSpecific (27, flavour, text, 0.0f), beef);
    EXPECT_STREQ (text, "0.750000");

    // Text that is no value is still answered with the confirmation; the emptied buffer is the
    // only sign of the failure.
    std::strcpy (text, "abc");
    EXPECT_EQ (p->handleVstManufacturerSpecific (27, inputGain, text, 0.0f), beef);
    EXPECT_STREQ (text, "");

    // Without a buffer, the return value just confirms that the query is supported.
    EXPECT_EQ (p->handleVstManufacturerSpecific (27, inputGain, nullptr, 0.0f), beef);
    EXPECT_EQ (p->handleVstManufacturerSpecific (5, inputGain, text, 0.0f), 0);
}
} // namespace kestrune
