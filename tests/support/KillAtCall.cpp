/*
 * Defines the C library's file calls again inside the program, so its own calls land here, and
 * hands each on to the next definition that dlsym finds. Before that, count() notes the call and,
 * at the number given to arm, raises SIGKILL, so the real function is not reached. The open family
 * goes through openIn, while the other wrappers call count and then the real function directly.
 * The counters and the trace are plain globals without a lock, and they keep their values after
 * disarm until the next arm.
 */
#include "support/KillAtCall.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace kestrune::test::KillAtCall
{
namespace
{
// While false, count() returns at once and the wrappers only forward.
bool armed = false;
int killAt = 0;
int counted = 0;
std::vector<std::string> calls;

/** Counts a call (and kills the process when it is the one): called before the call is made. */
void count (const char* call, const char* path, int fd = -1)
{
    if (!armed)
        return;

    armed = false; // what follows makes no counted call of its own
    ++counted;
    std::string name = path != nullptr ? path : "";

    // A descriptor's file, by the name it was opened under.
    if (path == nullptr)
    {
        char opened[4096];
        // readlink writes no terminating null, so the string is built from the returned length.
        // When it fails, the bare descriptor number stands in for the path, such as "7".
        const auto length = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), opened, sizeof (opened));
        name = length > 0 ? std::string (opened, (size_t) length) : std::to_string (fd);
    }

    // The first space ends the call's name, which is where changesTheDisk cuts: "write /tmp/a"
    // gives "write".
    calls.push_back (std::string (call) + " " + name);

    // counted is at least 1 here, so a killAt of 0 never matches. With 3, two calls go through and
    // the third dies here.
    if (counted == killAt)
        ::raise (SIGKILL);

    armed = true;
}

template <typename Function>
Function real (const char* name)
{
    // RTLD_NEXT skips this program's own definition; a default lookup could find the wrapper again
    // and recurse without end.
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}

bool mayCreate (int flags)
{
    // O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared. Testing for any
    // shared bit would label a plain open of a folder as "create".
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

mode_t modeOf (int flags, va_list arguments)
{
    // Reading an argument the caller did not pass is undefined, so the list is touched only when
    // the flags call for a mode.
    return mayCreate (flags) ? (mode_t) va_arg (arguments, int) : 0;
}

/** Every open, counted ("create" when it may make the file), then made by the C library's
    function of that name, which takes a folder for the *at calls. */
int openIn (int folder, const char* path, int flags, mode_t mode, const char* name)
{
    // Searching back from position 0 matches only a prefix: "openat64" passes, "open64" does not.
    const bool inFolder = std::string (name).rfind ("openat", 0) == 0;
    // The 64-bit names share these labels, so changesTheDisk needs to know only "open" and
    // "openat".
    count (mayCreate (flags) ? "create" : inFolder ? "openat" : "open", path);

    // Looked up on every call because name varies; the single-name wrappers below keep theirs in a
    // static.
    if (inFolder)
        return real<int (*) (int, const char*, int, ...)> (name) (folder, path, flags, mode);

    return real<int (*) (const char*, int, ...)> (name) (path, flags, mode);
}
} // namespace

void arm (int n)
{
    calls.clear();
    counted = 0;
    killAt = n;
    armed = true;
}

int disarm (std::vector<std::string>* trace)
{
    armed = false;

    if (trace != nullptr)
        *trace = calls;

    return counted;
}
} // namespace kestrune::test::KillAtCall

using kestrune::test::KillAtCall::count;
using kestrune::test::KillAtCall::modeOf;
using kestrune::test::KillAtCall::openIn;
using kestrune::test::KillAtCall::real;

// Signatures as the C library declares them, noexcept where it says it throws nothing.
extern "C"
{
    // The mode is there only when the file may be made; a variadic call passes what it has.
    int open (const char* path, int flags, ...)
    {
        va_list arguments;
        va_start (arguments, flags);
        const auto mode = modeOf (flags, arguments);
        va_end (arguments);
        return openIn (AT_FDCWD, path, flags, mode, "open");
    }

    int open64 (const char* path, int flags, ...)
    {
        va_list arguments;
        va_start (arguments, flags);
        const auto mode = modeOf (flags, arguments);
        va_end (arguments);
        return openIn (AT_FDCWD, path, flags, mode, "open64");
    }

    int openat (int folder, const char* path, int flags, ...)
    {
        va_list arguments;
        va_start (arguments, flags);
        const auto mode = modeOf (flags, arguments);
        va_end (arguments);
        return openIn (folder, path, flags, mode, "openat");
    }

    int openat64 (int folder, const char* path, int flags, ...)
    {
        va_list arguments;
        va_start (arguments, flags);
        const auto mode = modeOf (flags, arguments);
        va_end (arguments);
        return openIn (folder, path, flags, mode, "openat64");
    }

    ssize_t write (int fd, const void* bytes, size_t size)
    {
        // A null path makes count() name the file through the descriptor.
        count ("write", nullptr, fd);
        static const auto call = real<ssize_t (*) (int, const void*, size_t)> ("write");
        return call (fd, bytes, size);
    }

    int fsync (int fd)
    {
        count ("fsync", nullptr, fd);
        static const auto call = real<int (*) (int)> ("fsync");
        return call (fd);
    }

    int rename (const char* from, const char* to) noexcept
    {
        count ("rename", from);
        static const auto call = real<int (*) (const char*, const char*)> ("rename");
        return call (from, to);
    }

    int renameat (int fromFolder, const char* from, int toFolder, const char* to) noexcept
    {
        // Only the source is traced, and as it was passed: a relative path is not joined to its
        // folder.
        count ("renameat", from);
        static const auto call = real<int (*) (int, const char*, int, const char*)> ("renameat");
        return call (fromFolder, from, toFolder, to);
    }

    int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
    {
        count ("renameat2", from);
        static const auto call = real<int (*) (int, const char*, int, const char*, unsigned int)> ("renameat2");
        return call (fromFolder, from, toFolder, to, flags);
    }

    int unlink (const char* path) noexcept
    {
        count ("unlink", path);
        static const auto call = real<int (*) (const char*)> ("unlink");
        return call (path);
    }

    int unlinkat (int folder, const char* path, int flags) noexcept
    {
        count ("unlinkat", path);
        static const auto call = real<int (*) (int, const char*, int)> ("unlinkat");
        return call (folder, path, flags);
    }

    int rmdir (const char* path) noexcept
    {
        count ("rmdir", path);
        static const auto call = real<int (*) (const char*)> ("rmdir");
        return call (path);
    }

    int mkdir (const char* path, mode_t mode) noexcept
    {
        count ("mkdir", path);
        static const auto call = real<int (*) (const char*, mode_t)> ("mkdir");
        return call (path, mode);
    }

    int mkdirat (int folder, const char* path, mode_t mode) noexcept
    {
        count ("mkdirat", path);
        static const auto call = real<int (*) (int, const char*, mode_t)> ("mkdirat");
        return call (folder, path, mode);
    }
}
