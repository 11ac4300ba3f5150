/*
 * Starts a program with two pipes as its standard input and output and trades text lines with it.
 * The constructor spawns it, send writes a line, and readLine blocks until a full line or the end
 * of output. finish, which the destructor also runs, ends the exchange and keeps the exit status.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace kestrune::test
{
/** A test's helper program in a process of its own, talking through pipes: its standard input
    and output. It sees the test's environment (HOME included). */
class ProbeProcess
{
public:
    explicit ProbeProcess (const juce::StringArray& arguments)
    {
        int in[2], out[2];

        // Close-on-exec keeps the probe from inheriting the parent's pipe ends; holding the write
        // end of its own input, it would never see that input end. The dup2 copies below do not
        // carry the flag.
        if (::pipe2 (in, O_CLOEXEC) != 0 || ::pipe2 (out, O_CLOEXEC) != 0)
            return;

        std::vector<std::string> strings;
        for (const auto& a : arguments)
            strings.push_back (a.toStdString());
        // These pointers reach into strings, which must be complete before they are taken and
        // unchanged until the spawn.
        std::vector<char*> argv;
        for (auto& a : strings)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
        // posix_spawn does not search PATH, so the first argument must be the program's path.
        started = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);

        ::close (in[0]);
        ::close (out[1]);
        toProbe = in[1];
        fromProbe = out[0];
    }

    ~ProbeProcess() { finish(); }

    void send (const char* line) const
    {
        const std::string text = std::string (line) + "\n";
        EXPECT_EQ (::write (toProbe, text.data(), text.size()), (ssize_t) text.size());
    }

    /** The next line, without its end; what is left when the probe ends first. */
    juce::String readLine()
    {
        for (;;)
        {
            // One read may bring several lines. After "a\nb\nc", two calls return "a" and "b"
            // without a second read, and "c" waits for its newline or the end.
            const auto end = pending.find ('\n');

            if (end != std::string::npos)
            {
                const auto line = pending.substr (0, end);
                pending.erase (0, end + 1);
                return juce::String::fromUTF8 (line.data(), (int) line.size());
            }

            char buffer[4096];
            const auto got = ::read (fromProbe, buffer, sizeof (buffer));

            if (got < 0 && errno == EINTR)
                continue;

            // End of output and a read error are treated alike. Further calls then return an empty
            // string, just as an empty line does.
            if (got <= 0)
            {
                auto rest = juce::String::fromUTF8 (pending.data(), (int) pending.size());
                pending.clear();
                return rest;
            }

            pending.append (buffer, (size_t) got);
        }
    }

    /** Closes its input and waits for it to end: its exit status, -1 when it did not exit. */
    int finish()
    {
        // Input closes before the wait, since a probe that reads until end of input would
        // otherwise never exit. The exchanged values make a second finish skip each step and
        // return the stored status.
        if (toProbe >= 0)
            ::close (std::exchange (toProbe, -1));

        if (started && pid > 0)
        {
            int status = 0;
            ::waitpid (std::exchange (pid, 0), &status, 0);
            // A probe ended by a signal has no exit code and gives -1.
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        if (fromProbe >= 0)
            ::close (std::exchange (fromProbe, -1));

        return exitStatus;
    }

    bool started = false;

private:
    pid_t pid = 0;
    int toProbe = -1, fromProbe = -1, exitStatus = -1;
    std::string pending;

    JUCE_DECLARE_NON_COPYABLE (ProbeProcess)
};
} // namespace kestrune::test
