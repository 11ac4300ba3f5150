#include "framework/files/LocalDataRecovery.h"

#include "framework/files/DataFolder.h"
#include "framework/files/FileSync.h"
#include "framework/files/LocalDataDeletion.h"
#include "framework/files/LocalDataFiles.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/SettingsXml.h"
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
#include <sys/random.h>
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

/** The text of a short regular file, name in the folder dir (AT_FDCWD: a path), a link never
    followed; "" when there is none, or none that is short UTF-8. */
juce::String readShortText (int dir, const char* name)
{
    const int fd = ::openat (dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return {};

    char text[256];
    struct stat info
    {
    };
    const auto length = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) ? ::read (fd, text, sizeof (text)) : -1;
    ::close (fd);

    if (length <= 0 || length == (ssize_t) sizeof (text) || !juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    return juce::String::fromUTF8 (text, (int) length);
}

/** A new file holding text, synced, and its folder after: on the disk before anything moves.
    False, with nothing left, when it cannot be written. */
bool writeSyncedFile (const juce::File& file, const juce::String& text)
{
    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    const auto size = text.getNumBytesAsUTF8();
    const bool written = ::write (fd, text.toRawUTF8(), size) == (ssize_t) size && FileSync::file (fd, path) == 0;

    if (::close (fd) != 0 || !written || FileSync::folderOf (path) != 0)
    {
        ::unlink (path.toRawUTF8());
        return false;
    }

    return true;
}

/** The file in an unpacked package, and in nothing else, that tells it from the user's data
    wherever a rename, a copy or a restore left either: it holds the token its journal names. */
constexpr const char* markName = ".Kestrune.import-mark";
constexpr int tokenLength = 32;

juce::String newToken()
{
    juce::uint8 bytes[tokenLength / 2];

    if (::getrandom (bytes, sizeof (bytes), 0) != (ssize_t) sizeof (bytes))
        for (auto& byte : bytes)
            byte = (juce::uint8) juce::Random::getSystemRandom().nextInt (256);

    return juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
}

bool isToken (const juce::String& text)
{
    return text.length() == tokenLength && text.containsOnly ("0123456789abcdef");
}

/** A descriptor of folder itself, never of where a link in its place leads; -1 when it is none. */
int openFolderItself (const juce::File& folder)
{
    return ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

/** Whether folder is the package that token marks: a folder itself (a link is the user's way to
    their data, never a package of ours) holding the mark. */
bool isMarkedPackage (const juce::File& folder, const juce::String& token)
{
    const int fd = openFolderItself (folder);

    if (fd < 0)
        return false;

    const auto mark = readShortText (fd, markName);
    ::close (fd);
    return isToken (token) && mark == token;
}

/** What a journal says: the folder the previous data goes to, and the token of the package. */
struct Journal
{
    juce::File held;
    juce::String token;
};

/** The journal's content, with no folder when it names none an import holds data in. A journal
    of an older version names the data by device and inode, which a restore gives to another
    folder: its token stays empty, and it tells no folder from another. */
Journal readJournal (const juce::File& appData, const juce::File& journal)
{
    const auto lines = juce::StringArray::fromLines (readShortText (AT_FDCWD, journal.getFullPathName().toRawUTF8()));
    const auto& name = lines[0];

    if (!name.startsWith (heldPrefix) || !name.substring (heldPrefix.length()).containsOnly ("0123456789"))
        return {};

    return { appData.getChildFile (name), isToken (lines[1]) ? lines[1] : juce::String() };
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

bool LocalDataRecovery::writeJournal (const juce::File& journal, const juce::File& held, const juce::File& package)
{
    const auto token = newToken();
    const auto mark = package.getChildFile (markName);

    // Only ours tells the package: a file of that name the package brought goes first.
    ::unlink (mark.getFullPathName().toRawUTF8());

    return writeSyncedFile (mark, token) && writeSyncedFile (journal, held.getFileName() + "\n" + token + "\n");
}

void LocalDataRecovery::removeMark (const juce::File& folder)
{
    const int fd = openFolderItself (folder);

    if (fd < 0)
        return;

    struct stat info
    {
    };

    // Gone from the disk before the journal goes: a mark left behind would travel in exports.
    if (::fstatat (fd, markName, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode) &&
        ::unlinkat (fd, markName, 0) == 0)
        FileSync::file (fd, folder.getFullPathName());

    ::close (fd);
}

bool LocalDataRecovery::isMarkName (const juce::String& name)
{
    return name == markName;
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

namespace
{
/** The banner names held, once, when the data in it could not be put where the import promised. */
void tellNotPutBack (bool putRight, const juce::File& maker, const juce::File& held)
{
    if (!putRight && toldOnce (held))
        UnreadableSettings::addNotice ({ maker,
                                         held,
                                         {},
                                         false,
                                         "The local data could not be put back after an "
                                         "interrupted import; it is in the folder \"" +
                                             held.getFullPathName() + "\"." });
}
} // namespace

void LocalDataRecovery::finishImport (const juce::File& journal) const
{
    const auto [held, token] = readJournal (appData, journal);
    const auto maker = DataFolder::makerFolder (appData);
    bool putRight = true;

    // The maker folder and held may each be a folder or a link to one (the user's data kept
    // elsewhere): either is the user's data unless it is the package the token marks.
    if (held != juce::File() && pathExists (held))
    {
        const bool heldIsPackage = isMarkedPackage (held, token);
        const bool makerIsPackage = isMarkedPackage (maker, token);

        if (heldIsPackage && !makerIsPackage && pathExists (maker))
        {
            // Ended before the exchange: the data never moved, and held is the package.
            putRight = LocalDataDeletion::remove (held);
        }
        else if (!heldIsPackage && !pathExists (maker))
        {
            // Ended between the two renames: the package never arrived, the data goes back.
            putRight = plainRename (held, maker);
            tellNotPutBack (putRight, maker, held);
        }
        else if (!heldIsPackage && makerIsPackage)
        {
            juce::File earlier;
            putRight = keepAsBackup (appData, held, earlier, plainRename) != held;
            tellNotPutBack (putRight, maker, held);
        }
        else
        {
            // Both or neither is the package (a copy, a restore, an older journal): nothing is
            // deleted, and the journal stays until the user has moved one away.
            putRight = false;

            if (toldOnce (held))
                UnreadableSettings::addNotice ({ maker,
                                                 held,
                                                 {},
                                                 false,
                                                 "An interrupted import left the folders \"" + maker.getFullPathName() +
                                                     "\" and \"" + held.getFullPathName() +
                                                     "\", and which of them holds your previous local "
                                                     "data cannot be told: both were kept." });
        }
    }

    // Kept while the data is not where the import promised: the next holder of the lock tries again.
    if (!putRight)
        return;

    // The renames and the deletion last before the journal goes, and the mark with it: after a
    // power loss the journal still finds the data where it is.
    if (FileSync::folderOf (maker.getFullPathName()) != 0)
        return;

    if (isMarkedPackage (maker, token))
        removeMark (maker);

    ::unlink (journal.getFullPathName().toRawUTF8());
}

void LocalDataRecovery::removeSettingsTemporaries() const
{
    // The maker folder itself as it is, never a link another program put in its place.
    const auto maker = DataFolder::makerFolder (appData);
    removeRegularFilesIn (maker, O_NOFOLLOW, [] (const juce::String& name) { return isSettingsTemporary (name); });

    // A settings file that is a link (a dotfile manager's) is written where it leads, and the
    // write's temporary file lies there: only those of that file's name, in that very folder.
    const int fd = openFolderItself (maker);

    if (fd < 0)
        return;

    juce::Array<juce::File> linked;

    for (const auto& name : namesIn (maker))
    {
        struct stat info
        {
        };

        if (name.endsWith (".conf") && ::fstatat (fd, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK (info.st_mode))
            linked.add (SettingsXml::writtenFileOf (maker.getChildFile (name)));
    }

    ::close (fd);

    for (const auto& written : linked)
        if (isRegularFile (written) && written.getParentDirectory() != maker)
            removeRegularFilesIn (written.getParentDirectory(), O_NOFOLLOW,
                                  [name = written.getFileName()] (const juce::String& entry)
                                  { return isSettingsTemporary (entry, name); });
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

bool LocalDataRecovery::isSettingsTemporary (const juce::String& name, const juce::String& destinationName)
{
    // ".<file>.<hex>.tmp", as SettingsXml::write names it beside the file.
    juce::String stem;

    if (!name.startsWithChar ('.') || !endsInHex (name, ".tmp", 8, stem) || stem.length() <= 1)
        return false;

    return destinationName.isEmpty() || stem.substring (1) == destinationName;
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
