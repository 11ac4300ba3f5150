#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace kestrune
{
/**
    What a file that replaces another keeps of it: its owner and group where the user may give
    them, its extended attributes (its ACL, system.posix_acl_access, among them) and its mode.
    Never wider than before: what cannot be kept as it was (another user's group, an ACL the file
    system refuses) takes the group's access away rather than handing it to someone else.

        struct stat replaced;
        if (::stat (path, &replaced) == 0 && !FileAttributes::isReadOnly (path, replaced))
            FileAttributes::copyTo (newFd, path, replaced); // before a byte is written
*/
namespace FileAttributes
{
/** Gives the open new file what the file at path (as info describes it) has. Extended
    attributes the user may not set (security.*, trusted.*) are left out. */
void copyTo (int fd, const char* path, const struct stat& info);

/** Whether the user made the file at path read-only: no write bit for its owner when the user
    owns it, else none the user is granted. A write never replaces such a file. */
bool isReadOnly (const char* path, const struct stat& info);
} // namespace FileAttributes
} // namespace kestrune
