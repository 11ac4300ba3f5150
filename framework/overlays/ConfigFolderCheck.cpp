/*
 * Tests whether a folder can be written and adds missing permissions where the process's user owns
 * the entry. run makes one attempt and, after a failure, a second, either at once or when the
 * ownership warning has been closed; if that fails too, reportUnwritable tells the user. An
 * attempt succeeds only through probeWrite, so the result rests on a file really created and
 * removed, not on permission bits alone.
 */
#include "framework/overlays/ConfigFolderCheck.h"

#include "framework/files/FileSync.h"
#include "framework/platform/PlatformServices.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
void addOwnerWriteBit (const juce::File& entry)
{
    struct stat info
    {
    };
    const auto path = entry.getFullPathName().toRawUTF8();
    // lstat looks at a link itself instead of its target, so links are left alone, as are entries
    // of other users.
    if (lstat (path, &info) != 0 || S_ISLNK (info.st_mode) || info.st_uid != geteuid())
        return;
    auto mode = info.st_mode | S_IWUSR;
    // Folders also need read and search rights to be listed and entered: a folder at 0500 becomes
    // 0700, while a file at 0444 becomes 0644.
    if (S_ISDIR (info.st_mode))
        mode |= S_IXUSR | S_IRUSR;
    // The mask drops the file type bits of st_mode and keeps the set-id and sticky bits. A failure
    // is not reported here; the probe decides afterwards.
    if (mode != info.st_mode)
        ::fchmodat (AT_FDCWD, path, mode & 07777, 0);
}

bool attempt (const juce::File& folder)
{
    // A missing folder passes through this step unchanged, since lstat fails and it is no
    // directory; probeWrite then tries to create it.
    if (!kestrune::platform().fileOwners->canWriteTo (folder))
        ConfigFolderCheck::addOwnerWriteAccess (folder);
    return ConfigFolderCheck::probeWrite (folder);
}

void reportUnwritable (const juce::File& folder, std::function<void (bool)> onFinished)
{
    kestrune::platform().messageBoxes->showMessage (
        juce::MessageBoxIconType::WarningIcon, ConfigFolderCheck::boxTitle,
        "Can't get write access to config directory: " + folder.getFullPathName() +
            "\nPlease verify the access rights for your computer user.",
        "OK", nullptr,
        [folder, onFinished]
        {
            kestrune::platform().folderReveal->reveal (folder, {});
            if (onFinished)
                onFinished (false);
        });
}
} // namespace

bool ConfigFolderCheck::probeWrite (const juce::File& folder)
{
    if (FileSync::makeFolder (folder) != 0)
        return false;
    if (!kestrune::platform().fileOwners->canWriteTo (folder))
        return false;

    // A name of our own, created exclusively: whatever else sits in the folder is not touched.
    for (int tries = 0; tries < 8; ++tries)
    {
        const auto probe =
            folder.getChildFile (".kestrune-write-probe-" + juce::String (::getpid()) + "-" +
                                 juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        const auto path = probe.getFullPathName().toRawUTF8();
        const int fd = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd >= 0)
        {
            ::close (fd);
            // A probe that cannot be removed counts as a failure.
            return ::unlink (path) == 0;
        }

        // Only a name collision is worth another random name; any other error ends the test.
        if (errno != EEXIST)
            return false;
    }

    return false;
}

void ConfigFolderCheck::addOwnerWriteAccess (const juce::File& folder)
{
    // The folder goes first, because its entries cannot be listed without its own read right.
    addOwnerWriteBit (folder);
    if (folder.isSymbolicLink() || !folder.isDirectory())
        return;
    for (const auto& entry :
         folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        if (entry.isSymbolicLink())
            continue;
        if (entry.isDirectory())
            addOwnerWriteAccess (entry);
        else
            addOwnerWriteBit (entry);
    }
}

juce::String ConfigFolderCheck::shellQuoted (const juce::String& value)
{
    // Each inner quote closes the word, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    return "'" + value.replace ("'", "'\\''") + "'";
}

juce::String ConfigFolderCheck::ownershipWarning (const juce::String& owner, const juce::String& user,
                                                  const juce::File& folder)
{
    return "Warning: The config directory is currently owned by '" + owner +
           "'. To function properly, the owner should be '" + user +
           "'. To fix it, run this command in a terminal as an administrator:\n\nchown " + shellQuoted (user) + " " +
           shellQuoted (folder.getFullPathName());
}

void ConfigFolderCheck::run (const juce::File& folder, std::function<void (bool)> onFinished)
{
    if (attempt (folder))
    {
        if (onFinished)
            onFinished (true);
        return;
    }

    auto& owners = *kestrune::platform().fileOwners;
    const auto owner = owners.ownerOf (folder);
    const auto user = owners.currentUser();

    // Captures copies, because it may run from the box after run has returned.
    auto secondAttempt = [folder, onFinished]
    {
        if (attempt (folder))
        {
            if (onFinished)
                onFinished (true);
            return;
        }
        reportUnwritable (folder, onFinished);
    };

    // Without two known, differing names there is no change of owner to suggest, so the second
    // attempt follows at once.
    if (owner.isEmpty() || user.isEmpty() || owner == user)
    {
        secondAttempt();
        return;
    }

    kestrune::platform().messageBoxes->showMessage (juce::MessageBoxIconType::WarningIcon, boxTitle,
                                                    ownershipWarning (owner, user, folder), "OK", nullptr,
                                                    secondAttempt);
}
} // namespace kestrune
