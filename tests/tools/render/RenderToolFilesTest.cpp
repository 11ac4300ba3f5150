// The render tool's files as a careful command-line tool treats them: outputs of every kind,
// inputs cut short or unreadable, and interruptions.

#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrune
{
using namespace kestrune::test;

namespace
{
struct stat statOf (const juce::File& f, bool followLinks = true)
{
    struct stat info = {};
    const auto path = f.getFullPathName().toRawUTF8();
    EXPECT_EQ (followLinks ? ::stat (path, &info) : ::lstat (path, &info), 0) << path;
    return info;
}

juce::MemoryBlock contentsOf (const juce::File& f)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (f.loadFileAsData (block)) << f.getFullPathName();
    return block;
}

/** Collects what arrives on fd in the background, until it has the bytes expected or, after
    finish(), nothing more comes (a tool that failed: the wait only bounds a failing test). */
class Collector
{
public:
    Collector (int fd, size_t expectedBytes) : fd (fd), expected (expectedBytes), thread ([this] { run(); }) {}
    ~Collector() { finish(); }

    juce::MemoryBlock finish()
    {
        stop = true;

        if (thread.joinable())
            thread.join();

        return data;
    }

private:
    void run()
    {
        char buffer[65536];
        int idleAfterStop = 0;

        while (data.getSize() < expected && idleAfterStop < 100)
        {
            pollfd p{ fd, POLLIN, 0 };

            if (::poll (&p, 1, 50) > 0 && (p.revents & POLLIN) != 0)
            {
                if (const auto n = ::read (fd, buffer, sizeof (buffer)); n > 0)
                {
                    data.append (buffer, (size_t) n);
                    continue;
                }
            }

            if (stop)
                ++idleAfterStop;
        }
    }

    const int fd;
    const size_t expected;
    std::atomic<bool> stop{ false };
    juce::MemoryBlock data;
    std::thread thread;
};

/** A child process whose standard error is a pipe already full: its first line there blocks
    it until the test has done what it wants (a signal), so nothing depends on timing. */
class BlockedToolRun
{
public:
    explicit BlockedToolRun (const juce::StringArray& args)
    {
        if (::pipe (errPipe) != 0)
            return;

        fillPipe (errPipe[1]);
        std::vector<std::string> strings{ KESTRUNE_RENDER_TOOL };

        for (const auto& a : args)
            strings.push_back (a.toStdString());

        std::vector<char*> argv;

        for (auto& s : strings)
            argv.push_back (s.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, errPipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose (&actions, errPipe[0]);
        started = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        ::close (errPipe[1]);
    }

    ~BlockedToolRun()
    {
        if (started && !reaped)
        {
            ::kill (pid, SIGKILL);
            wait();
        }

        ::close (errPipe[0]);
    }

    /** The child's wait status. */
    int wait()
    {
        int status = 0;

        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }

        reaped = true;
        return status;
    }

    bool started = false;
    pid_t pid = -1;

private:
    static void fillPipe (int fd)
    {
        const int flags = ::fcntl (fd, F_GETFL);
        ::fcntl (fd, F_SETFL, flags | O_NONBLOCK);
        const char chunk[4096] = {};

        while (::write (fd, chunk, sizeof (chunk)) > 0)
        {
        }

        // Non-blocking belongs to the pipe, not to us: the child's writes must block.
        ::fcntl (fd, F_SETFL, flags);
    }

    int errPipe[2] = { -1, -1 };
    bool reaped = false;
};

/** Waits, with no bound other than ctest's own, for a file to appear in folder. */
bool waitForAFileIn (const juce::File& folder, const BlockedToolRun& run)
{
    while (folder.getNumberOfChildFiles (juce::File::findFiles) == 0) // hidden ones included
    {
        int status = 0;

        if (::waitpid (run.pid, &status, WNOHANG) == run.pid)
            return false; // it ended before creating anything

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}
} // namespace

TEST_F (RenderToolTest, ACharacterDeviceIsWrittenInPlaceAndStaysADevice)
{
    // Our own null device (1, 3): what it receives cannot be read back; the FIFO test below
    // checks the bytes of the same streaming path.
    const auto node = file ("null");

    if (::mknod (node.getFullPathName().toRawUTF8(), S_IFCHR | 0666, ::makedev (1, 3)) != 0)
        GTEST_SKIP() << "mknod is not allowed here (not root?)";

    const auto run = runTool ({ impulse().getFullPathName(), node.getFullPathName() }, false);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("output:   " + node.getFullPathName() + " (WAV, 24-bit, 4800 samples)"))
        << run.output;
    EXPECT_TRUE (S_ISCHR (statOf (node, false).st_mode));
    EXPECT_EQ (statOf (node, false).st_rdev, ::makedev (1, 3));
    EXPECT_EQ (tempHome.home().getNumberOfChildFiles (juce::File::findFiles), 2); // the impulse and the node
}

TEST_F (RenderToolTest, AFifoReceivesTheSameBytesAsAFileAndStaysAFifo)
{
    const auto impulseInput = impulse();
    const auto reference = file ("reference.wav");
    // A mono 24-bit render of odd length: the WAV's pad byte has to come out at the end too.
    const auto mono = file ("mono.wav");
    std::vector<float> x (4801, 0.0f);
    x[0] = 1.0f;
    writeWav (mono, { x });

    for (const auto& input : { impulseInput, mono })
    {
        SCOPED_TRACE (input.getFileName());
        ASSERT_EQ (runTool ({ input.getFullPathName(), reference.getFullPathName() }, false).exitCode, 0);
        const auto expected = contentsOf (reference);

        const auto fifo = file ("fifo");
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        // Opened for reading and writing, so the test's own open never waits for the tool.
        const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDWR);
        ASSERT_GE (fd, 0);
        Collector collector (fd, expected.getSize());
        const auto run = runTool ({ input.getFullPathName(), fifo.getFullPathName() }, true);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (collector.finish(), expected);
        EXPECT_TRUE (S_ISFIFO (statOf (fifo, false).st_mode));
        ::close (fd);
        fifo.deleteFile();
    }
}

TEST_F (RenderToolTest, StandardOutputIntoAPipeReceivesTheSameBytesAsAFile)
{
    const auto in = impulse().getFullPathName();
    const auto rendered = file ("rendered.wav"), demoSignal = file ("demo.wav");
    ASSERT_EQ (runTool ({ in, rendered.getFullPathName() }, false).exitCode, 0);
    ASSERT_EQ (runTool ({ "--demo", demoSignal.getFullPathName(), "--seconds", "1" }, false).exitCode, 0);

    // The tool's standard output is a pipe read here: /dev/stdout leads there through
    // /proc/self/fd/1, a link whose text ("pipe:[N]") names no file; "-" names it. The report
    // goes elsewhere.
    const struct
    {
        juce::StringArray args;
        juce::File reference;
    } cases[] = {
        { { in, "/dev/stdout" }, rendered },
        { { in, "/proc/self/fd/1" }, rendered },
        { { in, "-" }, rendered },
        { { "--demo", "-", "--seconds", "1" }, demoSignal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::StringArray command{ KESTRUNE_RENDER_TOOL };
        command.addArray (c.args);
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdOut));
        juce::MemoryOutputStream received;
        char buffer[65536];

        for (int n; (n = process.readProcessOutput (buffer, (int) sizeof (buffer))) > 0;)
            received.write (buffer, (size_t) n);

        ASSERT_TRUE (process.waitForProcessToFinish (60000));
        EXPECT_EQ (process.getExitCode(), 0u);
        EXPECT_EQ (received.getMemoryBlock(), contentsOf (c.reference));
    }
}

TEST_F (RenderToolTest, OutputNamesOfWavOrOfNoAudioFormatAreWrittenAsWav)
{
    const auto in = impulse();

    for (const char* name : { "out", "out.wav", "OUT.WAV", "out.wave", "take.final" })
    {
        SCOPED_TRACE (name);
        const auto out = file (name);
        const auto run = runTool ({ in.getFullPathName(), out.getFullPathName() }, false);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        ASSERT_TRUE (out.existsAsFile());
        // Read as WAV whatever the name: the reader refuses anything else.
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (out.createInputStream().release(), true));
        EXPECT_EQ (readAudio (reader.get()).channels.size(), 2u);
        out.deleteFile();
    }
}

TEST_F (RenderToolTest, StandardOutputOnATerminalIsRefused)
{
    // A pseudo-terminal of our own as the tool's standard output; what it sends there is collected.
    const int master = ::posix_openpt (O_RDWR | O_NOCTTY);

    if (master < 0)
        GTEST_SKIP() << "no pseudo-terminals here";

    ASSERT_EQ (::grantpt (master), 0);
    ASSERT_EQ (::unlockpt (master), 0);
    const std::string terminal = ::ptsname (master);
    // Held open here too, so the terminal never hangs up while the tool comes and goes.
    const int slave = ::open (terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE (slave, 0);
    Collector sentToTerminal (master, 1u << 20);
    int errPipe[2] = { -1, -1 };
    ASSERT_EQ (::pipe (errPipe), 0);

    std::string tool = KESTRUNE_RENDER_TOOL, in = impulse().getFullPathName().toStdString(), out = "-";
    char* argv[] = { tool.data(), in.data(), out.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2 (&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose (&actions, errPipe[0]);
    pid_t pid = -1;
    ASSERT_EQ (::posix_spawn (&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy (&actions);
    ::close (errPipe[1]);

    std::string errors;
    char buffer[4096];

    for (ssize_t n; (n = ::read (errPipe[0], buffer, sizeof (buffer))) > 0;)
        errors.append (buffer, (size_t) n);

    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ::close (errPipe[0]);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 2) << status;
    EXPECT_EQ (errors, "brellix-render: error: OUTPUT '-' is standard output, which is a terminal: send it to a file "
                       "or another program (> out.wav, | program), or name a file\n");
    EXPECT_EQ (sentToTerminal.finish().getSize(), 0u);
    ::close (slave);
    ::close (master);
}

TEST_F (RenderToolTest, ASymbolicLinksTargetIsWrittenAndTheLinkStays)
{
    const auto in = impulse();
    const auto target = file ("target.wav");
    target.replaceWithText ("old contents");
    const auto link = file ("link.wav");
    ASSERT_TRUE (target.createSymbolicLink (link, true));

    const auto run = runTool ({ in.getFullPathName(), link.getFullPathName() }, false);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), target);
    EXPECT_FALSE (target.isSymbolicLink());
    const auto result = readAudio (target);
    ASSERT_EQ (result.channels.size(), 2u);
    EXPECT_EQ (result.channels[0].size(), 4800u);
    EXPECT_EQ (indexOfPeak (result.channels[0]), 0);
    EXPECT_EQ (tempHome.home().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0); // no temporary left
}

TEST_F (RenderToolTest, AReplacedFileKeepsItsMode)
{
    const auto in = impulse();

    for (const mode_t mode : { (mode_t) 0600, (mode_t) 0640, (mode_t) 0755 })
    {
        SCOPED_TRACE (mode);
        const auto out = file ("out.wav");
        out.replaceWithText ("old contents");
        ASSERT_EQ (::chmod (out.getFullPathName().toRawUTF8(), mode), 0);

        const auto run = runTool ({ in.getFullPathName(), out.getFullPathName() }, false);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (statOf (out).st_mode & 07777, mode);
        EXPECT_EQ (readAudio (out).channels.size(), 2u);
    }
}

TEST_F (RenderToolTest, TheInputAsOutputIsRefusedAndLeftUntouched)
{
    const auto in = impulse();
    const auto before = contentsOf (in);
    const auto link = file ("link.wav");
    ASSERT_TRUE (in.createSymbolicLink (link, true));
    const auto hardLink = file ("hard.wav");
    ASSERT_EQ (::link (in.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);

    for (const auto& out : { in, link, hardLink })
    {
        SCOPED_TRACE (out.getFileName());
        const auto run = runTool ({ in.getFullPathName(), out.getFullPathName() }, true);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (
            run.output.contains ("brellix-render: error: the output '" + out.getFullPathName() + "' is the input file"))
            << run.output;
        EXPECT_EQ (contentsOf (in), before);
    }

    // The same through a link given as the input.
    const auto run = runTool ({ link.getFullPathName(), in.getFullPathName() }, true);
    EXPECT_EQ (run.exitCode, 2) << run.output;
    EXPECT_EQ (contentsOf (in), before);
    EXPECT_TRUE (link.isSymbolicLink());
}

TEST_F (RenderToolTest, ATruncatedWavRendersTheFramesItHoldsWithAWarning)
{
    // 48,000 stereo frames of 0.5 in 32-bit float, cut inside the first block or after 4,992
    // frames. Cut right after the header, it holds none: refused, as an empty file is.
    const auto whole = file ("whole.wav");
    std::vector<float> x (48000, 0.5f);
    writeWav (whole, { x, x });
    const auto bytes = contentsOf (whole);
    const auto* begin = static_cast<const char*> (bytes.getData());
    const char dataTag[] = "data";
    const auto headerSize =
        (size_t) (std::search (begin + 12, begin + bytes.getSize(), dataTag, dataTag + 4) - begin) + 8;
    ASSERT_EQ (bytes.getSize(), headerSize + 48000 * 8);

    const struct
    {
        const char* name;
        int frames;
    } cases[] = { { "cut-in-first-block.wav", 100 }, { "cut.wav", 4992 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = file (c.name);
        ASSERT_TRUE (in.replaceWithData (bytes.getData(), headerSize + (size_t) c.frames * 8));
        const auto out = file ("out.wav");

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray{ KESTRUNE_RENDER_TOOL, "--quality", "Live", "--set",
                                                       "hpFreqParam=Off", in.getFullPathName(), out.getFullPathName() },
                                    juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (60000));
        EXPECT_EQ (process.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("brellix-render: warning: '" + in.getFullPathName() +
                                      "' is truncated: its header says 48000 samples, the file holds " +
                                      juce::String (c.frames)))
            << output;
        EXPECT_TRUE (output.contains ("2 channels, " + juce::String (c.frames) + " samples")) << output;
        EXPECT_TRUE (output.contains ("(WAV, 24-bit, " + juce::String (c.frames) + " samples)")) << output;

        const auto result = readAudio (out);
        ASSERT_EQ (result.channels.size(), 2u);
        ASSERT_EQ (result.channels[0].size(), (size_t) c.frames);

        // Live is flat and has no latency: what was there comes out, and nothing after it.
        for (const auto& channel : result.channels)
            for (float sample : channel)
                ASSERT_NEAR (sample, 0.5f, 1e-3f);
    }
}

TEST_F (RenderToolTest, AnInterruptedRenderLeavesNoFileBehind)
{
    const auto in = demo ("demo.wav", "6"); // long enough to show progress on standard error
    const auto folder = file ("out");
    ASSERT_TRUE (folder.createDirectory());

    for (const int sig : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (sig);
        BlockedToolRun run ({ in.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName() });
        ASSERT_TRUE (run.started);
        // Its temporary file exists from before the first block; the full pipe holds it there.
        ASSERT_TRUE (waitForAFileIn (folder, run));
        ASSERT_EQ (::kill (run.pid, sig), 0);
        const int status = run.wait();
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == sig) << status;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST_F (RenderToolTest, PermissionDeniedIsSaidAsSuch)
{
    // Root reads and writes everything: the tool runs as "nobody" for this.
    const juce::File setpriv ("/usr/bin/setpriv");

    if (::geteuid() != 0 || !setpriv.existsAsFile())
        GTEST_SKIP() << "needs root and setpriv to run the tool as another user";

    const juce::StringArray asNobody{ setpriv.getFullPathName(), "--reuid=65534", "--regid=65534", "--clear-groups" };
    ASSERT_EQ (::chmod (tempHome.home().getFullPathName().toRawUTF8(), 0755), 0);
    const auto in = impulse();
    ASSERT_EQ (::chmod (in.getFullPathName().toRawUTF8(), 0644), 0);
    const auto secret = file ("secret.wav");
    ASSERT_TRUE (in.copyFileTo (secret));
    ASSERT_EQ (::chmod (secret.getFullPathName().toRawUTF8(), 0600), 0);
    const auto readOnly = file ("read-only");
    ASSERT_TRUE (readOnly.createDirectory());
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0755), 0);
    const auto writable = file ("writable");
    ASSERT_TRUE (writable.createDirectory());
    ASSERT_EQ (::chmod (writable.getFullPathName().toRawUTF8(), 0777), 0);
    const auto notMine = writable.getChildFile ("not-mine.wav");
    ASSERT_TRUE (notMine.replaceWithText ("someone else's"));
    ASSERT_EQ (::chmod (notMine.getFullPathName().toRawUTF8(), 0644), 0);

    const struct
    {
        juce::File input, output;
        juce::String says;
    } cases[] = {
        { secret, writable.getChildFile ("out.wav"),
          "cannot read '" + secret.getFullPathName() + "': Permission denied" },
        // Its folder would let the rename replace it; the file's own permissions say no.
        { in, notMine, "cannot write '" + notMine.getFullPathName() + "': Permission denied" },
        { in, readOnly.getChildFile ("out.wav"),
          "cannot write '" + readOnly.getChildFile ("out.wav").getFullPathName() +
              "': cannot create a file in the folder '" + readOnly.getFullPathName() + "': Permission denied" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        const auto run = runTool ({ c.input.getFullPathName(), c.output.getFullPathName() }, true, asNobody);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.contains ("brellix-render: error: " + c.says)) << run.output;
        EXPECT_TRUE (c.output == notMine ? notMine.loadFileAsString() == "someone else's" : !c.output.exists());
    }
}
} // namespace kestrune
