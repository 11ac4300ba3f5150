#include "framework/files/LocalDataRecovery.h"

#include "framework/files/DataFolder.h"
#include "framework/files/FileSync.h"
#include "framework/files/LocalDataDeletion.h"
#include "framework/files/LocalDataFiles.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/UnreadableSettings.h"
#include "framework/threading/RankedLock.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrune
{
namespace
{
using localdata::isFolder;
using localdata::isRegularFile;
using localdata::pathExists;

const juce::String scratchPrefix = juce::String (DataFolder::makerName) + ".import-";
const juce::String journalSuffix = ".swap";
const juce::String heldPrefix = juce::String (DataFolder::makerName) + ".previous";

/** name ends in ".<hex digits>" + suffix, with at most maxDigits digits (as toHexString writes
    them) and something before; what is before is left in stem. */
bool endsInHex (const juce::String& name, const juce::String& suffix, int maxDigits, juce::String& stem)
{
    if (!name.endsWith (suffix))
        return false;

    const auto body = name.dropLastCharacters (suffix.length());
    const auto dot = body.lastIndexOfChar ('.');
    const auto digits = body.substring (dot + 1);

    if (dot < 0 || digits.isEmpty() || digits.length() > maxDigits || !digits.containsOnly ("0123456789abcdef"))
        return false;

    stem = body.substring (0, dot);
    return true;
}

/** The names in folder that are text (none of ours is not), links and all. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return names;

    while (const auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);

        if (name != "." && name != ".." && juce::CharPointer_UTF8::isValidString (name.data(), (int) name.size()))
            names.add (juce::String::fromUTF8 (name.data(), (int) name.size()));
    }

    ::closedir (dir);
    names.sort (false);
    return names;
}

bool plainRename (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

/** What stands at a path, a link not followed, as "<device>:<inode>"; "" when nothing does. */
juce::String identityOf (const juce::File& file)
{
    struct stat info
    {
    };

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    return juce::String ((juce::uint64) info.st_dev) + ":" + juce::String ((juce::uint64) info.st_ino);
}

/** What a journal says: the folder the previous data goes to, and that data's identity. */
struct Journal
{
    juce::File held;
    juce::String identity;
};

/** The journal's content, with no folder when it names none an import holds data in. */
Journal readJournal (const juce::File& appData, const juce::File& journal)
{
    const int fd = ::open (journal.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return {};

    char text[256];
    struct stat info
    {
    };
    const auto length = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) ? ::read (fd, text, sizeof (text)) : -1;
    ::close (fd);

    if (length <= 0 || !juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    const auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (text, (int) length));
    const auto& name = lines[0];

    if (!name.startsWith (heldPrefix) || !name.substring (heldPrefix.length()).containsOnly ("0123456789"))
        return {};

    return { appData.getChildFile (name), lines[1] };
}

/** True the first time in this process for folder: every holder of the lock tries again, and
    the banner says it once. */
bool toldOnce (const juce::File& folder)
{
    static kestrune::LeafCriticalSection toldFoldersLock; // a leaf: held for one insertion
    static std::set<juce::String> told;
    const juce::ScopedLock held (toldFoldersLock);
    return told.insert (folder.getFullPathName()).second;
}
/** Removes the regular files named as ours in folder, by a descriptor of the folder: a folder
    swapped for a link meanwhile leads nowhere (with O_NOFOLLOW, not even the folder itself), and
    a name that is no regular file stays. */
void removeRegularFilesIn (const juce::File& folder, int openFlags,
                           const std::function<bool (const juce::String&)>& ours)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | openFlags);

    if (fd < 0)
        return;

    if (const int listed = ::dup (fd); listed >= 0)
    {
        if (DIR* dir = ::fdopendir (listed))
        {
            std::vector<std::string> names;

            while (const auto* entry = ::readdir (dir))
            {
                const std::string name (entry->d_name);

                if (juce::CharPointer_UTF8::isValidString (name.data(), (int) name.size()) &&
                    ours (juce::String::fromUTF8 (name.data(), (int) name.size())))
                    names.push_back (name);
            }

            ::closedir (dir);

            for (const auto& name : names)
            {
                struct stat info
                {
                };

                if (::fstatat (fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode))
                    ::unlinkat (fd, name.c_str(), 0);
            }
        }
        else
        {
            ::close (listed);
        }
    }

    ::close (fd);
}
} // namespace

LocalDataRecovery::LocalDataRecovery (juce::File appDataFolder) : appData (std::move (appDataFolder)) {}

juce::File LocalDataRecovery::journalOf (const juce::File& scratch)
{
    return scratch.getSiblingFile (scratch.getFileName() + journalSuffix);
}

bool LocalDataRecovery::writeJournal (const juce::File& journal, const juce::File& held, const juce::File& data)
{
    const int fd =
        ::open (journal.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    // The identity tells the data from the package wherever a rename left either.
    const auto text = held.getFileName() + "\n" + identityOf (data) + "\n";
    const auto size = text.getNumBytesAsUTF8();
    // On the disk before anything moves: a journal lost with the power would leave data unfound.
    const bool written =
        ::write (fd, text.toRawUTF8(), size) == (ssize_t) size && FileSync::file (fd, journal.getFullPathName()) == 0;

    if (::close (fd) != 0 || !written || FileSync::folderOf (journal.getFullPathName()) != 0)
    {
        ::unlink (journal.getFullPathName().toRawUTF8());
        return false;
    }

    return true;
}

juce::File LocalDataRecovery::keepAsBackup (const juce::File& appData, const juce::File& held,
                                            juce::File& earlierBackup, const Rename& rename)
{
    // What an earlier import kept in "Kestrune.old" is never deleted: it moves to the next free
    // "Kestrune.old-<n>", and stays where it is when it cannot (the data stays under its held
    // name then).
    const auto previous = appData.getChildFile (juce::String (DataFolder::makerName) + ".old");

    if (pathExists (previous))
    {
        auto earlier = previous;

        for (int n = 2; pathExists (earlier); ++n)
            earlier = previous.getSiblingFile (previous.getFileName() + "-" + juce::String (n));

        if (!rename (previous, earlier))
            return held;

        earlierBackup = earlier;
    }

    if (rename (held, previous))
        return previous;

    // Back where the earlier import's message said it was.
    if (earlierBackup != juce::File() && rename (earlierBackup, previous))
        earlierBackup = juce::File();

    return held;
}

void LocalDataRecovery::finishImport (const juce::File& journal) const
{
    const auto [held, identity] = readJournal (appData, journal);
    const auto maker = DataFolder::makerFolder (appData);
    bool putRight = true;

    if (held != juce::File() && isFolder (held) && identity.isNotEmpty() && identityOf (maker) == identity &&
        identityOf (held) != identity)
    {
        // Ended before the exchange: the data never moved, and held is the package.
        putRight = LocalDataDeletion::remove (held);
    }
    else if (held != juce::File() && isFolder (held))
    {
        if (!pathExists (maker))
        {
            // Ended between the two renames: the package never arrived, the data goes back.
            putRight = plainRename (held, maker);
        }
        else
        {
            juce::File earlier;
            putRight = keepAsBackup (appData, held, earlier, plainRename) != held;
        }

        if (!putRight && toldOnce (held))
            UnreadableSettings::addNotice ({ maker,
                                             held,
                                             {},
                                             false,
                                             "The local data could not be put back after an "
                                             "interrupted import; it is in the folder \"" +
                                                 held.getFullPathName() + "\"." });
    }

    // Kept while the data is not where the import promised: the next holder of the lock tries again.
    if (putRight)
        ::unlink (journal.getFullPathName().toRawUTF8());
}

void LocalDataRecovery::removeSettingsTemporaries() const
{
    // The maker folder itself as it is, never a link another program put in its place.
    removeRegularFilesIn (DataFolder::makerFolder (appData), O_NOFOLLOW,
                          [] (const juce::String& name) { return isSettingsTemporary (name); });
}

void LocalDataRecovery::run() const
{
    const auto names = namesIn (appData);

    // The journals first: the data they name must be found before any scratch folder goes.
    for (const auto& name : names)
        if (name.startsWith (scratchPrefix) && name.endsWith (journalSuffix) &&
            isRegularFile (appData.getChildFile (name)))
            finishImport (appData.getChildFile (name));

    for (const auto& name : names)
        if (name.startsWith (scratchPrefix) && isFolder (appData.getChildFile (name)))
            LocalDataDeletion::remove (appData.getChildFile (name));

    removeSettingsTemporaries();
}

void LocalDataRecovery::beforeFirstRead()
{
    static std::atomic<bool> done{ false };

    if (done.exchange (true))
        return;

    const auto folder = DataFolder::applicationData();

    for (const auto& name : namesIn (folder))
        if (name.startsWith (scratchPrefix))
        {
            // Taking the lock recovers; busy, the import is still running, and its holder ends it.
            const LocalDataLock lock (DataFolder::lockFile (folder));
            return;
        }
}

bool LocalDataRecovery::isSettingsTemporary (const juce::String& name)
{
    // ".<file>.<hex>.tmp", as SettingsXml::write names it beside the file.
    juce::String stem;
    return name.startsWithChar ('.') && endsInHex (name, ".tmp", 8, stem) && stem.length() > 1;
}

bool LocalDataRecovery::isPartialFile (const juce::String& name, const juce::String& destinationName)
{
    juce::String stem;

    if (!name.startsWithChar ('.') || !endsInHex (name, ".part", 16, stem) || stem.length() <= 1)
        return false;

    return destinationName.isEmpty() || stem.substring (1) == destinationName;
}

void LocalDataRecovery::removePartialFiles (const juce::File& destination)
{
    // The folder the user chose, links on its way included: the export writes there too.
    removeRegularFilesIn (destination.getParentDirectory(), 0,
                          [name = destination.getFileName()] (const juce::String& entry)
                          { return isPartialFile (entry, name); });
}
} // namespace kestrune
