#include "FifoReader.h"
#include "PipeWireSession.h"
#include "ProcessCost.h"
#include "StandaloneAlsaConfig.h"
#include "StandaloneDeviceTest.h"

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
using test::costOver;
using test::cpuSeconds;
using test::mapsFile;
using test::outputListItems;
using test::outputOf;
using test::PipeWireSession;
using test::residentKilobytes;
using test::ScopedVariable;
using test::ServerProcess;
using test::StandaloneDeviceTest;
using test::windowShows;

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
            running =
                spawn() && outputOf ({ "jack_wait", "--wait", "--timeout", "15" }).has_value() && process.isRunning();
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
        << "the Standalone did not reach the JACK server (ALSA's jack plug-in: tools/private-alsa-plugins.sh)\n"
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

/** The ALSA modules (libasound_module_*) that `process` has loaded, each by its full path. */
juce::StringArray alsaModulesLoaded (pid_t process)
{
    juce::StringArray lines, modules;
    lines.addLines (juce::File ("/proc/" + juce::String (process) + "/maps").loadFileAsString());

    for (const auto& line : lines)
        if (const auto path = line.fromFirstOccurrenceOf ("/", true, false); path.contains ("/libasound_module_"))
            modules.addIfNotAlreadyThere (path);

    return modules;
}

/**
    The Standalone reaches the JACK server through the jack plug-in unpacked into the build folder
    alone: ALSA reads none of the machine's configuration (the conf.d folders, where an installed
    libasound2-plugins puts its devices), only its own and the private ~/.asoundrc, and every ALSA
    module the Standalone loads is an unpacked one, none from the machine's ALSA folder.
*/
class StandaloneJackPlugInTest : public StandaloneDeviceTest
{
};

TEST_F (StandaloneJackPlugInTest, PlaysThroughTheUnpackedPlugInAlone)
{
    const auto config = test::alsaConfigWithoutTheMachines (tempHome.home());
    ASSERT_TRUE (config.existsAsFile()) << "alsa-lib's configuration no longer loads the machine's files as expected";
    const ScopedVariable onlyOurs ("ALSA_CONFIG_PATH", config.getFullPathName());
    const auto module = test::privateAlsaModule ("libasound_module_pcm_jack.so");
    ASSERT_TRUE (module.existsAsFile()) << module.getFullPathName();

    JackServer server (tempHome.home().getChildFile ("jackd.log"));

    if (!server.started())
        GTEST_SKIP() << "the JACK server did not start: " << server.whyNotStarted();

    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.awaitWindow (x.display), 0u) << app.howItEnded() << "\n" << app.printed();
    ASSERT_TRUE (app.awaitWhileRunning ([] { return JackServer::hasPortsStartingWith ("KSN PLX Brellix.P."); }))
        << "the Standalone did not reach the JACK server through the unpacked plug-in\n"
        << app.howItEnded() << "\n"
        << app.printed();

    const auto modules = alsaModulesLoaded (app.processId());
    EXPECT_TRUE (modules.contains (module.getFullPathName())) << modules.joinIntoString ("\n");

    for (const auto& loaded : modules)
        EXPECT_TRUE (juce::File (loaded).isAChildOf (test::privateAlsaPluginsFolder())) << loaded;

    app.signal (SIGTERM);
    EXPECT_TRUE (app.awaitEnd (std::chrono::seconds (15))) << "still running 15 s after the quit:\n"
                                                           << app.threadStacks();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
}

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

    EXPECT_TRUE (test::routeDefaultToFifo (home, fifo));
    return nullptr;
}

TEST_P (StandaloneHangingDeviceTest, AnswersAndQuitsWithinABound)
{
    const auto server =
        makeDeviceHang (GetParam().hang, tempHome.home(), tempHome.home().getChildFile ("nobody-reads"));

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
            << app.howItEnded() << "\n"
            << app.printed() << "\n"
            << app.threadStacks();

        switch (GetParam().quit)
        {
            case Quit::sighup:
                app.signal (SIGHUP);
                break;
            case Quit::sigint:
                app.signal (SIGINT);
                break;
            case Quit::closeButton:
                test::askToClose (x.display, window);
                break;
            case Quit::sigtermAtOnce:
                break;
        }
    }

    EXPECT_TRUE (app.awaitEnd (std::chrono::seconds (15))) << "still running 15 s after the quit:\n"
                                                           << app.threadStacks();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().contains ("FATAL")) << app.printed();
    expectSettingsWritten();
}

INSTANTIATE_TEST_SUITE_P (Devices, StandaloneHangingDeviceTest,
                          ::testing::Values (HangCase{ Hang::jackStopped, Quit::closeButton, "JackStoppedClose" },
                                             HangCase{ Hang::jackStopped, Quit::sighup, "JackStoppedSighup" },
                                             HangCase{ Hang::jackStopped, Quit::sigtermAtOnce,
                                                       "JackStoppedSigtermWhileScanned" },
                                             HangCase{ Hang::fifo, Quit::sigint, "FifoSigint" },
                                             HangCase{ Hang::fifo, Quit::closeButton, "FifoClose" },
                                             HangCase{ Hang::fifo, Quit::sigtermAtOnce, "FifoSigtermWhileScanned" }),
                          [] (const auto& info) { return std::string (info.param.name); });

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
        << app.howItEnded() << "\n"
        << app.printed() << "\n"
        << app.threadStacks();
    ASSERT_TRUE (app.settledPixels (x.display, window, test::showsDeviceNotice).isValid())
        << "the notice is not where the test looks for it\n"
        << app.printed();

    // The server answers now.
    std::unique_ptr<test::FifoReader> reader;

    if (server != nullptr)
    {
        server->resume();
    }
    else
    {
        reader = std::make_unique<test::FifoReader> (fifo);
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
    EXPECT_TRUE (app.settledPixels (x.display, window,
                                    [] (const juce::Image& image) { return !test::showsDeviceNotice (image); })
                     .isValid())
        << "the notice stays\n"
        << app.howItEnded() << "\n"
        << app.printed();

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

    ASSERT_TRUE (PipeWireSession::routeDefaultToPipeWire (tempHome.home()));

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
        << "the Standalone did not reach PipeWire\n"
        << app.howItEnded() << "\n"
        << app.printed();

    session.killServer();

    ASSERT_TRUE (app.awaitWhileRunning ([&] { return app.printed().contains ("The audio device stopped"); }))
        << "no notice that the device stopped\n"
        << app.howItEnded() << "\n"
        << app.printed();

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

enum class PipeWireHang
{
    stoppedAtTheStart,    // stopped half a second after the Standalone started, and left stopped
    stoppedThenRestarted, // stopped while it plays until the window says so, continued, restarted
    noServer              // never started
};

struct PipeWireHangCase
{
    PipeWireHang hang;
    const char* name;
};

void PrintTo (const PipeWireHangCase& c, std::ostream* out)
{
    *out << c.name;
}

/**
    The Standalone beside a PipeWire that hangs or is not there: JUCE's close of an ALSA device
    kills a thread that waits in PipeWire's plug-in, which aborted the process ("killing thread
    by force", SIGABRT, 12 to 20 s after a stop in the middle of the device's start); a device
    left running spun after the server's restart, a core busy and a gigabyte a minute; started
    without a server, it said nothing. Now the window stays, says what became of the device, its
    cost stays flat, and a SIGTERM ends it with exit 0.
*/
class StandalonePipeWireHangTest : public StandaloneDeviceTest, public ::testing::WithParamInterface<PipeWireHangCase>
{
};

TEST_P (StandalonePipeWireHangTest, NeverAbortsNorSpinsAndSaysWhatBecameOfTheDevice)
{
    std::unique_ptr<PipeWireSession> session;

    if (GetParam().hang != PipeWireHang::noServer)
    {
        session = std::make_unique<PipeWireSession> (tempHome.home());

        if (!session->started())
            GTEST_SKIP() << "PipeWire did not start: " << session->whyNotStarted();
    }

    ASSERT_TRUE (PipeWireSession::routeDefaultToPipeWire (tempHome.home()));
    test::StandaloneProcess app (tempHome.home().getChildFile ("output"));
    ASSERT_TRUE (app.started());

    switch (GetParam().hang)
    {
        case PipeWireHang::stoppedAtTheStart:
        {
            // In the middle of the device's start, on most machines; then left as it is for
            // longer than JUCE's waits (5 s for a first call, 6 s before the kill) add up to.
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
            session->stopServer();
            ASSERT_NE (app.awaitWindow (x.display), 0u) << app.howItEnded() << "\n" << app.printed();
            app.awaitWhileRunning ([] { return false; }, std::chrono::seconds (30));
            EXPECT_FALSE (app.hasEnded()) << app.howItEnded() << "\n" << app.printed();
            break;
        }

        case PipeWireHang::stoppedThenRestarted:
        {
            ASSERT_NE (app.awaitWindow (x.display), 0u) << app.howItEnded() << "\n" << app.printed();
            ASSERT_TRUE (
                app.awaitWhileRunning ([] { return PipeWireSession::listsNode ("PipeWire ALSA [KSN PLX Brellix]"); }))
                << "the Standalone did not reach PipeWire\n"
                << app.howItEnded() << "\n"
                << app.printed();

            // Stopped while it plays, or while its open still waits for a first period on a
            // loaded machine: either way the title says so.
            session->stopServer();
            ASSERT_TRUE (app.awaitWhileRunning (
                [&] {
                    return app.printed().contains ("The audio device stopped") ||
                           app.printed().contains ("does not answer");
                }))
                << "no notice that the device stopped\n"
                << app.howItEnded() << "\n"
                << app.printed();
            session->resumeServer();
            std::this_thread::sleep_for (std::chrono::seconds (2));

            // As a package update restarts it: a device thread left inside the plug-in wakes
            // into JUCE's recovery loop.
            session->killServer();
            ASSERT_TRUE (session->startServer()) << session->whyNotStarted();
            std::this_thread::sleep_for (std::chrono::seconds (3));

            // A minute: the device left behind once grew the process by a gigabyte in one.
            const auto cost = costOver (app.processId(), std::chrono::seconds (60));
            EXPECT_LT (cost.coreShare, 1.0 / 3.0) << "a core busy after the server's restart";
            EXPECT_LT (cost.grownKilobytes, 8000) << "memory growing after the server's restart";
            break;
        }

        case PipeWireHang::noServer:
        {
            const auto window = app.awaitWindow (x.display);
            ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();
            EXPECT_TRUE (app.awaitWhileRunning ([&] { return app.printed().contains ("could not be opened"); }))
                << "no word of the device that did not open\n"
                << app.howItEnded() << "\n"
                << app.printed();
            EXPECT_TRUE (
                app.awaitWhileRunning ([&] { return windowShows (x.display, window, test::showsDeviceNotice); }))
                << "no notice in the title bar";
            break;
        }
    }

    app.signal (SIGTERM);
    EXPECT_TRUE (app.awaitEnd (std::chrono::seconds (15))) << "still running 15 s after the quit:\n"
                                                           << app.threadStacks();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().contains ("killing thread by force") || app.printed().contains ("FATAL"))
        << app.printed();
}

INSTANTIATE_TEST_SUITE_P (
    Hangs, StandalonePipeWireHangTest,
    ::testing::Values (PipeWireHangCase{ PipeWireHang::stoppedAtTheStart, "StoppedAtTheStartAndLeft" },
                       PipeWireHangCase{ PipeWireHang::stoppedThenRestarted, "StoppedThenRestarted" },
                       PipeWireHangCase{ PipeWireHang::noServer, "NoServerAtTheStart" }),
    [] (const auto& info) { return std::string (info.param.name); });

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

        ASSERT_TRUE (PipeWireSession::routeDefaultToPipeWire (tempHome.home()));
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
        << "no notice in the title bar\n"
        << app.howItEnded() << "\n"
        << app.printed();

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
        << "the notice stays\n"
        << app.printed();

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
