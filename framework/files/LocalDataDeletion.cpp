/*
 * Deletes one named folder inside the application data folder as far as it may, and reports what
 * had to stay and why. run settles what stands at the name (nothing, a link or file, another
 * mount), then hands an open descriptor to deleteTree, which goes down through enter and up
 * through leave without recursion. Names are looked up relative to that descriptor, while levels
 * remembers the way down: each folder's name, its identity and the names left in it. A folder is
 * entered only when its identity, taken again once open, matches the one seen before.
 */
#include "framework/files/LocalDataDeletion.h"

#include "framework/files/ZipPackageCheck.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
const juce::String otherFileSystem = "another file system is mounted there";
const juce::String changedMeanwhile = "it changed while it was deleted";

/** A folder's names read one at a time, from a descriptor of its own. */
class Listing
{
public:
    explicit Listing (int folder)
    {
        // closedir closes the descriptor it was given, so the listing works on a duplicate and the
        // caller's folder stays open for the calls made relative to it.
        const int fd = ::dup (folder);
        dir = fd >= 0 ? ::fdopendir (fd) : nullptr;

        if (dir == nullptr && fd >= 0)
            ::close (fd);

        // The copy shares its position with the folder's own descriptor: from the start.
        if (dir != nullptr)
            ::rewinddir (dir);
    }
    ~Listing()
    {
        if (dir != nullptr)
            ::closedir (dir);
    }

    bool isOpen() const noexcept { return dir != nullptr; }

    /** The next name that is not in skipped; false at the end. */
    bool next (const std::vector<std::string>& skipped, std::string& name)
    {
        while (const auto* entry = ::readdir (dir))
        {
            name = entry->d_name;
            if (name != "." && name != ".." && std::find (skipped.begin(), skipped.end(), name) == skipped.end())
                return true;
        }
        return false;
    }

private:
    DIR* dir = nullptr;
};
} // namespace

LocalDataDeletion::LocalDataDeletion (const juce::File& appDataFolder, const juce::String& maker)
    : appData (appDataFolder), makerName (maker.toStdString())
{
}

bool LocalDataDeletion::identify (int folder, const char* name, Identity& identity, bool& isFolder)
{
    struct statx info
    {
    };
    // An empty name asks about the descriptor itself, which needs AT_EMPTY_PATH. Without
    // AT_SYMLINK_NOFOLLOW a link would be taken for the folder it points to.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == 0 ? AT_EMPTY_PATH : 0);

    if (::statx (folder, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) != 0)
        return false;

    identity.device = makedev (info.stx_dev_major, info.stx_dev_minor);
    identity.inode = info.stx_ino;
    // The mount tells a bind mount of the same file system apart; older kernels give the device only.
    identity.hasMount = (info.stx_mask & STATX_MNT_ID) != 0;
    identity.mount = info.stx_mnt_id;
    isFolder = S_ISDIR (info.stx_mode);
    return true;
}

juce::String LocalDataDeletion::describeError (int error)
{
    switch (error)
    {
        case EACCES:
        case EPERM:
            return "you may not delete it";
        case EBUSY:
            return "it is in use";
        case EROFS:
            return "its file system is read-only";
        default:
            return juce::String (std::strerror (error));
    }
}

void LocalDataDeletion::keep (const std::string& name, const juce::String& why)
{
    std::string path;

    // Level 0 is the maker's folder itself and is left out: with the levels maker, a and b, the
    // name "c" is reported as "a/b/c".
    for (size_t i = 1; i < levels.size(); ++i)
        path += levels[i].name + "/";

    report.kept.add ("\"" + ZipPackageCheck::visibleName (path + name) + "\" (" + why + ")");
    // A folder is listed from the start again after each return from a subfolder, so a name that
    // stays must be skipped there, or the walk would never end.
    levels.back().kept.push_back (name);

    // Every folder above it stays too, and says nothing more of itself.
    for (auto& level : levels)
        level.anyKept = true;
}

// Reports the folder the walk is in, not a name in it. Its name joins no kept list here: anyKept
// makes leave hand it to the level above. At the top level the whole deletion is reported as
// refused.
void LocalDataDeletion::keepCurrent (const juce::String& why)
{
    if (levels.size() <= 1)
    {
        keepAll (why);
        return;
    }

    std::string path = levels[1].name;

    for (size_t i = 2; i < levels.size(); ++i)
        path += "/" + levels[i].name;

    report.kept.add ("\"" + ZipPackageCheck::visibleName (path) + "\" (" + why + ")");

    for (auto& level : levels)
        level.anyKept = true;
}

LocalDataStore::DeletionReport LocalDataDeletion::keepAll (const juce::String& why)
{
    report.kept.add ("\"" + appData.getChildFile (makerName).getFullPathName() + "\" (" + why + ")");
    report.nothingDeleted = true;

    for (auto& level : levels)
        level.anyKept = true;

    return report;
}

LocalDataStore::DeletionReport LocalDataDeletion::run()
{

    // The application data folder may well be a link (~/.config): it is followed, the rest never.
    const int app = ::open (appData.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Identity appIdentity;
    bool isFolder = false;

    if (app < 0)
        return errno == ENOENT ? report : keepAll (describeError (errno));

    const struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closeApp{ app };

    if (!identify (app, "", appIdentity, isFolder))
        return keepAll (describeError (errno));

    if (!identify (app, makerName.c_str(), makerIdentity, isFolder))
        return errno == ENOENT ? report : keepAll (describeError (errno));

    // A link, or a file, in the folder's place goes itself; a link's target stays, and is named.
    if (!isFolder)
    {
        char target[PATH_MAX];
        // Read before the unlink, after which the target could not be known. readlinkat writes no
        // terminating zero, hence the length; for a plain file it returns -1 and no target is
        // reported.
        const auto length = ::readlinkat (app, makerName.c_str(), target, sizeof (target) - 1);

        if (::unlinkat (app, makerName.c_str(), 0) != 0 && errno != ENOENT)
            return keepAll (describeError (errno));

        if (length > 0)
            report.linkTarget = appData.getChildFile (juce::String::fromUTF8 (target, (int) length));

        return report;
    }

    if (!makerIdentity.sameMount (appIdentity))
        return keepAll (otherFileSystem);

    int current = ::openat (app, makerName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Identity opened;

    if (current < 0)
        return keepAll (describeError (errno));

    if (!identify (current, "", opened, isFolder) || !opened.sameFile (makerIdentity))
    {
        ::close (current);
        return keepAll (changedMeanwhile);
    }

    levels.push_back ({ makerName, makerIdentity, {}, false });
    // deleteTree closes the descriptor on every way out, so current must not be used after this.
    deleteTree (current);
    report.kept.sort (false);

    // One level is left only when the walk climbed all the way back; after a broken climb there
    // are more, and the top folder is not touched.
    if (levels.size() == 1 && !levels.front().anyKept)
    {
        Identity now;

        if (identify (app, makerName.c_str(), now, isFolder) && now.sameFile (makerIdentity) &&
            ::unlinkat (app, makerName.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            report.kept.add ("\"" + appData.getChildFile (makerName).getFullPathName() + "\" (" +
                             describeError (errno) + ")");
    }

    // Every file refused (another user's folder): the report must not say the rest went.
    report.nothingDeleted = report.nothingDeleted || (!anyDeleted && !report.kept.isEmpty());
    return report;
}

bool LocalDataDeletion::remove (const juce::File& folder)
{
    return LocalDataDeletion (folder.getParentDirectory(), folder.getFileName()).run().complete();
}

// Holds one folder open at a time, so a deep tree does not use up descriptors. Each pass lists the
// current folder until it enters a subfolder or reaches the end, then climbs. For maker/a/f: the
// first pass enters a, the second unlinks f and leave removes a, the third lists maker again and
// finds nothing more.
void LocalDataDeletion::deleteTree (int current)
{
    while (current >= 0)
    {
        bool entered = false;
        {
            Listing listing (current);

            if (!listing.isOpen())
                keepCurrent (describeError (errno));

            std::string name;

            while (listing.isOpen() && !entered && listing.next (levels.back().kept, name))
            {
                Identity identity;
                bool isFolder = false;

                if (!identify (current, name.c_str(), identity, isFolder))
                {
                    // A name that vanished since it was listed is neither kept nor counted as
                    // deleted here.
                    if (errno != ENOENT)
                        keep (name, describeError (errno));
                }
                else if (!identity.sameMount (makerIdentity))
                {
                    keep (name, otherFileSystem);
                }
                else if (isFolder)
                {
                    entered = enter (current, name, identity);
                }
                else if (::unlinkat (current, name.c_str(), 0) == 0)
                {
                    anyDeleted = true;
                }
                else if (errno != ENOENT)
                {
                    keep (name, describeError (errno));
                }
            }
        }

        if (entered)
            continue;

        if (levels.size() == 1)
        {
            ::close (current);
            return;
        }

        leave (current);
    }
}

// On true the caller's descriptor has been closed and current is the child. On false current is
// unchanged and the name is deleted, gone or kept, so the listing can go on.
bool LocalDataDeletion::enter (int& current, const std::string& name, const Identity& seen)
{
    const int child = ::openat (current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (child < 0)
    {
        // Saved because unlinkat overwrites errno: for a folder that is not empty, the report
        // gives the reason it could not be opened.
        const auto openError = errno;

        // An empty folder the user may not open can still go.
        if (::unlinkat (current, name.c_str(), AT_REMOVEDIR) == 0)
            anyDeleted = true;
        else if (errno != ENOENT)
            keep (name, openError == EACCES ? juce::String ("you may not open it") : describeError (openError));

        return false;
    }

    Identity opened;
    bool isFolder = false;

    if (!identify (child, "", opened, isFolder) || !opened.sameFile (seen))
    {
        ::close (child);
        keep (name, changedMeanwhile);
        return false;
    }

    ::close (current);
    current = child;
    levels.push_back ({ name, opened, {}, false });
    return true;
}

bool LocalDataDeletion::leave (int& current)
{
    // Climbing by "..", checked: a folder moved elsewhere meanwhile must not lead the deletion there.
    const int parent = ::openat (current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Identity parentIdentity;
    bool isFolder = false;
    const bool sameParent = parent >= 0 && identify (parent, "", parentIdentity, isFolder) &&
                            parentIdentity.sameFile (levels[levels.size() - 2].identity);
    ::close (current);
    current = parent;

    if (!sameParent)
    {
        keepCurrent (changedMeanwhile);

        if (parent >= 0)
            ::close (parent);

        // Ends the loop in deleteTree: without a checked way up, whatever was not reached yet
        // stays.
        current = -1;
        return false;
    }

    const auto done = levels.back();
    levels.pop_back();

    if (done.anyKept)
    {
        // What stayed inside has been reported already; the name alone goes up, so that the next
        // listing does not enter the folder again.
        levels.back().kept.push_back (done.name);
        return true;
    }

    // Looked up again because the removal goes by name, and another folder may have taken it.
    // AT_REMOVEDIR takes only an empty folder, so files added since the last listing make it fail,
    // and the folder is kept with that error.
    Identity now;

    if (!identify (current, done.name.c_str(), now, isFolder))
    {
        if (errno != ENOENT)
            keep (done.name, describeError (errno));
    }
    else if (!now.sameFile (done.identity))
    {
        keep (done.name, changedMeanwhile);
    }
    else if (::unlinkat (current, done.name.c_str(), AT_REMOVEDIR) == 0)
    {
        anyDeleted = true;
    }
    else if (errno != ENOENT)
    {
        keep (done.name, describeError (errno));
    }

    return true;
}
} // namespace kestrune
