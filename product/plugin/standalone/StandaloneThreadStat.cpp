#include "product/plugin/standalone/StandaloneThreadStat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kestrune
{
namespace StandaloneThreadStat
{
StandaloneDeviceWatch::ThreadSeen parse (const char* text, long ticksPerSecond)
{
    // The name, in parentheses, may hold anything: the fields start after the last ')'.
    const auto* nameEnd = std::strrchr (text, ')');

    if (nameEnd == nullptr || ticksPerSecond <= 0)
        return {};

    // Fields 3 (the state) to 15 (system time), counted as proc(5) does.
    const char* at = nameEnd + 1;
    char state = 0;
    unsigned long long userTicks = 0, systemTicks = 0;

    for (int field = 3; field <= 15; ++field)
    {
        while (*at == ' ')
            ++at;

        if (*at == 0)
            return {};

        if (field == 3)
            state = *at;
        else if (field == 14)
            userTicks = std::strtoull (at, nullptr, 10);
        else if (field == 15)
            systemTicks = std::strtoull (at, nullptr, 10);

        while (*at != ' ' && *at != 0)
            ++at;
    }

    StandaloneDeviceWatch::ThreadSeen seen;
    seen.known = true;
    seen.cpuNanos = (std::uint64_t) ((userTicks + systemTicks) * (1000000000ull / (unsigned long long) ticksPerSecond));
    // Asleep in an interruptible wait (poll, a lock): neither runnable nor in the kernel's i/o.
    seen.sleeping = state == 'S';
    return seen;
}

StandaloneDeviceWatch::ThreadSeen read (int threadId)
{
    if (threadId <= 0)
        return {};

    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/stat", threadId);
    const auto fd = ::open (path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
        return {};

    char text[1024];
    const auto size = ::read (fd, text, sizeof (text) - 1);
    ::close (fd);

    if (size <= 0)
        return {};

    text[size] = 0;
    static const auto ticksPerSecond = ::sysconf (_SC_CLK_TCK);
    return parse (text, ticksPerSecond);
}
} // namespace StandaloneThreadStat
} // namespace kestrune
