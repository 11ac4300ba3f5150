#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrune::test
{
/** A command's output, or nothing when it could not run or ran longer than the bound. */
inline std::optional<juce::String> outputOf (const juce::StringArray& command, int boundMs = 15000)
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
inline bool mapsFile (pid_t process, const char* name)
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

    /** Whether it still runs; one that ended is reaped here, and never signalled again. */
    bool isRunning()
    {
        if (pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == pid)
            pid = -1;

        return pid > 0;
    }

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
} // namespace kestrune::test
