#include "ProcessCost.h"
#include "StandalonePipeWirePlaying.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace kestrune
{
namespace
{
using test::alsaDeviceThreads;
using test::countOf;
using test::openFiles;
using test::threadCount;

/** ALSA's "pipewire" PCM as JUCE's list names it: the second way to PipeWire beside "default". */
const char* const pipeWireOutput = "PipeWire Sound Server";

/** The items of the sample rate list in the Standalone's Audio/MIDI settings for the device
    "default", as JUCE lists them. */
juce::StringArray rateListItems()
{
    const std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    alsa->scanForDevices();
    const std::unique_ptr<juce::AudioIODevice> device (alsa->createDevice ("default", "default"));
    juce::StringArray items;

    if (device != nullptr)
        for (auto rate : device->getAvailableSampleRates())
            items.add (juce::String (juce::roundToInt (rate)) + " Hz");

    return items;
}

/**
    The real Standalone playing the PipeWire test source's tone into its sink (input unmuted),
    while the user chooses in its Audio/MIDI settings: JUCE's close of an ALSA device killed a
    thread that waited in PipeWire's plug-in ("killing thread by force", SIGABRT); each drop and
    re-choice left a device behind (threads, files and memory growing); a re-choice opened the
    output alone. Each ends with exit 0 after SIGTERM and nothing killed by force.
*/
class StandalonePipeWireChoiceTest : public test::StandalonePipeWirePlaying
{
protected:
    void SetUp() override
    {
        test::StandalonePipeWirePlaying::SetUp();

        if (!IsSkipped() && !HasFatalFailure())
            startSession (48000.0);
    }

    /** Chooses `output` in the open settings as a user does. */
    ::testing::AssertionResult choose (::Window dialog, const juce::String& output)
    {
        return test::chooseFromList (*app, x.display, dialog, test::StandaloneLayout::settingsOutputList(),
                                     test::outputListItems(), output);
    }

    void expectQuitsCleanly() { expectQuitsWithin (std::chrono::seconds (15)); }
};

// While PipeWire is stopped the user chooses outputs again and again: each choice answers, at
// most one device is left waiting on the server beside the one chosen whatever the number of
// choices, and once the server continues the last output chosen plays with the input, the
// others gone.
TEST_F (StandalonePipeWireChoiceTest, OutputsChosenWhileStoppedPlayOnceItContinues)
{
    ASSERT_TRUE (startHearing());
    const auto items = test::outputListItems();
    ASSERT_TRUE (items.contains ("default") && items.contains (pipeWireOutput)) << items.joinIntoString (", ");

    const auto dialog = test::openAudioSettingsFromOptions (*app, x.display, window);
    ASSERT_NE (dialog, 0u) << app->howItEnded() << "\n" << app->printed();
    session->stopServer();

    for (const auto* output : { pipeWireOutput, "default", pipeWireOutput, "default", pipeWireOutput })
    {
        ASSERT_TRUE (choose (dialog, output)) << app->printed() << "\n" << app->threadStacks();
        // The one that played, waiting on the server, and the one opened for the choices: none
        // more per choice.
        EXPECT_LE (alsaDeviceThreads (app->processId()), 2) << "a device left waiting per choice\n"
                                                            << app->threadStacks();
    }

    session->resumeServer();
    EXPECT_TRUE (awaitHeard ("once the server continued"));
    EXPECT_TRUE (app->awaitWhileRunning ([&] { return alsaDeviceThreads (app->processId()) == 1; }))
        << alsaDeviceThreads (app->processId()) << " ALSA device threads run";

    expectQuitsCleanly();
    expectSettingsWritten (pipeWireOutput);
    EXPECT_EQ (juce::PropertiesFile (StandaloneSettingsFile::optionsFor ("KSN PLX Brellix"))
                   .getXmlValue ("audioSetup")
                   ->getStringAttribute ("audioInputDeviceName"),
               "default");
}
// The user changes the rate while it plays (before: JUCE's open, which closes first, killed the
// thread waiting in PipeWire's plug-in on a loaded machine, and the new rate was not saved):
// it plays at the new rate, saved.
TEST_F (StandalonePipeWireChoiceTest, TheRateChangedPlaysAndIsSaved)
{
    ASSERT_TRUE (startHearing());
    const auto dialog = test::openAudioSettingsFromOptions (*app, x.display, window);
    ASSERT_NE (dialog, 0u) << app->howItEnded() << "\n" << app->printed();

    const auto rates = rateListItems();
    ASSERT_TRUE (
        test::chooseFromList (*app, x.display, dialog, test::StandaloneLayout::settingsRateList(), rates, "44100 Hz"))
        << rates.joinIntoString (", ") << "\n"
        << app->printed();

    EXPECT_TRUE (app->awaitWhileRunning (
        [&]
        {
            const auto saved = juce::parseXML (settingsFile());
            const auto* setup = saved != nullptr ? saved->getChildByAttribute ("name", "audioSetup") : nullptr;
            return setup != nullptr && setup->getChildElement (0) != nullptr &&
                   setup->getChildElement (0)->getDoubleAttribute ("audioDeviceRate") == 44100.0;
        }))
        << "the rate chosen is not saved\n"
        << settingsFile().loadFileAsString();
    EXPECT_TRUE (awaitHeard ("at the new rate"));
    EXPECT_EQ (alsaDeviceThreads (app->processId()), 1);
    expectQuitsCleanly();
}

// Ten times the server is killed (the device fails, and is dropped) and started again, and the
// user chooses the output again as the notice says: the input and the output are heard after
// each re-choice, and what the process holds stays flat after the first (before: threads 9 to
// 39, files 48 to 258, memory 33 to 123 MB over ten, and the input lost).
TEST_F (StandalonePipeWireChoiceTest, TenDropsAndReChoicesHearInputAndOutputAndLeaveNothingBehind)
{
    ASSERT_TRUE (startHearing());
    const auto dialog = test::openAudioSettingsFromOptions (*app, x.display, window);
    ASSERT_NE (dialog, 0u) << app->howItEnded() << "\n" << app->printed();

    struct Held
    {
        int threads = 0, files = 0;
        juce::int64 kilobytes = 0;
    };
    const auto held = [&]
    {
        return Held{ threadCount (app->processId()), openFiles (app->processId()),
                     test::residentKilobytes (app->processId()) };
    };
    const auto leastOf = [] (const Held& a, const Held& b)
    {
        return Held{ juce::jmin (a.threads, b.threads), juce::jmin (a.files, b.files),
                     juce::jmin (a.kilobytes, b.kilobytes) };
    };
    // Once the devices given up have gone (their threads ended, what they held freed): the least
    // of what it holds over a second.
    const auto settled = [&]
    {
        app->awaitWhileRunning ([&] { return alsaDeviceThreads (app->processId()) == 1; });
        auto least = held();
        for (int look = 0; look < 4; ++look)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (250));
            least = leastOf (least, held());
        }
        return least;
    };
    Held afterFirst, last;

    for (int cycle = 1; cycle <= 10; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        const auto stopped = [&] { return countOf (app->printed(), "The audio device stopped"); };
        const auto noticesBefore = stopped();
        session->killServer();
        ASSERT_TRUE (app->awaitWhileRunning ([&] { return stopped() > noticesBefore; }))
            << "no notice that the device stopped\n"
            << app->printed();

        ASSERT_TRUE (session->startServer()) << session->whyNotStarted();
        ASSERT_TRUE (choose (dialog, "default")) << app->printed() << "\n" << app->threadStacks();
        ASSERT_TRUE (awaitHeard ("after the re-choice"));

        if (cycle == 1)
            afterFirst = settled();
        else if (cycle >= 8)
        {
            // glibc keeps up to its trim threshold (8 MB, as the Standalone sets it) resident
            // after a free, so one look may catch that: a leak per cycle shows in each of the
            // last three. (With glibc's own thresholds, which grow after a large free, 20 to 60
            // MB stayed for several cycles in a row.)
            last = cycle == 8 ? settled() : leastOf (last, settled());
        }
    }

    EXPECT_EQ (alsaDeviceThreads (app->processId()), 1);
    // Its playback and capture streams, none left at the server.
    EXPECT_EQ (test::standaloneStreams(), 2);
    EXPECT_LE (last.threads, afterFirst.threads + 2) << afterFirst.threads << " threads after the first";
    EXPECT_LE (last.files, afterFirst.files + 4) << afterFirst.files << " files open after the first";
    EXPECT_LT (last.kilobytes, afterFirst.kilobytes + 32000) << afterFirst.kilobytes << " kB after the first";
    expectQuitsCleanly();
    expectSettingsWritten();
}
} // namespace
} // namespace kestrune
