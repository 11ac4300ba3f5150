#include "StandaloneProcess.h"
#include "product/plugin/StandaloneSettingsCheck.h"
#include "product/plugin/StandaloneSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdlib>

namespace kestrune
{
namespace
{
/** Sets an environment variable for the object's lifetime. */
class ScopedVariable
{
public:
    ScopedVariable (const char* nameToSet, const juce::String& value) : name (nameToSet)
    {
        if (const auto* before = std::getenv (name))
            previous = juce::String (before);
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<juce::String> previous;
};

/** A command's output, or nothing when it could not run or ran longer than the bound. */
std::optional<juce::String> outputOf (const juce::StringArray& command, int boundMs = 15000)
{
    juce::ChildProcess child;

    if (!child.start (command))
        return std::nullopt;

    auto output = child.readAllProcessOutput();

    if (!child.waitForProcessToFinish (boundMs))
    {
        child.kill();
        return std::nullopt;
    }

    return output;
}

/**
    A JACK server on its dummy driver, as a user's sound server, run by the test: killed, stopped
    or left as it is while the Standalone plays through it. Always under the one name this build
    folder's tests use (the environment's default server for every JACK client the test starts):
    a killed server stays in JACK's registry, and too many fresh names keep any new server from
    starting.
*/
class JackServer
{
public:
    explicit JackServer (const juce::File& log)
    {
        juce::StringArray command{ "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256" };
        std::vector<char*> arguments;
        for (const auto& argument : command)
            arguments.push_back (const_cast<char*> (argument.toRawUTF8()));
        arguments.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        if (posix_spawnp (&pid, arguments[0], &actions, nullptr, arguments.data(), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);

        running = pid > 0 && outputOf ({ "jack_wait", "--wait", "--timeout", "15" }).has_value() && isRunning();
    }

    ~JackServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGCONT);
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    bool started() const noexcept { return running; }

    /** Whether the server lists a port whose name starts with `prefix`. */
    static bool hasPortsStartingWith (const juce::String& prefix)
    {
        const auto ports = outputOf ({ "jack_lsp" }, 5000);
        if (!ports.has_value())
            return false;

        for (const auto& port : juce::StringArray::fromLines (*ports))
            if (port.startsWith (prefix))
                return true;

        return false;
    }

    void kill()
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    void stop() { ::kill (pid, SIGSTOP); }

private:
    bool isRunning() const { return ::waitpid (pid, nullptr, WNOHANG) == 0; }

    pid_t pid = -1;
    bool running = false;
};

enum class Server
{
    killed,
    stopped,
    fine
};

enum class WayOut
{
    sigterm,
    closeButton
};

struct AudioServerCase
{
    Server server;
    WayOut wayOut;
    const char* name;
};

void PrintTo (const AudioServerCase& c, std::ostream* out)
{
    *out << c.name;
}

/** Asks the window to close, as its close button in the window manager's frame does. */
void askToClose (::Display* display, ::Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

/**
    The real Standalone playing through ALSA's "default" device, routed by ALSA's jack plug-in to
    a JACK server of the test's, which is killed (a sound server that crashed, an interface
    unplugged), stopped (one that hangs) or left running; then the user quits. It ends by itself
    within a bound, with exit status 0, its settings file written: the audio set-up and the
    plug-in's state the user would come back to.
*/
class StandaloneAudioServerTest : public test::StandaloneHomeTest, public ::testing::WithParamInterface<AudioServerCase>
{
protected:
    void SetUp() override
    {
        test::StandaloneHomeTest::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        // ALSA's default device through JACK, for this HOME only.
        ASSERT_TRUE (tempHome.home().getChildFile (".asoundrc").replaceWithText (R"(pcm.!default {
    type jack
    playback_ports { 0 system:playback_1 1 system:playback_2 }
    capture_ports { 0 system:capture_1 1 system:capture_2 }
}
)"));

        // The audio set-up a user chose: the default device, at the server's rate.
        ASSERT_TRUE (settingsFile().replaceWithText (
            R"(<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default" audioInputDeviceName="default"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
)"));
    }

    juce::File settingsFile() const { return tempHome.configFolder().getChildFile ("KSN PLX Brellix.settings"); }

    // Every JACK client of the test finds this server; none starts one of its own.
    ScopedVariable serverName{ "JACK_DEFAULT_SERVER", KESTRUNE_TEST_JACK_SERVER };
    ScopedVariable noStart{ "JACK_NO_START_SERVER", "1" };
    ScopedVariable noReservation{ "JACK_NO_AUDIO_RESERVATION", "1" };
    // Memory freed under a running thread is overwritten at once, so a use after it shows.
    ScopedVariable perturb{ "MALLOC_PERTURB_", "165" };
};

TEST_P (StandaloneAudioServerTest, QuitsWithinABoundWithItsSettingsWritten)
{
    JackServer server (tempHome.home().getChildFile ("jackd.log"));

    if (!server.started())
        GTEST_SKIP() << "the JACK server did not start (jackd, its dummy driver):\n"
                     << tempHome.home().getChildFile ("jackd.log").loadFileAsString();

    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    ASSERT_TRUE (app.started());
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();

    // It plays through the server: the jack plug-in's playback client, named after the program.
    ASSERT_TRUE (app.awaitWhileRunning ([] { return JackServer::hasPortsStartingWith ("KSN PLX Brellix.P."); }))
        << "the Standalone did not reach the JACK server (ALSA's jack plug-in: libasound2-plugins)\n"
        << app.howItEnded() << "\n"
        << app.printed();

    switch (GetParam().server)
    {
        case Server::killed:
            server.kill();
            break;
        case Server::stopped:
            server.stop();
            break;
        case Server::fine:
            break;
    }

    // The server's end reaches the Standalone's audio thread, stuck in its read then.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    if (GetParam().wayOut == WayOut::sigterm)
        app.signal (SIGTERM);
    else
        askToClose (x.display, window);

    EXPECT_TRUE (app.awaitEnd (std::chrono::seconds (15))) << "still running 15 s after the quit";
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();

    // Written, as the Standalone's reader and JUCE's take it, with what the user set.
    EXPECT_EQ (StandaloneSettingsCheck::check (settingsFile()), SettingsXml::ReadOutcome::parsed);
    juce::PropertiesFile written (StandaloneSettingsFile::optionsFor ("KSN PLX Brellix"));
    ASSERT_TRUE (written.isValidFile());
    EXPECT_TRUE (written.containsKey ("windowX")) << settingsFile().loadFileAsString();

    const auto audioSetup = written.getXmlValue ("audioSetup");
    ASSERT_NE (audioSetup, nullptr) << settingsFile().loadFileAsString();
    EXPECT_EQ (audioSetup->getStringAttribute ("deviceType"), "ALSA");
    EXPECT_EQ (audioSetup->getStringAttribute ("audioOutputDeviceName"), "default");
    EXPECT_EQ (audioSetup->getDoubleAttribute ("audioDeviceRate"), 48000.0);

    juce::MemoryBlock state;
    EXPECT_TRUE (state.fromBase64Encoding (written.getValue ("filterState")) && state.getSize() > 0)
        << settingsFile().loadFileAsString();
}

INSTANTIATE_TEST_SUITE_P (Servers, StandaloneAudioServerTest,
                          ::testing::Values (AudioServerCase{ Server::killed, WayOut::sigterm, "KilledSigterm" },
                                             AudioServerCase{ Server::killed, WayOut::closeButton, "KilledClose" },
                                             AudioServerCase{ Server::stopped, WayOut::sigterm, "StoppedSigterm" },
                                             AudioServerCase{ Server::stopped, WayOut::closeButton, "StoppedClose" },
                                             AudioServerCase{ Server::fine, WayOut::sigterm, "FineSigterm" },
                                             AudioServerCase{ Server::fine, WayOut::closeButton, "FineClose" }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace kestrune
