#include "framework/files/FileAttributes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kestrune
{
namespace FileAttributes
{
namespace
{
constexpr const char* accessAclName = "system.posix_acl_access";

/** The names of path's extended attributes, each ended by a zero; empty when it has none. */
std::vector<char> attributeNames (const char* path)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto size = ::listxattr (path, nullptr, 0);

        if (size <= 0)
            return {};

        std::vector<char> names ((size_t) size);
        const auto got = ::listxattr (path, names.data(), names.size());

        if (got >= 0)
        {
            names.resize ((size_t) got);
            return names;
        }

        if (errno != ERANGE) // grown meanwhile: ask again
            return {};
    }

    return {};
}

/** Copies one attribute; false when the new file did not take it. */
bool copyAttribute (int fd, const char* path, const char* name)
{
    std::vector<char> value;

    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto size = ::getxattr (path, name, nullptr, 0);

        if (size < 0)
            return errno == ENODATA; // removed meanwhile: nothing to keep

        value.resize ((size_t) size);
        const auto got = ::getxattr (path, name, value.data(), value.size());

        if (got >= 0)
            return ::fsetxattr (fd, name, value.data(), (size_t) got, 0) == 0;

        if (errno != ERANGE)
            return errno == ENODATA;
    }

    return false;
}
} // namespace

void copyTo (int fd, const char* path, const struct stat& info)
{
    bool groupKept = true;

    // The owner only where the user may give it; then the group alone.
    if (::fchown (fd, info.st_uid, info.st_gid) != 0 && ::fchown (fd, (uid_t) -1, info.st_gid) != 0)
        groupKept = false;

    const auto names = attributeNames (path);

    for (size_t at = 0; at < names.size(); at += std::strlen (names.data() + at) + 1)
    {
        const char* name = names.data() + at;

        // The file system or the user's rights may refuse security.* and trusted.*: nothing is
        // opened by their absence. Without the ACL, the mode's group bits (its mask) would
        // open the file to its whole group.
        if (!copyAttribute (fd, path, name) && std::strcmp (name, accessAclName) == 0)
            groupKept = false;
    }

    // Set last: the mode matches the ACL's owner, mask and other entries, which it keeps.
    auto mode = info.st_mode & 07777;

    if (!groupKept)
        mode &= ~(mode_t) 0070;

    ::fchmod (fd, mode);
}

bool isReadOnly (const char* path, const struct stat& info)
{
    if (info.st_uid == ::geteuid())
        return (info.st_mode & S_IWUSR) == 0;

    return (info.st_mode & 0222) == 0 || ::faccessat (AT_FDCWD, path, W_OK, AT_EACCESS) != 0;
}
} // namespace FileAttributes
} // namespace kestrune
