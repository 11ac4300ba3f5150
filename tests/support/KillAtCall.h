#pragma once

#include <string>
#include <vector>

/**
    A process killed at any of its calls that change what is on the disk, as kill -9 would kill it
    there: for a helper program that links KillAtCall.cpp, which stands in for the C library's
    open, openat, write, fsync, rename, renameat, renameat2, unlink, unlinkat, rmdir, mkdir and
    mkdirat (and their 64-bit names) in that program's own code. Each counted call is made by the
    C library's own function; the one to kill at is not made at all. One thread only.

        KillAtCall::arm (5);  // the fifth such call from here on kills the process
        recover();
        const auto made = KillAtCall::disarm(); // fewer than five were made
*/
namespace kestrune::test::KillAtCall
{
/** Counts such calls from now on and kills the process (SIGKILL) at the killAt-th (from 1),
    before it is made; 0 only counts. */
void arm (int killAt);
/** Stops counting: how many calls were counted since arm, each as "<call> <path>" in trace when
    given ("create" for an open that may make the file; a descriptor's call names its file). */
int disarm (std::vector<std::string>* trace = nullptr);

/** Whether a call so traced may change what is on the disk. A process killed right after one
    that does not (a look, an open of what is there, a sync: a kill is no power loss) leaves the
    disk as a kill right before it does. */
inline bool changesTheDisk (const std::string& call)
{
    const auto name = call.substr (0, call.find (' '));
    return name != "open" && name != "openat" && name != "fsync";
}
} // namespace kestrune::test::KillAtCall
