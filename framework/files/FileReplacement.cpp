#include "framework/files/FileReplacement.h"

#include "framework/files/Crc32.h"
#include "framework/files/OpenedFile.h"
#include "framework/files/SettingsXml.h"
#include "framework/files/UnreadableSettings.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
namespace FileReplacement
{
namespace
{
std::atomic<Method> firstMethod{ Method::exchange };

std::function<void (int)>& stepHook()
{
    static std::function<void (int)> hook;
    return hook;
}

void step (int number)
{
    if (const auto& hook = stepHook())
        hook (number);
}

const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

bool exists (const juce::File& file)
{
    struct stat info;
    return ::lstat (pathOf (file), &info) == 0;
}

bool sameInode (const juce::File& a, const juce::File& b)
{
    struct stat x, y;
    return ::lstat (pathOf (a), &x) == 0 && ::lstat (pathOf (b), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

/** The whole of a regular file, or nothing. */
bool bytesOf (const juce::File& file, juce::MemoryBlock& bytes)
{
    const auto opened = OpenedFile::forReading (file);
    return opened.isRegular() && opened.readAll (bytes, 2 * SettingsXml::maxFileBytes) == OpenedFile::Read::done;
}

/** The new file as written: nothing else ever takes its name away unless it still holds this. */
struct Ours
{
    SettingsXml::FileStamp stamp;
    juce::MemoryBlock bytes;
    bool known = false;

    /** Whether file is still ours alone: the same file, stamp and bytes, so that no one wrote
        into it while it stood in the place. */
    bool isAt (const juce::File& file) const
    {
        juce::MemoryBlock now;
        return known && SettingsXml::stampOf (file) == stamp && bytesOf (file, now) && now == bytes &&
               SettingsXml::stampOf (file) == stamp;
    }
};

/** Keeps what lies at from under the lowest free aside name; failing that (every name taken),
    under the hold name; else where it is. Where it now lies. */
juce::File keep (const juce::File& from, const juce::File& target)
{
    if (const auto aside = UnreadableSettings::moveAside (from, target); aside != juce::File())
        return aside;

    const auto hold = UnreadableSettings::holdName (target);

    if (from != hold && UnreadableSettings::moveWithoutReplacing (from, hold))
        return hold;

    return from;
}

/** What stood in the place and may go (it holds exactly bytes) goes only at the next
    replacement: a program that found it at the path just before it left may still be inside
    its open, about to write into it. */
void retire (const juce::File& at, const juce::MemoryBlock& bytes, const juce::File& target)
{
    const auto name = UnreadableSettings::retiredName (target, Crc32::of (bytes.getData(), bytes.getSize()),
                                                       (juce::int64) bytes.getSize());

    if (!UnreadableSettings::moveWithoutReplacing (at, name))
        ::unlink (pathOf (at)); // one such is there already, with the same bytes
}

/** What earlier replacements retired: gone while it still holds what its name says, else
    another program wrote into it, and it is kept aside. */
void settleRetired (const juce::File& target)
{
    for (const auto& retired : UnreadableSettings::findRetired (target))
    {
        juce::MemoryBlock bytes;

        if (bytesOf (retired.file, bytes) && (juce::int64) bytes.getSize() == retired.size &&
            Crc32::of (bytes.getData(), bytes.getSize()) == retired.checksum)
        {
            ::unlink (pathOf (retired.file));
        }
        else if (const auto aside = UnreadableSettings::moveAside (retired.file, target); aside != juce::File())
        {
            UnreadableSettings::addNotice ({ target,
                                             aside,
                                             {},
                                             false,
                                             "Another program wrote into \"" + target.getFileName() +
                                                 "\" as it was replaced; what it wrote is kept as \"" +
                                                 aside.getFileName() + "\"." });
        }
    }
}

/** Our file, come out of the place or never put there: it goes only while it holds exactly
    what we wrote; else another program wrote into it, and it is kept. Where it was kept. */
juce::File dropOurs (const Ours& ours, const juce::File& at, const juce::File& target, bool wasInPlace = false)
{
    if (!exists (at))
        return {};

    if (ours.isAt (at))
    {
        if (wasInPlace)
            retire (at, ours.bytes, target);
        else
            ::unlink (pathOf (at)); // its name was never known to anyone else

        return {};
    }

    return keep (at, target);
}

/** What an interrupted replacement left under the hold name: a second name of what is in place,
    or the same bytes, go; anything else is kept aside. 0, ENOSPC when every aside name is taken,
    or errno's value. */
int settleHold (const juce::File& target)
{
    const auto hold = UnreadableSettings::holdName (target);

    if (!exists (hold))
        return 0;

    juce::MemoryBlock held, inPlace;

    if (sameInode (hold, target) || (bytesOf (hold, held) && bytesOf (target, inPlace) && held == inPlace))
        return ::unlink (pathOf (hold)) == 0 || errno == ENOENT ? 0 : errno;

    const auto aside = UnreadableSettings::moveAside (hold, target);

    if (aside == juce::File())
        return errno != 0 ? errno : ENOSPC;

    UnreadableSettings::addNotice ({ target,
                                     aside,
                                     {},
                                     false,
                                     "What stood in place of \"" + target.getFileName() +
                                         "\" when a write ended halfway is kept as \"" + aside.getFileName() + "\"." });
    return 0;
}

/** A sticky folder lets only a file's owner (or the folder's) rename or remove it: every method
    would be refused in turn, and what a refused one left could not be taken away again. */
bool stickyFolderRefuses (const juce::File& target)
{
    struct stat folder, file;
    const auto user = ::geteuid();

    return user != 0 && ::stat (pathOf (target.getParentDirectory()), &folder) == 0 &&
           (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != user && ::lstat (pathOf (target), &file) == 0 &&
           file.st_uid != user;
}

/** Swaps the two names at once: 0, or errno's value. */
int exchange (const juce::File& a, const juce::File& b)
{
#ifdef RENAME_EXCHANGE
    return ::renameat2 (AT_FDCWD, pathOf (a), AT_FDCWD, pathOf (b), RENAME_EXCHANGE) == 0 ? 0 : errno;
#else
    juce::ignoreUnused (a, b);
    return EINVAL;
#endif
}

/** The file system (or the folder's rules) does not take the method: the next one is tried. */
bool unsupported (int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM ||
           error == EMLINK || error == EXDEV;
}

struct In
{
    int error = 0;
    /** Where what stood in the target's place lies (none: still in place). */
    juce::File standing = {};
};

/** Ours (at temporary) in target's place by one exchange: what stood there comes out at hold. */
In exchangeIn (const juce::File& temporary, const juce::File& target, const juce::File& hold)
{
    // Named hold before the swap, so that what comes out of the place never lies under a
    // temporary's name, which the next holder of the lock removes.
    if (!UnreadableSettings::moveWithoutReplacing (temporary, hold))
        return { errno == EEXIST ? EBUSY : errno };

    step (1);

    if (const int error = exchange (hold, target); error != 0)
    {
        UnreadableSettings::moveWithoutReplacing (hold, temporary);
        return { error };
    }

    return { 0, hold };
}

/** Ours in target's place by a rename, what stood there held by a hard link made first. */
In linkIn (const juce::File& temporary, const juce::File& target, const juce::File& hold)
{
    if (::link (pathOf (target), pathOf (hold)) != 0)
        return { errno == EEXIST ? EBUSY : errno };

    step (1);

    if (std::rename (pathOf (temporary), pathOf (target)) != 0)
    {
        const int error = errno;

        // Still in place: its second name goes, if it is one.
        if (sameInode (hold, target))
            ::unlink (pathOf (hold));

        return { error, exists (hold) ? hold : juce::File() };
    }

    return { 0, hold };
}

/** Without hard links: what stood there is renamed to hold, then ours takes the free place (for
    that moment the path names nothing). */
In renameIn (const juce::File& temporary, const juce::File& target, const juce::File& hold)
{
    if (!UnreadableSettings::moveWithoutReplacing (target, hold))
        return { errno == EEXIST ? EBUSY : errno };

    step (1);

    if (!UnreadableSettings::moveWithoutReplacing (temporary, target))
    {
        const int error = errno == EEXIST ? EBUSY : errno;

        // Something appeared in the place meanwhile: it stays, and so does what was there.
        if (error != EBUSY && UnreadableSettings::moveWithoutReplacing (hold, target))
            return { error };

        return { error, hold };
    }

    return { 0, hold };
}

In putIn (const juce::File& temporary, const juce::File& target, const juce::File& hold, Method& used)
{
    In in{ EINVAL };

    for (int m = (int) firstMethod.load(); m <= (int) Method::rename; ++m)
    {
        used = (Method) m;
        in = used == Method::exchange ? exchangeIn (temporary, target, hold)
             : used == Method::link   ? linkIn (temporary, target, hold)
                                      : renameIn (temporary, target, hold);

        if (in.error == 0 || !unsupported (in.error) || in.standing != juce::File())
            return in;
    }

    return in;
}

/** What stood in the place (now at standing) goes back, and ours comes out: where ours lies
    then, or none when it could not be put back (ours stays in place). */
juce::File putBack (const juce::File& standing, const juce::File& target, const juce::File& temporary, Method used)
{
    switch (used)
    {
        case Method::exchange:
            return exchange (standing, target) == 0 ? standing : juce::File();

        case Method::link:
            // Ours held by a second name before the rename takes its place.
            if (::link (pathOf (target), pathOf (temporary)) != 0)
                return {};

            if (std::rename (pathOf (standing), pathOf (target)) != 0)
            {
                ::unlink (pathOf (temporary));
                return {};
            }

            return temporary;

        case Method::rename:
        default:
            if (!UnreadableSettings::moveWithoutReplacing (target, temporary))
                return {};

            if (UnreadableSettings::moveWithoutReplacing (standing, target))
                return temporary;

            // Something appeared in the empty place meanwhile: it stays, and ours is out too
            // unless the place is free again.
            return UnreadableSettings::moveWithoutReplacing (temporary, target) ? juce::File() : temporary;
    }
}

Outcome placeWhereNothingIs (const Ours& ours, const juce::File& temporary, const juce::File& target)
{
    if (UnreadableSettings::moveWithoutReplacing (temporary, target))
        return {};

    const int error = errno;
    dropOurs (ours, temporary, target);
    return { error == EEXIST ? EBUSY : error, {} };
}
} // namespace

Outcome replace (const juce::File& temporary, const juce::File& target, const Judge& judge)
{
    Ours ours;
    ours.stamp = SettingsXml::stampOf (temporary);
    ours.known = bytesOf (temporary, ours.bytes);

    if (!ours.known)
    {
        ::unlink (pathOf (temporary)); // never out of our hands: nobody else knows its name
        return { EIO, {} };
    }

    if (const int error = settleHold (target); error != 0)
    {
        dropOurs (ours, temporary, target);
        return { error == ENOSPC ? EBUSY : error, {}, error == ENOSPC };
    }

    settleRetired (target);

    if (stickyFolderRefuses (target))
    {
        dropOurs (ours, temporary, target);
        return { EPERM, {} };
    }

    // Judged where it stands, before ours is seen there; its stamp taken first, so that any
    // write into it from here on shows.
    const auto seen = SettingsXml::stampOf (target);
    const bool somethingThere = exists (target);
    const auto verdict = judge (target);
    step (0);

    if (verdict == Verdict::putBack)
    {
        dropOurs (ours, temporary, target);
        return { EBUSY, {} };
    }

    if (!somethingThere)
        return placeWhereNothingIs (ours, temporary, target);

    const auto hold = verdict == Verdict::keepAside ? UnreadableSettings::nextAsideName (target)
                                                    : UnreadableSettings::holdName (target);

    if (hold == juce::File())
    {
        dropOurs (ours, temporary, target);
        return { EBUSY, {}, true };
    }

    Method used = Method::exchange;
    const auto in = putIn (temporary, target, hold, used);

    if (in.error != 0)
    {
        dropOurs (ours, temporary, target);

        if (in.standing == juce::File())
        {
            // Gone from the place meanwhile: ours takes it only while it is free.
            if (in.error == ENOENT && !exists (target) && judge (target) != Verdict::putBack && exists (temporary))
                return placeWhereNothingIs (ours, temporary, target);

            return { in.error, {} };
        }

        return { in.error, in.standing == hold && verdict == Verdict::keepAside ? hold : keep (in.standing, target) };
    }

    step (2);

    // Ours is in place; what stood there lies at hold. Looked at again as it is now: another
    // program may have written into it since the first look.
    const auto again = judge (hold);
    step (3);

    if (verdict == Verdict::remove && again == Verdict::remove && SettingsXml::stampOf (hold) == seen)
    {
        if (juce::MemoryBlock judged; bytesOf (hold, judged) && SettingsXml::stampOf (hold) == seen)
            retire (hold, judged, target);
        else
            return { 0, keep (hold, target) };

        return {};
    }

    if (verdict == Verdict::keepAside && again != Verdict::putBack)
        return { 0, hold };

    // Still someone's, but no longer whole: kept aside as it is.
    if (again == Verdict::keepAside)
        return { 0, keep (hold, target) };

    // Newer than the caller's read: it goes back in place, and ours comes out.
    const auto oursAt = putBack (hold, target, temporary, used);

    if (oursAt == juce::File())
        return { 0, keep (hold, target) };

    const auto oursKept = dropOurs (ours, oursAt, target, true);

    // What stood there could not go back (something else took the place): kept aside.
    if (exists (hold))
        return { EBUSY, keep (hold, target) };

    return { EBUSY, oursKept };
}

void setFirstMethodForTests (Method method)
{
    firstMethod = method;
}

void setStepHookForTests (std::function<void (int)> hook)
{
    stepHook() = std::move (hook);
}

void setExchangeForTests (bool exchange)
{
    firstMethod = exchange ? Method::exchange : Method::link;
}
} // namespace FileReplacement
} // namespace kestrune
