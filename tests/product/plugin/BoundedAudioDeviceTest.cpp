#include "StandInAudioDevice.h"
#include "product/plugin/standalone/BoundedAudioDeviceType.h"
#include "product/plugin/standalone/StandaloneDeviceCalls.h"
#include "product/plugin/standalone/StandaloneDeviceReopen.h"
#include "product/plugin/standalone/StandaloneDeviceRetry.h"
#include "product/plugin/standalone/StandaloneRetiredDevices.h"
#include "support/MessagePump.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <pthread.h>

namespace kestrune
{
namespace
{
/** Where a stand-in waits as a call into a sound server that hangs, until the test lets it go. */
class Gate
{
public:
    void wait() const { opened.wait(); }
    void open() { opening.set_value(); }

private:
    std::promise<void> opening;
    std::shared_future<void> opened{ opening.get_future().share() };
};

/** What became of a stand-in device, read after the device may be gone. */
struct Fate
{
    std::atomic<bool> closed{ false }, destroyed{ false };
    // Opens, and whether one ran on another thread than the bounded calls' own.
    std::atomic<int> opens{ 0 };
    std::atomic<bool> openedUnbounded{ false };
    // Device threads running now: one left running plays into nothing and holds the device.
    std::atomic<int> threadsRunning{ 0 };
    // Set when a close, open or destruction found its thread running: JUCE's would kill it.
    std::atomic<bool> stoppedUnderItsThread{ false };
    // Lets a thread waiting in its "library" go (the server answered, or went).
    std::atomic<bool> ioAnswers{ false };
};

/** A device whose open waits at a gate when given one, and whose thread (a JUCE thread, as
    JUCE's ALSA device's) calls back once a period, or waits in i/o, calling nobody and deaf to
    any request to exit, until the test says the server answers. */
class GatedDevice final : public test::StandInAudioDevice
{
public:
    GatedDevice (std::shared_ptr<Fate> fateToTell, Gate* openGate, bool calls)
        : test::StandInAudioDevice (480), fate (std::move (fateToTell)), gate (openGate), loop (*this, calls)
    {
    }

    ~GatedDevice() override
    {
        stopThread();
        fate->destroyed = true;
    }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        stopThread();

        if (gate != nullptr)
            gate->wait();

        char threadName[16] = {};
        pthread_getname_np (pthread_self(), threadName, sizeof (threadName));
        fate->openedUnbounded = fate->openedUnbounded || std::string (threadName) != "Audio device";
        ++fate->opens;

        opened = true;
        ++fate->threadsRunning;
        loop.startThread();
        return {};
    }

    void close() override
    {
        stopThread();
        fate->closed = true;
        opened = false;
    }

    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // As JUCE's ALSA device: the callback is told first.
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);

        callback = newCallback;
    }

    void stop() override { callback = nullptr; }
    bool isPlaying() override { return callback != nullptr; }

    /** Its thread, as the bounded device finds JUCE's ALSA device's. */
    static juce::Thread* threadOf (juce::AudioIODevice& device)
    {
        auto* gated = dynamic_cast<GatedDevice*> (&device);
        return gated != nullptr ? &gated->loop : nullptr;
    }

private:
    class Loop final : public juce::Thread
    {
    public:
        Loop (GatedDevice& deviceToServe, bool calls)
            : juce::Thread ("Gated device"), device (deviceToServe), calling (calls)
        {
        }

        void run() override
        {
            float left[480] = {}, right[480] = {};
            float* outputs[] = { left, right };

            // One waiting in i/o looks at nothing until its server answers.
            while (!threadShouldExit() || (!calling && !device.fate->ioAnswers.load()))
            {
                if (auto* target = device.callback.load(); target != nullptr && calling)
                    target->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 480, {});

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }

            --device.fate->threadsRunning;
        }

    private:
        GatedDevice& device;
        const bool calling;
    };

    /** As JUCE's stopThread: a thread still running here would be killed. */
    void stopThread()
    {
        if (loop.isThreadRunning())
        {
            fate->stoppedUnderItsThread = true;
            fate->ioAnswers = true;
        }

        loop.stopThread (-1);
    }

    std::shared_ptr<Fate> fate;
    Gate* gate;
    bool opened = false;
    std::atomic<juce::AudioIODeviceCallback*> callback{ nullptr };
    Loop loop;
};

/** A type whose scan, and whose making of a device, wait at a gate when given one. */
class GatedType final : public juce::AudioIODeviceType
{
public:
    GatedType (Gate* scanGate, std::shared_ptr<Fate> fateToTell, Gate* openGate, bool calls, Gate* makeGate = nullptr)
        : juce::AudioIODeviceType ("Stand-in"), gate (scanGate), fate (std::move (fateToTell)),
          deviceOpenGate (openGate), deviceMakeGate (makeGate), calling (calls)
    {
    }

    void scanForDevices() override
    {
        if (gate != nullptr)
            gate->wait();
    }

    juce::StringArray getDeviceNames (bool) const override { return { "Stand-in" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        if (deviceMakeGate != nullptr)
            deviceMakeGate->wait();

        return new GatedDevice (fate, deviceOpenGate, calling);
    }

private:
    Gate* gate;
    std::shared_ptr<Fate> fate;
    Gate* deviceOpenGate;
    Gate* deviceMakeGate;
    const bool calling;
};

/** Waits, at most a minute, for the call left running to return once its gate opened. */
bool awaitNothingLeftRunning()
{
    for (int i = 0; i < 3000 && StandaloneDeviceCalls::isAnyLeft(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    return !StandaloneDeviceCalls::isAnyLeft();
}

/** Reaps the devices retired, as the Standalone's timer does, until none is left (at most a
    minute: each thread ends within a period once it may). */
bool awaitRetiredDestroyed()
{
    for (int i = 0; i < 3000 && StandaloneRetiredDevices::isAnyLeft(); ++i)
    {
        StandaloneRetiredDevices::reap();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return !StandaloneRetiredDevices::isAnyLeft();
}

/** Looks at the retry until it does something (at most a minute). */
StandaloneDeviceRetry::Outcome awaitRetry (StandaloneDeviceRetry& retry)
{
    auto outcome = retry.look();

    for (int i = 0; i < 3000 && outcome == StandaloneDeviceRetry::Outcome::none; ++i)
    {
        StandaloneRetiredDevices::reap();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        outcome = retry.look();
    }

    return outcome;
}

class SilentCallback final : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

// A scan that hangs (a stopped server tested as "default") returns, lists nothing, refuses
// further calls while it hangs, and is tried again once it returned.
TEST (BoundedAudioDeviceTypeTest, AScanThatHangsListsNothingAndIsTriedAgain)
{
    Gate scanGate;
    auto fate = std::make_shared<Fate>();
    int made = 0;
    BoundedAudioDeviceType type (
        "Stand-in",
        [&]
        {
            // The first inner type hangs in its scan; the next does not.
            return std::make_unique<GatedType> (made++ == 0 ? &scanGate : nullptr, fate, nullptr, true);
        },
        GatedDevice::threadOf);

    type.scanForDevices();
    EXPECT_TRUE (type.lastCallFailed());
    EXPECT_TRUE (type.getDeviceNames (false).isEmpty());
    EXPECT_TRUE (StandaloneDeviceCalls::isAnyLeft());
    EXPECT_EQ (type.createDevice ("Stand-in", {}), nullptr);

    scanGate.open();
    ASSERT_TRUE (awaitNothingLeftRunning()) << "the scan did not return once its gate opened";

    type.scanForDevices();
    EXPECT_FALSE (type.lastCallFailed());
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray ({ "Stand-in" }));
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Stand-in", {}));
    EXPECT_NE (device, nullptr);
}

// A device whose making hangs (JUCE's ALSA type opens the PCM to read its channels and rates)
// stands in: JUCE's device manager keeps the set-up chosen, as its own and as the one it saves,
// at the rate and size asked, and opens nothing (before: an error, and the set-up before kept).
// Once the making answers, the set-up made again opens a real device.
TEST (BoundedAudioDeviceTypeTest, AMakingThatHangsStandsInSoTheChosenSetUpStays)
{
    Gate makeGate;
    auto fate = std::make_shared<Fate>();
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<BoundedAudioDeviceType> (
        "Stand-in", [&] { return std::make_unique<GatedType> (nullptr, fate, nullptr, true, &makeGate); },
        GatedDevice::threadOf));
    manager.setCurrentAudioDeviceType ("Stand-in", true);

    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Stand-in";
    setup.inputDeviceName.clear();
    setup.sampleRate = 44100.0;
    setup.bufferSize = 256;
    EXPECT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());

    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_FALSE (device->isOpen());
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "Stand-in");
    const auto saved = manager.createStateXml();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "Stand-in");
    EXPECT_EQ (saved->getDoubleAttribute ("audioDeviceRate"), 44100.0);
    EXPECT_EQ (saved->getIntAttribute ("audioDeviceBufferSize"), 256);
    EXPECT_EQ (fate->opens.load(), 0);

    makeGate.open();
    ASSERT_TRUE (awaitNothingLeftRunning()) << "the making did not return once its gate opened";
    manager.closeAudioDevice();
    EXPECT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (manager.getCurrentAudioDevice()->isOpen());
    EXPECT_EQ (fate->opens.load(), 1);
    manager.closeAudioDevice();
}

// An open that hangs stands in for the set-up, says that the device does not answer, and the
// device is left: never closed or destroyed while its open runs. Once the open returned (the
// server answered late) with nobody standing in for it, the device it opened is destroyed, once
// its thread ended, rather than left playing.
TEST (BoundedAudioDeviceTest, AnOpenThatHangsLeavesTheDeviceUnclosedUntilItReturns)
{
    Gate openGate;
    auto fate = std::make_shared<Fate>();

    {
        BoundedAudioDevice device (std::make_unique<GatedDevice> (fate, &openGate, true), "Stand-in", {},
                                   GatedDevice::threadOf);
        EXPECT_EQ (device.open (0, 3, 48000.0, 480), juce::String());
        EXPECT_TRUE (device.standsIn());
        EXPECT_FALSE (device.isOpen());
        EXPECT_EQ (device.whyNotOpen(), BoundedAudioDevice::notAnswering);
    }

    EXPECT_FALSE (StandaloneDeviceCalls::finishLateReturns());
    EXPECT_FALSE (fate->destroyed.load());

    openGate.open();
    ASSERT_TRUE (awaitNothingLeftRunning()) << "the open did not return once its gate opened";
    EXPECT_FALSE (fate->closed.load());
    EXPECT_FALSE (fate->destroyed.load());

    EXPECT_TRUE (StandaloneDeviceCalls::finishLateReturns());
    ASSERT_TRUE (awaitRetiredDestroyed());
    EXPECT_TRUE (fate->destroyed.load());
    EXPECT_EQ (fate->threadsRunning.load(), 0);
    EXPECT_FALSE (fate->stoppedUnderItsThread.load()) << "closed under its running thread";
    EXPECT_FALSE (StandaloneDeviceCalls::isAnythingLeft());
}

/** Counts the calls it gets, and whether it was told its device starts. */
class CountingCallback final : public juce::AudioIODeviceCallback
{
public:
    std::atomic<int> calls{ 0 };
    std::atomic<bool> toldItStarts{ false };

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        ++calls;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { toldItStarts = true; }
    void audioDeviceStopped() override {}
};

struct LateOpenCase
{
    double rateAskedMeanwhile; // asked of the device standing in while the open hangs; 0: none
    bool takenUp;
    const char* name;
};

void PrintTo (const LateOpenCase& lateCase, std::ostream* stream)
{
    *stream << lateCase.name;
}

class BoundedAudioDeviceLateOpenTest : public ::testing::TestWithParam<LateOpenCase>
{
};

// An open that returns late (a session manager linking a new stream slowly, a loaded machine)
// and plays is taken up by the device standing in for it, started with the callback JUCE's
// device manager gave it meanwhile: it plays without a second open (before: retired, and the
// set-up opened anew once its thread ended, which a thread waiting on its server never did).
// One that no longer matches what the device stands in for is retired.
TEST_P (BoundedAudioDeviceLateOpenTest, AnOpenThatReturnsLatePlaysWhereItStoodIn)
{
    ASSERT_TRUE (awaitNothingLeftRunning());
    StandaloneDeviceCalls::finishLateReturns();

    Gate openGate;
    auto fate = std::make_shared<Fate>();
    CountingCallback callback;
    BoundedAudioDevice device (std::make_unique<GatedDevice> (fate, &openGate, true), "Stand-in", {},
                               GatedDevice::threadOf);
    ASSERT_EQ (device.open (0, 3, 48000.0, 480), juce::String());
    ASSERT_TRUE (device.standsIn());
    device.start (&callback);

    if (GetParam().rateAskedMeanwhile > 0.0)
    {
        device.close();
        ASSERT_EQ (device.open (0, 3, GetParam().rateAskedMeanwhile, 480), juce::String());
        device.start (&callback);
    }

    openGate.open();
    ASSERT_TRUE (awaitNothingLeftRunning()) << "the open did not return once its gate opened";
    EXPECT_TRUE (StandaloneDeviceCalls::finishLateReturns());

    EXPECT_EQ (device.isOpen(), GetParam().takenUp);
    EXPECT_EQ (device.standsIn(), !GetParam().takenUp);
    EXPECT_EQ (device.whyNotOpen().isEmpty(), GetParam().takenUp);
    EXPECT_EQ (callback.toldItStarts.load(), GetParam().takenUp);

    if (GetParam().takenUp)
    {
        EXPECT_TRUE (device.isStarted());
        // Its counts start again with the device taken up: a run of their own.
        EXPECT_NE (device.progress().run, 0u);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (callback.calls.load() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        EXPECT_GE (callback.calls.load(), 3) << "taken up, it does not call";
        EXPECT_EQ (StandaloneRetiredDevices::count(), 0);
        device.close();
    }

    ASSERT_TRUE (awaitRetiredDestroyed());
    EXPECT_EQ (fate->threadsRunning.load(), 0);
    EXPECT_EQ (fate->opens.load(), 1);
    EXPECT_FALSE (fate->stoppedUnderItsThread.load()) << "closed under its running thread";
}

INSTANTIATE_TEST_SUITE_P (Opens, BoundedAudioDeviceLateOpenTest,
                          ::testing::Values (LateOpenCase{ 0.0, true, "TakenUp" },
                                             LateOpenCase{ 44100.0, false, "AnotherRateAskedMeanwhile" }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct LateCallCase
{
    int scansHanging, opensHanging; // at the start, then at each retry, each until its own gate opens
    const char* name;
};

void PrintTo (const LateCallCase& lateCase, std::ostream* stream)
{
    *stream << lateCase.name;
}

class StandaloneDeviceRetryTest : public ::testing::TestWithParam<LateCallCase>
{
};

// A device that answers late (a loaded machine, a server that resumed) at the start: once the
// call left running returned, the set-up chosen opens by itself, through the bounded calls, a
// device the late call opened closed first; a retry left running waits for its own return;
// nothing is tried again once it opened.
TEST_P (StandaloneDeviceRetryTest, OpensTheChosenSetUpOnceTheLateCallReturned)
{
    ASSERT_TRUE (awaitNothingLeftRunning());
    StandaloneDeviceCalls::finishLateReturns();

    std::array<Gate, 2> gates;
    const auto hanging = GetParam().scansHanging + GetParam().opensHanging;
    auto fate = std::make_shared<Fate>();
    int made = 0;
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<BoundedAudioDeviceType> (
        "Stand-in",
        [&]
        {
            const auto scan = made++;
            return std::make_unique<GatedType> (scan < GetParam().scansHanging ? &gates[(size_t) scan] : nullptr, fate,
                                                GetParam().opensHanging > 0 ? &gates[0] : nullptr, true);
        },
        GatedDevice::threadOf));

    const auto chosen = juce::parseXML (R"(<DEVICESETUP deviceType="Stand-in" audioOutputDeviceName="Stand-in"
                                                        audioInputDeviceName=""/>)");
    const auto openChosen = [&] { manager.initialise (0, 2, chosen.get(), true); };
    openChosen();
    ASSERT_TRUE (StandaloneDeviceCalls::isAnyLeft()) << "no call hung at the start";
    // No device, or one standing in for the set-up chosen: none open.
    EXPECT_TRUE (manager.getCurrentAudioDevice() == nullptr || !manager.getCurrentAudioDevice()->isOpen());

    StandaloneDeviceRetry retry (manager, openChosen);

    for (int call = 0; call < hanging; ++call)
    {
        EXPECT_EQ (retry.look(), StandaloneDeviceRetry::Outcome::none) << "retried while the call still hangs";

        gates[(size_t) call].open();
        ASSERT_TRUE (awaitNothingLeftRunning()) << "call " << call << " did not return once its gate opened";

        EXPECT_EQ (awaitRetry (retry), call + 1 < hanging ? StandaloneDeviceRetry::Outcome::leftAgain
                                                          : StandaloneDeviceRetry::Outcome::opened);
    }

    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (manager.getCurrentAudioDevice()->isOpen());
    ASSERT_TRUE (awaitRetiredDestroyed());
    EXPECT_EQ (fate->threadsRunning.load(), 1) << "a device opened late still runs beside the one reopened";
    EXPECT_FALSE (fate->stoppedUnderItsThread.load()) << "closed under its running thread";
    EXPECT_FALSE (fate->openedUnbounded.load());
    EXPECT_EQ (retry.look(), StandaloneDeviceRetry::Outcome::none);
}

INSTANTIATE_TEST_SUITE_P (Calls, StandaloneDeviceRetryTest,
                          ::testing::Values (LateCallCase{ 1, 0, "ScanAnswersLate" },
                                             LateCallCase{ 0, 1, "OpenAnswersLate" },
                                             LateCallCase{ 2, 0, "RetriedScanAnswersLateToo" }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct CallingCase
{
    bool calls;
    const char* name;
    // Stopped before it goes, as JUCE's device manager does at every change of device.
    bool stoppedFirst = false;
};

void PrintTo (const CallingCase& closeCase, std::ostream* stream)
{
    *stream << closeCase.name;
}

class BoundedAudioDeviceCloseTest : public ::testing::TestWithParam<CallingCase>
{
};

// A device is never closed or destroyed while its thread runs (JUCE's close of an ALSA device
// kills a thread that waits in its library, and the process aborts): a thread that goes round its
// loop is told to exit and ends, then its device goes; one that waits in i/o (its server hangs)
// leaves its device retired, destroyed only once the server answered and the thread ended.
TEST_P (BoundedAudioDeviceCloseTest, ClosesAnOpenDeviceOnlyOnceItsThreadEnded)
{
    auto fate = std::make_shared<Fate>();
    SilentCallback callback;

    {
        BoundedAudioDevice device (std::make_unique<GatedDevice> (fate, nullptr, GetParam().calls), "Stand-in", {},
                                   GatedDevice::threadOf);
        ASSERT_EQ (device.open (0, 3, 48000.0, 480), juce::String());
        device.start (&callback);

        if (GetParam().stoppedFirst)
            device.stop();
    }

    EXPECT_EQ (fate->destroyed.load(), GetParam().calls);
    EXPECT_EQ (StandaloneRetiredDevices::count(), GetParam().calls ? 0 : 1);
    EXPECT_EQ (StandaloneRetiredDevices::isAnyWaiting(), !GetParam().calls);

    fate->ioAnswers = true;
    ASSERT_TRUE (awaitRetiredDestroyed());
    EXPECT_TRUE (fate->destroyed.load());
    EXPECT_EQ (fate->threadsRunning.load(), 0);
    EXPECT_FALSE (fate->stoppedUnderItsThread.load()) << "closed or destroyed under its running thread";
    StandaloneDeviceCalls::finishLateReturns();
}

INSTANTIATE_TEST_SUITE_P (Threads, BoundedAudioDeviceCloseTest,
                          ::testing::Values (CallingCase{ true, "Calling" }, CallingCase{ false, "CallingNobody" },
                                             CallingCase{ true, "CallingStoppedFirst", true },
                                             CallingCase{ false, "CallingNobodyStoppedFirst", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

/** The selected item of a device list of JUCE's settings chosen again, as JUCE's list does it
    (its menu, a copy of the list's, runs the item's action and tells the list its id). */
void chooseSelectedItem (juce::ComboBox& list)
{
    const auto menu = *list.getRootMenu();

    for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
    {
        if (item.getItem().itemID != list.getSelectedId())
            continue;

        list.setSelectedId (item.getItem().itemID);
        if (item.getItem().action != nullptr)
            juce::MessageManager::callAsync (item.getItem().action);
    }
}

class StandaloneDeviceReopenTest : public ::testing::TestWithParam<CallingCase>
{
};

// A device still made but not playing (its server restarted under it) chosen again in JUCE's
// settings, the same item: JUCE's list and manager ignore that; it is closed (or left) and made
// and opened anew, the open through the bounded calls.
TEST_P (StandaloneDeviceReopenTest, ChoosingTheSelectedDeviceOpensItAgain)
{
    auto fate = std::make_shared<Fate>();
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<BoundedAudioDeviceType> (
        "Stand-in", [&] { return std::make_unique<GatedType> (nullptr, fate, nullptr, GetParam().calls); },
        GatedDevice::threadOf));
    manager.setCurrentAudioDeviceType ("Stand-in", true);

    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Stand-in";
    setup.inputDeviceName.clear();
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    const auto opensBefore = fate->opens.load();

    int told = 0;
    StandaloneDeviceReopen reopen (manager, [&] { ++told; });
    juce::AudioDeviceSelectorComponent settings (manager, 0, 0, 1, 2, false, false, false, false);
    settings.setSize (500, 400);
    reopen.arm (settings);

    juce::ComboBox* outputs = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (auto* list = dynamic_cast<juce::ComboBox*> (child);
                list != nullptr && list->getNumItems() == 2 && list->getItemText (0) == "Stand-in")
                outputs = list;

            find (*child);
        }
    };
    find (settings);
    ASSERT_NE (outputs, nullptr) << "no list in the settings shows the device";

    chooseSelectedItem (*outputs);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return told > 0; })) << "choosing the device again opened nothing";

    EXPECT_EQ (told, 1);
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "Stand-in");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    EXPECT_EQ (fate->opens.load(), opensBefore + 1);
    EXPECT_FALSE (fate->openedUnbounded.load());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (manager.getCurrentAudioDevice()->isOpen());
    EXPECT_FALSE (fate->stoppedUnderItsThread.load()) << "closed or destroyed under its running thread";
    manager.closeAudioDevice();
    fate->ioAnswers = true;
    EXPECT_TRUE (awaitRetiredDestroyed());
}

INSTANTIATE_TEST_SUITE_P (Threads, StandaloneDeviceReopenTest,
                          ::testing::Values (CallingCase{ true, "Calling" }, CallingCase{ false, "CallingNobody" }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace kestrune
