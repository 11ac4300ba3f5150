#include "StandaloneProcess.h"
#include "product/plugin/StandaloneSettingsCheck.h"
#include "product/plugin/StandaloneSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdlib>
#include <sys/file.h>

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
    or left as it is while the Standalone plays through it. Always under the one name every run of
    these tests uses (the environment's default server for every JACK client the test starts): a
    killed server stays in JACK's registry, its memory with it, until a server of its name starts
    again, and eight names fill the registry. So one run at a time holds the name (a lock file
    beside the registry's own), a killed server's name is started again and ended as JACK ends,
    and the semaphores its clients left are removed: nothing of a run stays behind.
*/
class JackServer
{
public:
    explicit JackServer (const juce::File& logFile) : log (logFile)
    {
        if (takeTheName())
            running = spawn() && outputOf ({ "jack_wait", "--wait", "--timeout", "15" }).has_value() && isRunning();
    }

    ~JackServer()
    {
        // A stopped server would, once resumed, wait out its dead clients' time-outs (seconds)
        // before it ends: it is killed, and its name taken back below.
        if (pid > 0 && stopped)
            kill();
        else if (pid > 0)
            end();

        // Started again under the killed server's name, then ended as JACK ends: its entry in the
        // registry and its shared memory go.
        if (killed && spawn())
        {
            outputOf ({ "jack_wait", "--wait", "--timeout", "15" });
            end();
        }

        if (lockFd >= 0)
        {
            removeSemaphores();
            ::close (lockFd);
        }
    }

    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    bool started() const noexcept { return running; }

    /** Why it did not start, for the skip's message. */
    juce::String whyNotStarted() const
    {
        return lockFd < 0 ? "another run of these tests held the server's name for two minutes"
                          : "jackd's dummy driver:\n" + log.loadFileAsString();
    }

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
        killed = true;
    }

    void stop()
    {
        ::kill (pid, SIGSTOP);
        stopped = true;
    }

private:
    /** Waits, at most two minutes, for another run from another build folder to end with it. */
    bool takeTheName()
    {
        const auto path = "/dev/shm/" + juce::String (KESTRUNE_TEST_JACK_SERVER) + ".lock";
        const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

        for (int wait = 0; fd >= 0 && wait < 1200; ++wait)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            {
                lockFd = fd;
                return true;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        if (fd >= 0)
            ::close (fd);

        return false;
    }

    bool spawn()
    {
        const juce::StringArray command{ "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256" };
        std::vector<char*> arguments;
        for (const auto& argument : command)
            arguments.push_back (const_cast<char*> (argument.toRawUTF8()));
        arguments.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        if (posix_spawnp (&pid, arguments[0], &actions, nullptr, arguments.data(), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
        return pid > 0;
    }

    /** Ends the server as JACK ends (SIGTERM: it leaves the registry), killed only when it does
        not end within ten seconds. */
    void end()
    {
        ::kill (pid, SIGTERM);

        for (int wait = 0; wait < 200; ++wait)
        {
            if (::waitpid (pid, nullptr, WNOHANG) == pid)
            {
                pid = -1;
                return;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    /** The semaphores of the server's clients (a Standalone that ended with its device open
        leaves its own), named "jack_sem.<uid>_<server>_<client>". */
    static void removeSemaphores()
    {
        const auto prefix =
            "jack_sem." + juce::String ((int) ::getuid()) + "_" + juce::String (KESTRUNE_TEST_JACK_SERVER) + "_";

        for (const auto& entry :
             juce::RangedDirectoryIterator (juce::File ("/dev/shm"), false, prefix + "*", juce::File::findFiles))
            ::unlink (entry.getFile().getFullPathName().toRawUTF8());
    }

    bool isRunning() const { return ::waitpid (pid, nullptr, WNOHANG) == 0; }

    const juce::File log;
    pid_t pid = -1;
    int lockFd = -1;
    bool running = false;
    bool killed = false;
    bool stopped = false;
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
        GTEST_SKIP() << "the JACK server did not start: " << server.whyNotStarted();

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
        test::askToClose (x.display, window);

    EXPECT_TRUE (app.awaitEnd (std::chrono::seconds (15))) << "still running 15 s after the quit:\n"
                                                           << app.threadStacks();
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
