#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace kestrune::test
{
/** The Standalone's CPU time so far, in seconds (user and system, all threads). */
inline double cpuSeconds (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // The fields after the program's name, which may hold spaces, from its closing parenthesis.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    return (fields[12].getDoubleValue() + fields[13].getDoubleValue()) / (double) ::sysconf (_SC_CLK_TCK);
}

/** Its resident memory, in kB. */
inline juce::int64 residentKilobytes (pid_t pid)
{
    const auto status =
        juce::StringArray::fromLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString());
    for (const auto& line : status)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return 0;
}

/** Its CPU time and resident memory over a span, after what came before settled. */
struct Cost
{
    double coreShare = 0.0;
    juce::int64 grownKilobytes = 0;
};

inline Cost costOver (pid_t pid, std::chrono::seconds span)
{
    const auto cpuBefore = cpuSeconds (pid);
    const auto memoryBefore = residentKilobytes (pid);
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (span);
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
    return { (cpuSeconds (pid) - cpuBefore) / wall, residentKilobytes (pid) - memoryBefore };
}
} // namespace kestrune::test
