#pragma once

#include <juce_core/juce_core.h>

#include <sched.h>
#include <string>
#include <sys/mount.h>

namespace kestrune::test
{
/** Puts a file system of kib KiB of its own (a tmpfs) on folder, in a mount namespace of this
    process's own, so the disk fills up there alone. Needs root; false when it cannot be done.
    For the probe processes that play a full disk. */
inline bool mountSmallDisk (const juce::File& folder, const std::string& kib)
{
    const auto options = "size=" + kib + "k,mode=0755";
    return ::unshare (CLONE_NEWNS) == 0 && ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           folder.createDirectory() &&
           ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) == 0;
}
} // namespace kestrune::test
