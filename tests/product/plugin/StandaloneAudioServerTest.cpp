#include "StandaloneProcess.h"
#include "product/plugin/StandaloneSettingsCheck.h"
#include "product/plugin/StandaloneSettingsFile.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>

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

    // JUCE reads the output to its end before it waits: coreutils' timeout bounds the read too
    // (a client of a server that does not answer may never close its output).
    juce::StringArray bounded{ "timeout", "-k", "1", juce::String (juce::jmax (1, boundMs / 1000)) };
    bounded.addArray (command);

    if (!child.start (bounded))
        return std::nullopt;

    auto output = child.readAllProcessOutput();

    if (!child.waitForProcessToFinish (boundMs))
    {
        child.kill();
        return std::nullopt;
    }

    return output;
}

/** Whether the process has a file whose path holds `name` mapped (a library it loaded). */
bool mapsFile (pid_t process, const char* name)
{
    return juce::File ("/proc/" + juce::String (process) + "/maps").loadFileAsString().contains (name);
}

/** A server process of the test's (a sound server, a session bus), its output in a log file;
    ended as it ends (SIGTERM) or killed, and always reaped. */
class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess() { end(); }

    ServerProcess (const ServerProcess&) = delete;
    ServerProcess& operator= (const ServerProcess&) = delete;

    bool spawn (const juce::StringArray& command, const juce::File& log)
    {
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

    bool isRunning() const { return pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == 0; }
    bool hasProcess() const { return pid > 0; }

    void signal (int signalNumber)
    {
        if (pid > 0)
            ::kill (pid, signalNumber);
    }

    void kill()
    {
        if (pid <= 0)
            return;

        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    /** Ends it as it ends (SIGTERM), killed only when it does not end within ten seconds. */
    void end()
    {
        if (pid <= 0)
            return;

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

        kill();
    }

private:
    pid_t pid = -1;
};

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
            running = spawn() && outputOf ({ "jack_wait", "--wait", "--timeout", "15" }).has_value() &&
                      process.isRunning();
    }

    ~JackServer()
    {
        // A stopped server would, once resumed, wait out its dead clients' time-outs (seconds)
        // before it ends: it is killed, and its name taken back below.
        if (stopped)
            kill();
        else
            process.end();

        // Started again under the killed server's name, then ended as JACK ends: its entry in the
        // registry and its shared memory go.
        if (killed && spawn())
        {
            outputOf ({ "jack_wait", "--wait", "--timeout", "15" });
            process.end();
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
        process.kill();
        killed = true;
    }

    void stop()
    {
        process.signal (SIGSTOP);
        stopped = true;
    }

    /** Lets a stopped server go on, as SIGCONT does. */
    void resume()
    {
        process.signal (SIGCONT);
        stopped = false;
    }

    /** Starts a killed server again under its name, as a user restarts a crashed one; it then
        ends as JACK ends. */
    bool startAgain()
    {
        running = spawn() && outputOf ({ "jack_wait", "--wait", "--timeout", "15" }).has_value() && process.isRunning();

        // Not started: killed again, and its name taken back as a killed server's is.
        if (running)
            killed = false;
        else
            process.kill();

        return running;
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
        return process.spawn ({ "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256" }, log);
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

    const juce::File log;
    ServerProcess process;
    int lockFd = -1;
    bool running = false;
    bool killed = false;
    bool stopped = false;
};

/**
    A PipeWire server of the test's, as a user's session runs it, in a private runtime folder with
    a session bus of its own: pipewire with a null sink (a drop-in in the private HOME's
    configuration), and WirePlumber to link streams to it. ALSA's "pipewire" PCM is Debian's
    pipewire-alsa.
*/
class PipeWireSession
{
public:
    explicit PipeWireSession (const juce::File& homeFolder)
        : home (homeFolder), runtime (homeFolder.getChildFile ("runtime")),
          runtimeVariable ("XDG_RUNTIME_DIR", runtime.getFullPathName()),
          busVariable ("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.getChildFile ("bus").getFullPathName())
    {
        if (!juce::File (pcmPlugin).existsAsFile())
        {
            why = "ALSA's pipewire PCM is not installed (pipewire-alsa)";
            return;
        }

        runtime.createDirectory();
        ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
        const auto dropIn = home.getChildFile (".config/pipewire/pipewire.conf.d/devices.conf");
        dropIn.create();
        // No hardware: a sink that plays into nothing, and a source that plays a tone.
        dropIn.replaceWithText (R"(context.spa-libs = { audiotestsrc = audiotestsrc/libspa-audiotestsrc }
context.objects = [
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = "test-sink" media.class = Audio/Sink
               audio.position = [ FL FR ] object.linger = true } }
    { factory = adapter
      args = { factory.name = audiotestsrc node.name = "test-source" media.class = Audio/Source
               audio.position = [ FL FR ] object.linger = true } }
]
)");

        if (!bus.spawn ({ "dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--address=unix:path=" + runtime.getChildFile ("bus").getFullPathName() },
                        log()))
        {
            why = "dbus-daemon did not start";
            return;
        }

        running = startServer();
        if (!running)
            why = "pipewire or wireplumber did not start:\n" + log().loadFileAsString();
    }

    ~PipeWireSession()
    {
        sessionManager.end();
        server.end();
        bus.end();
    }

    PipeWireSession (const PipeWireSession&) = delete;
    PipeWireSession& operator= (const PipeWireSession&) = delete;

    bool started() const noexcept { return running; }
    juce::String whyNotStarted() const { return why; }

    /** Starts pipewire and WirePlumber, and waits until the sink is listed. */
    bool startServer()
    {
        if (!server.spawn ({ "pipewire" }, log()) || !sessionManager.spawn ({ "wireplumber" }, log()))
            return false;

        // A safety net only: the sink is listed within a second or two.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (std::chrono::steady_clock::now() < deadline)
        {
            if (listsNode ("test-sink"))
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return false;
    }

    /** Kills the server as a crash (or an update's restart) does; WirePlumber goes with it. */
    void killServer()
    {
        server.kill();
        sessionManager.kill();
    }

    /** Whether the server lists a node whose name holds `name`. */
    static bool listsNode (const juce::String& name)
    {
        const auto nodes = outputOf ({ "pw-cli", "ls", "Node" }, 5000);
        return nodes.has_value() && nodes->contains ("node.name = \"") && nodes->contains (name);
    }

private:
    static constexpr const char* pcmPlugin = "/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pipewire.so";

    juce::File log() const { return home.getChildFile ("pipewire.log"); }

    const juce::File home, runtime;
    ScopedVariable runtimeVariable, busVariable;
    ServerProcess bus, server, sessionManager;
    bool running = false;
    juce::String why;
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

/** The real Standalone under a private HOME whose ALSA "default" device goes to a JACK server
    of the test's (ALSA's jack plug-in), and whose settings choose that device. */
class StandaloneDeviceTest : public test::StandaloneHomeTest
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

    /** The settings file reads back, as the Standalone's reader and JUCE's take it, with what
        the user set: the audio set-up chosen, the window's place and the plug-in's state. */
    void expectSettingsWritten (const juce::String& outputDevice = "default") const
    {
        EXPECT_NE (StandaloneSettingsCheck::check (settingsFile()).document, nullptr);
        juce::PropertiesFile written (StandaloneSettingsFile::optionsFor ("KSN PLX Brellix"));
        ASSERT_TRUE (written.isValidFile());
        EXPECT_TRUE (written.containsKey ("windowX")) << settingsFile().loadFileAsString();

        const auto audioSetup = written.getXmlValue ("audioSetup");
        ASSERT_NE (audioSetup, nullptr) << settingsFile().loadFileAsString();
        EXPECT_EQ (audioSetup->getStringAttribute ("deviceType"), "ALSA");
        EXPECT_EQ (audioSetup->getStringAttribute ("audioOutputDeviceName"), outputDevice);
        EXPECT_EQ (audioSetup->getDoubleAttribute ("audioDeviceRate"), 48000.0);

        juce::MemoryBlock state;
        EXPECT_TRUE (state.fromBase64Encoding (written.getValue ("filterState")) && state.getSize() > 0)
            << settingsFile().loadFileAsString();
    }

    // Every JACK client of the test finds this server; none starts one of its own.
    ScopedVariable serverName{ "JACK_DEFAULT_SERVER", KESTRUNE_TEST_JACK_SERVER };
    ScopedVariable noStart{ "JACK_NO_START_SERVER", "1" };
    ScopedVariable noReservation{ "JACK_NO_AUDIO_RESERVATION", "1" };
    // Memory freed under a running thread is overwritten at once, so a use after it shows.
    ScopedVariable perturb{ "MALLOC_PERTURB_", "165" };
};

/**
    The real Standalone playing through ALSA's "default" device, routed by ALSA's jack plug-in to
    a JACK server of the test's, which is killed (a sound server that crashed, an interface
    unplugged), stopped (one that hangs) or left running; then the user quits. It ends by itself
    within a bound, with exit status 0, its settings file written: the audio set-up and the
    plug-in's state the user would come back to.
*/
class StandaloneAudioServerTest : public StandaloneDeviceTest, public ::testing::WithParamInterface<AudioServerCase>
{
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

    expectSettingsWritten();
}

INSTANTIATE_TEST_SUITE_P (Servers, StandaloneAudioServerTest,
                          ::testing::Values (AudioServerCase{ Server::killed, WayOut::sigterm, "KilledSigterm" },
                                             AudioServerCase{ Server::killed, WayOut::closeButton, "KilledClose" },
                                             AudioServerCase{ Server::stopped, WayOut::sigterm, "StoppedSigterm" },
                                             AudioServerCase{ Server::stopped, WayOut::closeButton, "StoppedClose" },
                                             AudioServerCase{ Server::fine, WayOut::sigterm, "FineSigterm" },
                                             AudioServerCase{ Server::fine, WayOut::closeButton, "FineClose" }),
                          [] (const auto& info) { return std::string (info.param.name); });

/** A device that hangs from the start: a JACK server stopped before it, or ALSA's file plug-in
    writing into a FIFO that nobody opens (no server at all). */
enum class Hang
{
    jackStopped,
    fifo
};

enum class Quit
{
    sighup,
    sigint,
    closeButton,
    sigtermAtOnce // as soon as its window shows, while its device is scanned
};

struct HangCase
{
    Hang hang;
    Quit quit;
    const char* name;
};

void PrintTo (const HangCase& c, std::ostream* out)
{
    *out << c.name;
}

/**
    The Standalone started beside a device that hangs in every call: its window shows and answers,
    it says that the audio device does not answer, and every way out ends it within a bound with
    exit status 0 and its settings written, the audio set-up chosen kept (before: the window's
    thread waited without end in the device's scan, deaf to every signal and close request).
*/
class StandaloneHangingDeviceTest : public StandaloneDeviceTest, public ::testing::WithParamInterface<HangCase>
{
};

/** Makes ALSA's "default" device in `home` hang from the start: a JACK server of the test's,
    stopped (returned, unstarted when it could not start), or ALSA's file plug-in writing into
    `fifo`, made here, which nobody opens. */
std::unique_ptr<JackServer> makeDeviceHang (Hang hang, const juce::File& home, const juce::File& fifo)
{
    if (hang == Hang::jackStopped)
    {
        auto server = std::make_unique<JackServer> (home.getChildFile ("jackd.log"));

        if (server->started())
            server->stop();

        return server;
    }

    EXPECT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (home.getChildFile (".asoundrc").replaceWithText (
        "pcm.!default { type file slave.pcm \"null\" file \"" + fifo.getFullPathName() + "\" format \"raw\" }\n"));
    return nullptr;
}

TEST_P (StandaloneHangingDeviceTest, AnswersAndQuitsWithinABound)
{
    const auto server = makeDeviceHang (GetParam().hang, tempHome.home(), tempHome.home().getChildFile ("nobody-reads"));

    if (server != nullptr && !server->started())
        GTEST_SKIP() << "the JACK server did not start: " << server->whyNotStarted();

    ASSERT_FALSE (HasFailure());

    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    ASSERT_TRUE (app.started());

    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed() << "\n" << app.threadStacks();

    if (GetParam().quit == Quit::sigtermAtOnce)
    {
        app.signal (SIGTERM);
    }
    else
    {
        // Past the device's start, which did not return: the window's thread goes on.
        ASSERT_TRUE (app.awaitWhileRunning ([&] { return app.printed().contains ("does not answer"); }))
            << app.howItEnded() << "\n" << app.printed() << "\n" << app.threadStacks();

        switch (GetParam().quit)
        {
            case Quit::sighup: app.signal (SIGHUP); break;
            case Quit::sigint: app.signal (SIGINT); break;
            case Quit::closeButton: test::askToClose (x.display, window); break;
            case Quit::sigtermAtOnce: break;
        }
    }

    EXPECT_TRUE (app.awaitEnd (std::chrono::seconds (15))) << "still running 15 s after the quit:\n"
                                                           << app.threadStacks();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().contains ("FATAL")) << app.printed();
    expectSettingsWritten();
}

INSTANTIATE_TEST_SUITE_P (
    Devices, StandaloneHangingDeviceTest,
    ::testing::Values (HangCase{ Hang::jackStopped, Quit::closeButton, "JackStoppedClose" },
                       HangCase{ Hang::jackStopped, Quit::sighup, "JackStoppedSighup" },
                       HangCase{ Hang::jackStopped, Quit::sigtermAtOnce, "JackStoppedSigtermWhileScanned" },
                       HangCase{ Hang::fifo, Quit::sigint, "FifoSigint" },
                       HangCase{ Hang::fifo, Quit::closeButton, "FifoClose" },
                       HangCase{ Hang::fifo, Quit::sigtermAtOnce, "FifoSigtermWhileScanned" }),
    [] (const auto& info) { return std::string (info.param.name); });

/** Reads a FIFO from another thread, a little slower than a device's rate, as long as it lives:
    the reader that ALSA's file plug-in waits for. Holding it open, it keeps the writer's next
    open from waiting too. */
class FifoReader
{
public:
    explicit FifoReader (const juce::File& fifo)
        : fd (::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        if (fd >= 0)
            thread = std::thread ([this] { run(); });
    }

    ~FifoReader()
    {
        reading = false;
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            ::close (fd);
    }

    FifoReader (const FifoReader&) = delete;
    FifoReader& operator= (const FifoReader&) = delete;

    bool isOpen() const noexcept { return fd >= 0; }
    std::uint64_t bytesRead() const noexcept { return bytes.load(); }

private:
    void run()
    {
        pthread_setname_np (pthread_self(), "FIFO reader");
        char buffer[4096];

        // About 100 kB a second: below any device's rate, so it never looks faster than its rate.
        while (reading)
        {
            if (const auto got = ::read (fd, buffer, sizeof (buffer)); got > 0)
                bytes += (std::uint64_t) got;

            std::this_thread::sleep_for (std::chrono::milliseconds (40));
        }
    }

    const int fd;
    std::atomic<bool> reading{ true };
    std::atomic<std::uint64_t> bytes{ 0 };
    std::thread thread;
};

struct LateDeviceCase
{
    Hang hang;
    const char* name;
};

void PrintTo (const LateDeviceCase& c, std::ostream* out)
{
    *out << c.name;
}

/**
    A device that hangs from the start answers late: the JACK server stopped before the start is
    continued, or a reader opens the FIFO. With no user action the Standalone then plays through
    it and its notice goes, and the quit ends it with exit status 0 and its settings written
    (before: the device stayed shut, "does not answer", until chosen again in its settings).
*/
class StandaloneLateDeviceTest : public StandaloneDeviceTest, public ::testing::WithParamInterface<LateDeviceCase>
{
};

TEST_P (StandaloneLateDeviceTest, PlaysOnceTheDeviceAnswersLate)
{
    const auto fifo = tempHome.home().getChildFile ("read-later");
    const auto server = makeDeviceHang (GetParam().hang, tempHome.home(), fifo);

    if (server != nullptr && !server->started())
        GTEST_SKIP() << "the JACK server did not start: " << server->whyNotStarted();

    ASSERT_FALSE (HasFailure());

    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    ASSERT_TRUE (app.started());
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed() << "\n" << app.threadStacks();

    ASSERT_TRUE (app.awaitWhileRunning ([&] { return app.printed().contains ("does not answer"); }))
        << app.howItEnded() << "\n" << app.printed() << "\n" << app.threadStacks();
    ASSERT_TRUE (app.settledPixels (x.display, window, test::showsDeviceNotice).isValid())
        << "the notice is not where the test looks for it\n" << app.printed();

    // The server answers now.
    std::unique_ptr<FifoReader> reader;

    if (server != nullptr)
    {
        server->resume();
    }
    else
    {
        reader = std::make_unique<FifoReader> (fifo);
        ASSERT_TRUE (reader->isOpen());
    }

    EXPECT_TRUE (app.awaitWhileRunning (
        [&]
        {
            return server != nullptr ? JackServer::hasPortsStartingWith ("KSN PLX Brellix.P.")
                                     : reader->bytesRead() > 64 * 1024;
        }))
        << "the device does not play once it answered\n"
        << app.howItEnded() << "\n"
        << app.printed() << "\n"
        << app.threadStacks();
    EXPECT_TRUE (
        app.settledPixels (x.display, window, [] (const juce::Image& image) { return !test::showsDeviceNotice (image); })
            .isValid())
        << "the notice stays\n" << app.howItEnded() << "\n" << app.printed();

    app.signal (SIGTERM);
    EXPECT_TRUE (app.awaitEnd (std::chrono::seconds (15))) << "still running 15 s after the quit:\n"
                                                           << app.threadStacks();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().contains ("FATAL")) << app.printed();
    expectSettingsWritten();
}

INSTANTIATE_TEST_SUITE_P (Devices, StandaloneLateDeviceTest,
                          ::testing::Values (LateDeviceCase{ Hang::jackStopped, "JackContinued" },
                                             LateDeviceCase{ Hang::fifo, "FifoReadLater" }),
                          [] (const auto& info) { return std::string (info.param.name); });

/** The Standalone's CPU time so far, in seconds (user and system, all threads). */
double cpuSeconds (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // The fields after the program's name, which may hold spaces, from its closing parenthesis.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    return (fields[12].getDoubleValue() + fields[13].getDoubleValue()) / (double) ::sysconf (_SC_CLK_TCK);
}

/** Its resident memory, in kB. */
juce::int64 residentKilobytes (pid_t pid)
{
    const auto status = juce::StringArray::fromLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString());
    for (const auto& line : status)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return 0;
}

/**
    The Standalone playing through PipeWire (ALSA's "pipewire" PCM) when the server is killed and
    started again, as a crash or an update of it does: the device, failing again and again, is
    stopped (before: JUCE's ALSA thread recovered in a loop, a core busy and the memory growing by
    megabytes a second until the quit), the window says so, and the quit still ends it with exit
    status 0 and its settings written.
*/
class StandalonePipeWireTest : public StandaloneDeviceTest
{
};

TEST_F (StandalonePipeWireTest, AKilledServerStopsTheDeviceInsteadOfSpinning)
{
    PipeWireSession session (tempHome.home());

    if (!session.started())
        GTEST_SKIP() << "PipeWire did not start: " << session.whyNotStarted();

    ASSERT_TRUE (tempHome.home().getChildFile (".asoundrc").replaceWithText (
        "pcm.!default { type pipewire playback_node \"-1\" capture_node \"-1\" }\nctl.!default { type pipewire }\n"));

    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    ASSERT_TRUE (app.started());
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();

    // Playing through PipeWire: its stream listed by the server, or (where the server's client
    // tool does not answer while it plays) ALSA's pipewire plug-in loaded for a second.
    std::optional<std::chrono::steady_clock::time_point> pluginSeen;
    ASSERT_TRUE (app.awaitWhileRunning (
        [&]
        {
            if (!pluginSeen && mapsFile (app.processId(), "libasound_module_pcm_pipewire"))
                pluginSeen = std::chrono::steady_clock::now();

            return (pluginSeen && std::chrono::steady_clock::now() - *pluginSeen > std::chrono::seconds (1)) ||
                   PipeWireSession::listsNode ("PipeWire ALSA [KSN PLX Brellix]");
        }))
        << "the Standalone did not reach PipeWire\n" << app.howItEnded() << "\n" << app.printed();

    session.killServer();

    ASSERT_TRUE (app.awaitWhileRunning ([&] { return app.printed().contains ("The audio device stopped"); }))
        << "no notice that the device stopped\n" << app.howItEnded() << "\n" << app.printed();

    // Stopped: over a few seconds it takes a small part of a core, and its memory stays (a
    // device spinning in its recovery took most of a core and grew by about 7 MB a second).
    const auto cpuBefore = cpuSeconds (app.processId());
    const auto memoryBefore = residentKilobytes (app.processId());
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::seconds (3));
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
    EXPECT_LT (cpuSeconds (app.processId()) - cpuBefore, wall / 3) << "a core still busy after the device stopped";
    EXPECT_LT (residentKilobytes (app.processId()) - memoryBefore, 8000) << "memory still growing";

    // The server back, as after an update: the quit ends it as always.
    ASSERT_TRUE (session.startServer()) << session.whyNotStarted();
    app.signal (SIGTERM);
    EXPECT_TRUE (app.awaitEnd (std::chrono::seconds (15))) << "still running 15 s after the quit:\n"
                                                           << app.threadStacks();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    expectSettingsWritten();
}

/** The items of the Standalone's output list in its Audio/MIDI settings: what JUCE's ALSA type
    lists under the test's HOME (its scan opens nothing while "default" is among ALSA's name
    hints), then "none". */
juce::StringArray outputListItems()
{
    const std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    alsa->scanForDevices();
    auto items = alsa->getDeviceNames (false);
    items.add ("<< none >>");
    return items;
}

/** A window of the Standalone, as the X server shows it now. */
bool windowShows (::Display* display, ::Window window, const std::function<bool (const juce::Image&)>& wanted)
{
    const auto pixels = test::grabXWindowPixels (display, window);
    return pixels.isValid() && wanted (pixels);
}

/** How the user leaves: a signal, or (0) the main window's close button; and whether the user
    chooses at once or only once the window says that the device stopped (it was dropped). */
struct LeaveCase
{
    int signal;
    const char* name;
    bool afterTheDrop = false;
};

void PrintTo (const LeaveCase& c, std::ostream* out)
{
    *out << c.name;
}

/** A second output through the test's JACK server, listed by ALSA's name hints. */
const char* const secondJackOutput = "Second JACK output";

/**
    The Standalone playing through JACK when the server hangs (stopped), and the user chooses
    another output of it in Audio/MIDI Settings: the window comes back from the device and says
    that it does not answer, its windows still answer, and every way out ends it within a bound
    with exit status 0 and its settings written, holding the output the user chose last.
*/
class StandaloneDeviceChoiceTest : public StandaloneDeviceTest, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P (StandaloneDeviceChoiceTest, AnotherOutputChosenWhileTheServerHangsAnswersAndIsWritten)
{
    JackServer server (tempHome.home().getChildFile ("jackd.log"));

    if (!server.started())
        GTEST_SKIP() << "the JACK server did not start: " << server.whyNotStarted();

    ASSERT_TRUE (tempHome.home().getChildFile (".asoundrc").appendText (juce::String (R"(pcm.second {
    type jack
    playback_ports { 0 system:playback_1 1 system:playback_2 }
    hint { show on description ")") + secondJackOutput + "\" }\n}\n"));

    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    ASSERT_TRUE (app.started());
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();
    ASSERT_TRUE (app.awaitWhileRunning ([] { return JackServer::hasPortsStartingWith ("KSN PLX Brellix.P."); }))
        << app.howItEnded() << "\n"
        << app.printed();

    server.stop();

    if (GetParam().afterTheDrop)
    {
        ASSERT_TRUE (app.awaitWhileRunning ([&] { return app.printed().contains ("The audio device stopped"); }))
            << app.howItEnded() << "\n"
            << app.printed();
    }

    const auto dialog = test::openAudioSettings (app, x.display, window);
    ASSERT_NE (dialog, 0u) << app.howItEnded() << "\n" << app.printed() << "\n" << app.threadStacks();
    ASSERT_TRUE (test::chooseFromList (app, x.display, dialog, test::StandaloneLayout::settingsOutputList(),
                                       outputListItems(), secondJackOutput))
        << app.printed() << "\n"
        << app.threadStacks();

    // Back from the device within its bound, the window says so.
    ASSERT_TRUE (app.awaitWhileRunning ([&] { return app.printed().contains ("does not answer"); }))
        << app.howItEnded() << "\n"
        << app.printed() << "\n"
        << app.threadStacks();
    EXPECT_TRUE (app.awaitWhileRunning ([&] { return windowShows (x.display, window, test::showsDeviceNotice); }))
        << "no notice in the title bar";

    // Hearing nothing, the user chooses it again: the settings still answer.
    EXPECT_TRUE (test::chooseFromList (app, x.display, dialog, test::StandaloneLayout::settingsOutputList(),
                                       outputListItems(), secondJackOutput))
        << app.printed() << "\n"
        << app.threadStacks();

    for (const auto& [shown, name] : { std::pair (dialog, "settings-device-does-not-answer"),
                                       std::pair (window, "standalone-device-does-not-answer") })
        if (const auto pixels = test::grabXWindowPixels (x.display, shown); pixels.isValid())
            test::saveStandaloneSnapshot (pixels, name);

    if (GetParam().signal == 0)
        test::askToClose (x.display, window);
    else
        app.signal (GetParam().signal);

    EXPECT_TRUE (app.awaitEnd (std::chrono::seconds (15))) << "still running 15 s after the quit:\n"
                                                           << app.threadStacks();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().contains ("FATAL") || app.printed().containsIgnoreCase ("assert")) << app.printed();
    expectSettingsWritten (secondJackOutput);
}

INSTANTIATE_TEST_SUITE_P (WaysOut, StandaloneDeviceChoiceTest,
                          ::testing::Values (LeaveCase{ 0, "CloseButton" }, LeaveCase{ SIGTERM, "Sigterm" },
                                             LeaveCase{ SIGHUP, "Sighup" }, LeaveCase{ SIGINT, "Sigint" },
                                             LeaveCase{ SIGTERM, "SigtermAfterTheDrop", true },
                                             LeaveCase{ 0, "CloseButtonAfterTheDrop", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

enum class SoundServer
{
    jack,
    pipeWire
};

struct RestartCase
{
    SoundServer server;
    const char* name;
};

void PrintTo (const RestartCase& c, std::ostream* out)
{
    *out << c.name;
}

/**
    The Standalone playing when its sound server is killed (the window says that the device
    stopped) and started again, as after a crash or an update; the user then chooses the same
    output again in Audio/MIDI Settings: it plays again through the new server, and the notice
    goes.
*/
class StandaloneDeviceRestartTest : public StandaloneDeviceTest, public ::testing::WithParamInterface<RestartCase>
{
};

TEST_P (StandaloneDeviceRestartTest, TheSameOutputChosenAgainPlaysAgain)
{
    // The case's server, and how to kill it, start it again and see the Standalone play through it.
    std::unique_ptr<JackServer> jack;
    std::unique_ptr<PipeWireSession> pipeWire;
    std::function<void()> killServer;
    std::function<bool()> startServer, plays;

    if (GetParam().server == SoundServer::jack)
    {
        jack = std::make_unique<JackServer> (tempHome.home().getChildFile ("jackd.log"));

        if (!jack->started())
            GTEST_SKIP() << "the JACK server did not start: " << jack->whyNotStarted();

        killServer = [&] { jack->kill(); };
        startServer = [&] { return jack->startAgain(); };
        plays = [] { return JackServer::hasPortsStartingWith ("KSN PLX Brellix.P."); };
    }
    else
    {
        pipeWire = std::make_unique<PipeWireSession> (tempHome.home());

        if (!pipeWire->started())
            GTEST_SKIP() << "PipeWire did not start: " << pipeWire->whyNotStarted();

        ASSERT_TRUE (tempHome.home()
                         .getChildFile (".asoundrc")
                         .replaceWithText ("pcm.!default { type pipewire playback_node \"-1\" capture_node \"-1\" "
                                           "}\nctl.!default { type pipewire }\n"));
        killServer = [&] { pipeWire->killServer(); };
        startServer = [&] { return pipeWire->startServer(); };
        plays = [] { return PipeWireSession::listsNode ("PipeWire ALSA [KSN PLX Brellix]"); };
    }

    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    ASSERT_TRUE (app.started());
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();
    ASSERT_TRUE (app.awaitWhileRunning (plays)) << "it never played\n" << app.howItEnded() << "\n" << app.printed();

    killServer();
    ASSERT_TRUE (app.awaitWhileRunning ([&] { return app.printed().contains ("The audio device stopped"); }))
        << "no notice that the device stopped\n"
        << app.howItEnded() << "\n"
        << app.printed();
    ASSERT_TRUE (app.awaitWhileRunning ([&] { return windowShows (x.display, window, test::showsDeviceNotice); }))
        << "no notice in the title bar";

    ASSERT_TRUE (startServer()) << "the server did not start again";
    const auto dialog = test::openAudioSettings (app, x.display, window);
    ASSERT_NE (dialog, 0u) << app.howItEnded() << "\n" << app.printed() << "\n" << app.threadStacks();
    ASSERT_TRUE (test::chooseFromList (app, x.display, dialog, test::StandaloneLayout::settingsOutputList(),
                                       outputListItems(), "default"))
        << app.printed() << "\n"
        << app.threadStacks();

    EXPECT_TRUE (app.awaitWhileRunning (plays)) << "it does not play again\n"
                                                << app.howItEnded() << "\n"
                                                << app.printed();
    EXPECT_TRUE (app.awaitWhileRunning (
        [&]
        {
            return windowShows (x.display, window,
                                [] (const juce::Image& image) { return !test::showsDeviceNotice (image); });
        }))
        << "the notice stays";

    app.signal (SIGTERM);
    EXPECT_TRUE (app.awaitEnd (std::chrono::seconds (15))) << "still running 15 s after the quit:\n"
                                                           << app.threadStacks();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().contains ("FATAL") || app.printed().containsIgnoreCase ("assert")) << app.printed();
    expectSettingsWritten();
}

INSTANTIATE_TEST_SUITE_P (Servers, StandaloneDeviceRestartTest,
                          ::testing::Values (RestartCase{ SoundServer::jack, "Jack" },
                                             RestartCase{ SoundServer::pipeWire, "PipeWire" }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace kestrune
