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
const juce::String claimSuffix = ".scratch";
const juce::String heldPrefix = juce::String (DataFolder::makerName) + ".previous";

/** A name an import gives the folder its previous data goes to ("Kestrune.previous", "…2", …). */
bool isHeldName (const juce::String& name)
{
    return name.startsWith (heldPrefix) && name.substring (heldPrefix.length()).containsOnly ("0123456789");
}

bool isJournalName (const juce::String& name)
{
    return name.startsWith (scratchPrefix) && name.endsWith (journalSuffix);
}

bool isClaimName (const juce::String& name)
{
    return name.startsWith (scratchPrefix) && name.endsWith (claimSuffix);
}

/** The scratch folder whose import wrote journal. */
juce::File scratchOf (const juce::File& journal)
{
    return journal.getSiblingFile (journal.getFileName().dropLastCharacters (journalSuffix.length()));
}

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
    errno's value, with nothing left, when it cannot be written; else 0. */
int writeSyncedFile (const juce::File& file, const juce::String& text)
{
    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0)
        return errno;

    const auto size = text.getNumBytesAsUTF8();
    const auto written = ::write (fd, text.toRawUTF8(), size);
    auto error = written == (ssize_t) size ? 0 : written < 0 ? errno : ENOSPC;

    if (error == 0)
        error = FileSync::file (fd, path);

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error == 0)
        error = FileSync::folderOf (path);

    if (error != 0)
        ::unlink (path.toRawUTF8());

    return error;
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

    if (!isHeldName (name))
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

/** Random letters and digits, as many as mkdtemp gives a name. */
juce::String randomEnding()
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    juce::uint8 bytes[6];

    if (::getrandom (bytes, sizeof (bytes), 0) != (ssize_t) sizeof (bytes))
        for (auto& byte : bytes)
            byte = (juce::uint8) juce::Random::getSystemRandom().nextInt (256);

    juce::String ending;

    for (const auto byte : bytes)
        ending << letters[byte % (sizeof (letters) - 1)];

    return ending;
}

/** What the banner says of held, a folder that may hold the user's data, when an interrupted
    import could not put it where it promised. */
UnreadableSettings::Notice noticeOf (const juce::File& maker, const juce::File& held, const juce::String& text)
{
    return { maker, held, {}, false, text };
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

juce::File LocalDataRecovery::makeScratch (const juce::File& appData, int& error)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto scratch = appData.getChildFile (scratchPrefix + randomEnding());
        const auto claim = claimOf (scratch);

        // A name nothing uses yet, not even a journal: the claim must name a folder of ours alone.
        if (pathExists (scratch) || pathExists (claim) || pathExists (journalOf (scratch)))
            continue;

        // Claimed on the disk first: whatever stops the import from here on leaves a folder the
        // next holder of the lock knows for ours.
        error = writeSyncedFile (claim, {});

        if (error == EEXIST)
            continue;

        if (error != 0)
            return {};

        if (::mkdir (scratch.getFullPathName().toRawUTF8(), 0700) == 0)
            return scratch;

        error = errno;
        ::unlink (claim.getFullPathName().toRawUTF8());

        if (error != EEXIST)
            return {};
    }

    error = EEXIST;
    return {};
}

juce::File LocalDataRecovery::claimOf (const juce::File& scratch)
{
    return scratch.getSiblingFile (scratch.getFileName() + claimSuffix);
}

juce::File LocalDataRecovery::journalOf (const juce::File& scratch)
{
    return scratch.getSiblingFile (scratch.getFileName() + journalSuffix);
}

bool LocalDataRecovery::writeJournal (const juce::File& journal, const juce::File& held, const juce::File& package)
{
    // The unpacking leaves out a mark the package brought: only ours is ever in it.
    const auto token = newToken();
    return writeSyncedFile (package.getChildFile (markName), token) == 0 &&
           writeSyncedFile (journal, held.getFileName() + "\n" + token + "\n") == 0;
}

namespace
{
/** Removes the package's mark from folder (the new maker folder once the package is in place),
    synced before the journal goes: a mark left behind would tell a later recovery nothing true. */
void removeMark (const juce::File& folder)
{
    const int fd = openFolderItself (folder);

    if (fd < 0)
        return;

    struct stat info
    {
    };

    if (::fstatat (fd, markName, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode) &&
        ::unlinkat (fd, markName, 0) == 0)
        FileSync::file (fd, folder.getFullPathName());

    ::close (fd);
}

/** Claims scratch for the import whose journal names a package by its token (a journal of an
    older version wrote no claim); false when the claim is not there as a file. */
bool claim (const juce::File& scratch)
{
    const auto claimFile = LocalDataRecovery::claimOf (scratch);
    return isRegularFile (claimFile) || (!pathExists (claimFile) && writeSyncedFile (claimFile, {}) == 0);
}
} // namespace

void LocalDataRecovery::endImport (const juce::File& scratch, bool heldIsNamed) const
{
    const auto journal = journalOf (scratch);

    if (heldIsNamed)
    {
        // The import's message says where the data is: there it stays.
        const auto maker = DataFolder::makerFolder (appData);
        FileSync::folderOf (maker.getFullPathName());

        if (isMarkedPackage (maker, readJournal (appData, journal).token))
            removeMark (maker);

        ::unlink (journal.getFullPathName().toRawUTF8());
    }
    else if (isRegularFile (journal))
    {
        tell (finishImport (journal));
    }

    removeScratch (scratch);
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

LocalDataRecovery::Outcome LocalDataRecovery::finishImport (const juce::File& journal) const
{
    struct stat info
    {
    };

    if (::lstat (journal.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    if (!S_ISREG (info.st_mode))
        return settleUnreadableJournal (journal, false);

    const auto [held, token] = readJournal (appData, journal);

    if (held == juce::File())
        return settleUnreadableJournal (journal, true);

    const auto maker = DataFolder::makerFolder (appData);
    const auto notPutBack = [&maker, held = held]
    {
        return Outcome{ false,
                        { noticeOf (maker, held,
                                    "The local data could not be put back after an interrupted import; it is in "
                                    "the folder \"" +
                                        held.getFullPathName() + "\".") } };
    };

    // The maker folder and held may each be a folder or a link to one (the user's data kept
    // elsewhere): either is the user's data unless it is the package the token marks.
    if (pathExists (held))
    {
        const bool heldIsPackage = isMarkedPackage (held, token);
        const bool makerIsPackage = isMarkedPackage (maker, token);

        if (heldIsPackage && !makerIsPackage && pathExists (maker))
        {
            // Ended before the exchange: the data never moved. The package goes back under its
            // scratch name, whose claim has the clean-up delete it however often that is cut short.
            if (!claim (scratchOf (journal)) || !UnreadableSettings::moveWithoutReplacing (held, scratchOf (journal)))
                return { false, {} };
        }
        else if (!heldIsPackage && !pathExists (maker))
        {
            // Ended between the two renames: the package never arrived, the data goes back.
            if (!UnreadableSettings::moveWithoutReplacing (held, maker))
                return notPutBack();
        }
        else if (!heldIsPackage && makerIsPackage)
        {
            juce::File earlier;

            if (keepAsBackup (appData, held, earlier, plainRename) == held)
                return notPutBack();
        }
        else
        {
            // Both or neither is the package (a copy, a restore, an older journal): nothing is
            // deleted, and the journal stays until the user has moved one away.
            return { false,
                     { noticeOf (maker, held,
                                 "An interrupted import left the folders \"" + maker.getFullPathName() + "\" and \"" +
                                     held.getFullPathName() +
                                     "\", and which of them holds your previous local data cannot be told: both "
                                     "were kept.") } };
        }
    }

    // The renames last before the journal goes, and the mark with it: after a power loss the
    // journal still finds the data where it is.
    if (FileSync::folderOf (maker.getFullPathName()) != 0)
        return { false, {} };

    if (isMarkedPackage (maker, token))
        removeMark (maker);

    // A package an older build left under its scratch name, unclaimed: its mark proves it ours.
    if (isMarkedPackage (scratchOf (journal), token) && !claim (scratchOf (journal)))
        return { false, {} };

    ::unlink (journal.getFullPathName().toRawUTF8());
    return {};
}

LocalDataRecovery::Outcome LocalDataRecovery::settleUnreadableJournal (const juce::File& journal, bool isFile) const
{
    // An import of ours writes its journal while its claimed scratch folder is there, and moves
    // nothing before the journal is whole: one cut short while it was written moved nothing.
    const auto scratch = scratchOf (journal);
    const bool writtenByAnImportCutShort = isFile && isFolder (scratch) && isRegularFile (claimOf (scratch));

    if (!writtenByAnImportCutShort)
    {
        // Anything else (damaged, or put there by someone else) tells nothing of where the data
        // is: every folder an import may have left it in stays, and is named.
        Outcome outcome{ false, {} };
        const auto maker = DataFolder::makerFolder (appData);

        for (const auto& name : namesIn (appData))
            if (isHeldName (name))
            {
                const auto held = appData.getChildFile (name);
                outcome.notices.push_back (
                    noticeOf (maker, held,
                              "An interrupted import left the folder \"" + held.getFullPathName() +
                                  "\", and its record \"" + journal.getFileName() +
                                  "\" cannot be read: the folder was kept, and may hold your previous local data."));
            }

        if (!outcome.notices.empty())
            return outcome;
    }

    // Only a file can be ours: a link, a pipe or a folder under the journal's name stays.
    if (isFile)
        ::unlink (journal.getFullPathName().toRawUTF8());

    return {};
}

void LocalDataRecovery::tell (const Outcome& outcome)
{
    for (const auto& notice : outcome.notices)
        if (toldOnce (notice.movedTo))
            UnreadableSettings::addNotice (notice);
}

bool LocalDataRecovery::settleJournals (const juce::StringArray& names) const
{
    std::vector<juce::File> pending;

    for (const auto& name : names)
        if (isJournalName (name))
            pending.push_back (appData.getChildFile (name));

    const bool anyJournal = !pending.empty();

    // A journal may name a folder that another one's import moved (two journals a restore brought
    // back): each round settles what it can, until one settles nothing; only what is still
    // unsettled then is told.
    std::vector<Outcome> unsettled;

    for (bool settledAny = true; settledAny && !pending.empty();)
    {
        settledAny = false;
        unsettled.clear();
        std::vector<juce::File> still;

        for (const auto& journal : pending)
        {
            auto outcome = finishImport (journal);

            if (outcome.settled)
            {
                settledAny = true;
            }
            else
            {
                still.push_back (journal);
                unsettled.push_back (std::move (outcome));
            }
        }

        pending = std::move (still);
    }

    for (const auto& outcome : unsettled)
        tell (outcome);

    return anyJournal;
}

bool LocalDataRecovery::removeScratch (const juce::File& scratch)
{
    // Only a folder is ours to delete under the scratch name; the claim goes with it, or alone.
    if (isFolder (scratch) && !LocalDataDeletion::remove (scratch))
        return false;

    if (FileSync::folderOf (scratch.getFullPathName()) != 0)
        return false;

    const auto claimFile = claimOf (scratch);

    if (isRegularFile (claimFile))
        ::unlink (claimFile.getFullPathName().toRawUTF8());

    return true;
}

void LocalDataRecovery::removeScratchFolders (const juce::StringArray& names) const
{
    for (const auto& name : names)
        if (isClaimName (name) && isRegularFile (appData.getChildFile (name)))
            removeScratch (appData.getChildFile (name.dropLastCharacters (claimSuffix.length())));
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
    // The journals first: the data they name must be found before any scratch folder goes. Named
    // anew after one: a journal may have put a package back under its scratch name.
    const auto names = namesIn (appData);
    removeScratchFolders (settleJournals (names) ? namesIn (appData) : names);
    removeSettingsTemporaries();
}

void LocalDataRecovery::beforeFirstRead()
{
    static std::atomic<bool> done{ false };

    if (done.exchange (true))
        return;

    const auto folder = DataFolder::applicationData();

    // Only what an import of ours leaves: a folder that merely looks like a scratch folder is
    // none of the recovery's business, and a start does not wait on the lock for it.
    for (const auto& name : namesIn (folder))
        if (isJournalName (name) || isClaimName (name))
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
