#include "TestProduct.h"

#include "framework/files/SettingsXml.h"
#include "framework/params/PresetFileCache.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** The first user slots of the test product: "USER002" and "USER003" until stored. */
constexpr int fooSlot = 21;
constexpr int barSlot = 22;

juce::File sharedPresetFile()
{
    return juce::File (SettingsXml::getDataFilePath (juce::String (testProductName) + ".conf"));
}

/** What another instance (or process) stores in the shared settings file. */
void storeUserPreset (TestProduct& other, int slot, const juce::String& name, double gain)
{
    other.stateController.getManager().getParameter (inputGain).setValue (true, gain);
    ASSERT_TRUE (other.stateController.saveUserPreset (slot, name).ok());
}

/** The name and the program change of a host's thread other than the message thread. */
std::pair<juce::String, int> chooseOnAnotherThread (KestruneAudioProcessor& p, int program)
{
    juce::String name;
    std::thread host (
        [&]
        {
            name = p.getProgramName (program);
            p.setCurrentProgram (program);
        });
    host.join();
    return { name, p.getCurrentProgram() };
}

/** A VST3 host's unit handler: counts the program list notices and where they came from. */
class RecordingUnitHandler final : public Steinberg::Vst::IUnitHandler
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Vst::IUnitHandler_iid) ||
            Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown_iid))
        {
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }
    Steinberg::tresult PLUGIN_API notifyUnitSelection (Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API notifyProgramListChange (Steinberg::Vst::ProgramListID, Steinberg::int32) override
    {
        ++(juce::Thread::getCurrentThreadId() == hostThread ? onHostThread : elsewhere);
        return Steinberg::kResultOk;
    }

    juce::Thread::ThreadID hostThread = nullptr;
    std::atomic<int> references{ 0 }, onHostThread{ 0 }, elsewhere{ 0 };
};
} // namespace

class KestruneAudioProcessorProgramsTest : public ProcessorTest
{
};

TEST_F (KestruneAudioProcessorProgramsTest, AProgramChangeAppliesWhatTheSettingsFileHoldsWhenItIsMade)
{
    struct Case
    {
        const char* elsewhere;
        std::function<void (TestProduct&)> change;
        int program;
        juce::String name;
        bool selects;
        double gain;
    };

    const Case cases[] = {
        { "overwritten",
          [] (TestProduct& other)
          {
              other.stateController.selectPreset (fooSlot);
              other.stateController.getManager().getParameter (inputGain).setValue (true, 2.0);
              ASSERT_TRUE (other.stateController.saveActivePreset().ok());
          },
          fooSlot, "Foo", true, 2.0 },
        { "renamed",
          [] (TestProduct& other)
          {
              other.stateController.selectPreset (fooSlot);
              ASSERT_TRUE (other.stateController.overwriteActivePreset ("Fizz").ok());
          },
          fooSlot, "Fizz", true, 1.0 },
        { "saved anew", [] (TestProduct& other) { storeUserPreset (other, barSlot, "Bar", 3.0); }, barSlot, "Bar", true,
          3.0 },
        { "deleted",
          [] (TestProduct& other)
          {
              other.stateController.selectPreset (fooSlot);
              ASSERT_TRUE (other.stateController.deleteActiveUserPreset().ok());
          },
          fooSlot, "USER002", false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.elsewhere);
        sharedPresetFile().deleteFile();

        const auto other = make();
        storeUserPreset (*other, fooSlot, "Foo", 1.0);

        // Started with "Foo" at 1 dB; then the other instance changes the file.
        const auto p = make();
        c.change (*other);

        // The host's message thread: the file is read first.
        EXPECT_EQ (p->getProgramName (c.program), c.name);
        p->setCurrentProgram (c.program);
        EXPECT_EQ (p->getCurrentProgram(), c.selects ? c.program : 0);
        EXPECT_EQ (p->applied[inputGain], c.gain);
    }
}

TEST_F (KestruneAudioProcessorProgramsTest, APresetOrphanedWhileActiveIsChosenAgainFromAHostThreadAsTheFileHoldsIt)
{
    // "Foo" is active when it changes elsewhere, so the watch's look leaves it here as it was;
    // the host then chooses another program and "Foo" again from its own thread, before the
    // watch looks once more.
    const struct
    {
        const char* elsewhere;
        std::function<void (TestProduct&)> change;
        int program;
        double gain;
    } cases[] = {
        { "overwritten",
          [] (TestProduct& other)
          {
              other.stateController.selectPreset (fooSlot);
              other.stateController.getManager().getParameter (inputGain).setValue (true, 2.0);
              ASSERT_TRUE (other.stateController.saveActivePreset().ok());
          },
          fooSlot, 2.0 },
        { "deleted",
          [] (TestProduct& other)
          {
              other.stateController.selectPreset (fooSlot);
              ASSERT_TRUE (other.stateController.deleteActiveUserPreset().ok());
          },
          0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.elsewhere);
        sharedPresetFile().deleteFile();
        const auto other = make();
        storeUserPreset (*other, fooSlot, "Foo", 1.0);
        const auto p = make();
        p->setCurrentProgram (fooSlot);
        ASSERT_EQ (p->applied[inputGain], 1.0);

        c.change (*other);
        p->stateController.refreshUserPresets(); // the watch's look, on the message thread
        ASSERT_TRUE (p->stateController.getManager().isActivePresetOrphaned());
        ASSERT_EQ (chooseOnAnotherThread (*p, 0).second, 0);
        chooseOnAnotherThread (*p, fooSlot);

        // Made once the slot shows what the file holds.
        EXPECT_TRUE (pumpMessagesUntil (
            [&] {
                return !p->stateController.getManager().isOrphanLeftBehind (fooSlot) &&
                       p->getCurrentProgram() == c.program;
            }))
            << p->getCurrentProgram();
        EXPECT_EQ (p->applied[inputGain], c.gain);
    }
}

TEST_F (KestruneAudioProcessorProgramsTest, WithNoEditorTheListFollowsTheFileAndTheHostIsTold)
{
    const auto p = make();
    prepare (*p, 48000.0, 256);
    ProgramListNotices log;
    p->addListener (&log);

    const auto other = make();
    storeUserPreset (*other, barSlot, "Bar", 3.0);

    // Off the message thread no file is read: the list last read there holds no "Bar".
    EXPECT_EQ (chooseOnAnotherThread (*p, barSlot), std::make_pair (juce::String ("USER003"), 0));
    EXPECT_EQ (log.count.load(), 0);

    // The watch reads the file on the message thread and tells the host once: its next look, a
    // second away, within pumpMessagesUntil's 30 s safety net.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.count.load() > 0; }));
    EXPECT_EQ (chooseOnAnotherThread (*p, barSlot), std::make_pair (juce::String ("Bar"), barSlot));
    EXPECT_EQ (p->applied[inputGain], 3.0);
    EXPECT_EQ (log.count.load(), 1);

    // Deleted elsewhere: once the watch has looked, choosing it from the host changes nothing.
    p->setCurrentProgram (0);
    other->stateController.selectPreset (barSlot);
    ASSERT_TRUE (other->stateController.deleteActiveUserPreset().ok());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.count.load() > 1; }));
    EXPECT_EQ (chooseOnAnotherThread (*p, barSlot), std::make_pair (juce::String ("USER003"), 0));
    EXPECT_EQ (p->applied[inputGain], 0.0);

    p->removeListener (&log);
}

TEST_F (KestruneAudioProcessorProgramsTest, TheWatchReadsAChangedFileOnceHoweverManyInstancesTakeFromIt)
{
    for (const int instances : { 1, 64 })
    {
        SCOPED_TRACE (instances);
        sharedPresetFile().deleteFile();
        std::vector<std::unique_ptr<TestProduct>> watched;

        for (int i = 0; i < instances; ++i)
        {
            watched.push_back (make());
            prepare (*watched.back(), 48000.0, 256);
        }

        const auto other = make();
        const auto name = "Bar " + juce::String (instances);
        storeUserPreset (*other, barSlot, name, 3.0);
        const int readsBefore = PresetFileCache::readCount();

        EXPECT_TRUE (pumpMessagesUntil (
            [&]
            {
                return std::all_of (watched.begin(), watched.end(),
                                    [&] (const auto& p) { return p->stateController.getPresetName (barSlot) == name; });
            }));
        EXPECT_EQ (PresetFileCache::readCount() - readsBefore, 1);
    }
}

TEST_F (KestruneAudioProcessorProgramsTest, ANoticeOnTheMessageThreadNeverMeetsTheHostTerminatingItsController)
{
    // JUCE's VST3 controller hears the processor's notices as one of its listeners, on the
    // message thread, which is JUCE's own until the host opens an editor; the host terminates
    // the controller on its own thread meanwhile. Both sides are played on this thread here.
    struct Controller final : public Steinberg::IPluginBase
    {
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            return (*obj = nullptr, Steinberg::kNoInterface);
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown*) override { return Steinberg::kResultTrue; }
        Steinberg::tresult PLUGIN_API terminate() override
        {
            ++terminated;

            if (duringTerminate)
                duringTerminate();

            return Steinberg::kResultTrue;
        }

        int terminated = 0;
        std::function<void()> duringTerminate;
    } controller;

    struct Listener final : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
            ++heard;

            if (duringNotice)
                duringNotice();
        }

        int heard = 0;
        std::function<void()> duringNotice;
    } listener;

    const auto gate = std::make_shared<Vst3ControllerGate>();
    const auto p = make (juce::AudioProcessor::wrapperType_VST3);
    {
        // As JUCE's controller connects to the processor through our controller's wrapper.
        const Vst3ControllerGate::Offer offer (gate);
        p->setIComponentHandler (nullptr);
    }
    p->addListener (&listener);

    // A terminate that comes while a notice is inside the controller is made once it has left.
    listener.duringNotice = [&]
    {
        EXPECT_EQ (gate->terminate (controller), Steinberg::kResultOk);
        EXPECT_EQ (controller.terminated, 0);
    };
    p->notifyProcessorListeners();
    EXPECT_EQ (listener.heard, 1);
    EXPECT_EQ (controller.terminated, 1);

    // A notice while the host is inside terminate does not reach the controller.
    listener.duringNotice = nullptr;
    controller.duringTerminate = [&] { p->notifyProcessorListeners(); };
    EXPECT_EQ (gate->terminate (controller), Steinberg::kResultTrue);
    EXPECT_EQ (controller.terminated, 2);
    EXPECT_EQ (listener.heard, 1);

    // Otherwise every notice passes.
    p->notifyProcessorListeners();
    EXPECT_EQ (listener.heard, 2);
    p->removeListener (&listener);
}

TEST_F (KestruneAudioProcessorProgramsTest, TheHostsUnitHandlerHearsOnlyOnTheThreadThatHandedItOver)
{
    // JUCE's VST3 wrapper runs a message thread of its own while no editor is open; the host
    // reads its program list on its own thread meanwhile.
    for (const bool handedOverOnTheMessageThread : { true, false })
    {
        SCOPED_TRACE (handedOverOnTheMessageThread ? "on the message thread" : "on another thread");
        sharedPresetFile().deleteFile();
        RecordingUnitHandler host;
        const auto p = make();

        if (handedOverOnTheMessageThread)
        {
            host.hostThread = juce::Thread::getCurrentThreadId();
            p->setIComponentHandler (&host);
        }
        else
        {
            std::thread handOver (
                [&]
                {
                    host.hostThread = juce::Thread::getCurrentThreadId();
                    p->setIComponentHandler (&host);
                });
            handOver.join();
        }

        prepare (*p, 48000.0, 256);
        ProgramListNotices listeners;
        p->addListener (&listeners);
        const auto other = make();
        storeUserPreset (*other, barSlot, "Bar", 3.0);

        // The listeners hear of it in the same tick, just before the host would.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return listeners.count.load() > 0; }));
        EXPECT_EQ (host.onHostThread.load(), handedOverOnTheMessageThread ? 1 : 0);
        EXPECT_EQ (host.elsewhere.load(), 0);
        p->removeListener (&listeners);
    }
}
} // namespace kestrune
