#pragma once

#include "PipeWireSession.h"
#include "StandaloneDeviceTest.h"
#include "StandaloneHeard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

namespace kestrune::test
{
/**
    The real Standalone playing the PipeWire test source's tone into its sink (its input
    unmuted), with ALSA's "default" device through PipeWire's plug-in under the test's HOME.
*/
class StandalonePipeWirePlaying : public StandaloneDeviceTest
{
protected:
    /** Starts the server and writes the settings: the default devices at `rate`, and at
        `bufferSize` when it is not 0. Skips when the server does not start. */
    void startSession (double rate, int bufferSize = 0)
    {
        session = std::make_unique<PipeWireSession> (tempHome.home());

        if (!session->started())
            GTEST_SKIP() << "PipeWire did not start: " << session->whyNotStarted();

        ASSERT_TRUE (PipeWireSession::routeDefaultToPipeWire (tempHome.home()));
        const auto size =
            bufferSize > 0 ? " audioDeviceBufferSize=\"" + juce::String (bufferSize) + "\"" : juce::String();
        ASSERT_TRUE (settingsFile().replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default" audioInputDeviceName="default"
                 audioDeviceRate=")" + juce::String (rate, 1) +
                                                     "\"" + size + R"(/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
)"));
    }

    /** Starts it (through `launcher`, when given) and waits until its window shows and the tone
        is heard. */
    ::testing::AssertionResult startHearing (const juce::StringArray& launcher = {})
    {
        app = std::make_unique<StandaloneProcess> (tempHome.home().getChildFile ("output"), launcher);
        window = app->awaitWindow (x.display);

        if (window == 0)
            return ::testing::AssertionFailure() << "no window; " << app->howItEnded() << "\n" << app->printed();

        return awaitHeard ("at the start");
    }

    ::testing::AssertionResult awaitHeard (const juce::String& when)
    {
        if (app->awaitWhileRunning ([&] { return heard (tempHome.home()); }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the tone is not heard " << when << "; " << app->howItEnded() << "\n"
                                             << app->printed() << "\n"
                                             << app->threadStacks();
    }

    /** SIGTERM: it ends within `bound` with exit 0, nothing killed by force. */
    void expectQuitsWithin (std::chrono::seconds bound)
    {
        app->signal (SIGTERM);
        EXPECT_TRUE (app->awaitEnd (bound)) << "still running " << bound.count() << " s after the quit:\n"
                                            << app->threadStacks();
        EXPECT_EQ (app->howItEnded(), "exit 0") << app->printed();
        EXPECT_FALSE (app->printed().contains ("killing thread by force") || app->printed().contains ("FATAL"))
            << app->printed();
    }

    std::unique_ptr<PipeWireSession> session;
    std::unique_ptr<StandaloneProcess> app;
    ::Window window = 0;
};
} // namespace kestrune::test
