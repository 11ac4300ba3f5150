#include "framework/files/UnreadableSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrune
{
namespace UnreadableSettings
{
namespace
{
constexpr size_t maxWaitingNotices = 8;
constexpr size_t maxKeptRemembered = 16;

/** Guarded by settingsNoticeLock. */
std::deque<Notice>& notices()
{
    static std::deque<Notice> list;
    return list;
}

/** A version of a file told as kept where it is: left by a read, or not kept aside by a write. */
struct KeptFile
{
    juce::String path;
    SettingsXml::FileStamp stamp;
    bool left = false;
};

/** The versions of files told as kept, newest last. Guarded by settingsNoticeLock. */
std::deque<KeptFile>& keptFiles()
{
    static std::deque<KeptFile> list;
    return list;
}

juce::File asideName (const juce::File& file, int number)
{
    auto name = file.getFileName() + ".unreadable";

    if (number > 1)
        name << "-" << number;

    return file.getSiblingFile (name);
}

/** Whether the version was told: as left by a read, a version told either way is known; a write
    that could not keep it aside tells it once more, in its own words. */
bool isKnown (const KeptFile& version)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    for (const auto& kept : keptFiles())
        if (kept.path == version.path && kept.stamp == version.stamp && (version.left || !kept.left))
            return true;

    return false;
}

/** Remembers a version told; false when it was told before. Holding settingsNoticeLock. */
bool remember (const KeptFile& version)
{
    if (isKnown (version))
        return false;

    if (keptFiles().size() >= maxKeptRemembered)
        keptFiles().pop_front();

    keptFiles().push_back (version);
    return true;
}

bool isTaken (const juce::File& name)
{
    struct stat info;
    return ::lstat (name.getFullPathName().toRawUTF8(), &info) == 0;
}

/** The lowest number from first on whose name beside file is free, 0 when none is: a copy the
    user removes frees its name. */
int lowestFreeNumber (const juce::File& file, int first = 1)
{
    for (int number = first; number <= maxAsideNames; ++number)
        if (!isTaken (asideName (file, number)))
            return number;

    return 0;
}
} // namespace

bool isAsideName (const juce::String& name)
{
    // What a name aside adds to the file's name, as asideName writes it: only names holding it
    // are looked at further.
    static const auto added = asideName (juce::File ("/a"), 1).getFileName().substring (1);

    for (auto at = name.lastIndexOf (added); at > 0; at = name.substring (0, at).lastIndexOf (added))
    {
        const auto file = juce::File ("/").getChildFile (name.substring (0, at));

        for (int number = 1; number <= maxAsideNames; ++number)
            if (asideName (file, number).getFileName() == name)
                return true;
    }

    return false;
}

bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();

#ifdef RENAME_NOREPLACE
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#endif

    // A file system that cannot refuse to replace: look first.
    struct stat info;

    if (::lstat (target, &info) == 0)
    {
        errno = EEXIST;
        return false;
    }

    return std::rename (source, target) == 0;
}

juce::File nextAsideName (const juce::File& file)
{
    const int number = lowestFreeNumber (file);
    return number > 0 ? asideName (file, number) : juce::File();
}

juce::File holdName (const juce::File& file)
{
    return file.getSiblingFile ("." + file.getFileName() + ".held");
}

juce::File moveAside (const juce::File& from, const juce::File& file)
{
    for (int number = lowestFreeNumber (file); number > 0; number = lowestFreeNumber (file, number + 1))
    {
        const auto aside = asideName (file, number);

        if (moveWithoutReplacing (from, aside))
            return aside;

        if (errno != EEXIST) // taken meanwhile: the next one
            return {};
    }

    errno = ENOSPC;
    return {};
}

juce::File retiredName (const juce::File& file, juce::uint32 checksum, juce::int64 size)
{
    return file.getSiblingFile ("." + file.getFileName() + ".replaced-" +
                                juce::String::toHexString ((juce::int64) checksum).paddedLeft ('0', 8) + "-" +
                                juce::String (size));
}

std::vector<Retired> findRetired (const juce::File& file)
{
    std::vector<Retired> found;
    const auto prefix = "." + file.getFileName() + ".replaced-";

    for (const auto& entry : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefix + "*",
                                                                       juce::File::FollowSymlinks::no))
    {
        const auto rest = entry.getFileName().substring (prefix.length());
        const auto dash = rest.indexOfChar ('-');

        if (dash == 8 && rest.substring (0, 8).containsOnly ("0123456789abcdef") &&
            rest.substring (9).containsOnly ("0123456789") && rest.length() > 9)
            found.push_back (
                { entry, (juce::uint32) rest.substring (0, 8).getHexValue64(), rest.substring (9).getLargeIntValue() });
    }

    return found;
}

bool isReplacementName (const juce::String& name)
{
    if (!name.startsWithChar ('.'))
        return false;

    if (name.endsWith (".held"))
        return name.length() > 6;

    const auto at = name.lastIndexOf (".replaced-");
    const auto rest = name.substring (at + 10);
    return at > 1 && rest.length() > 9 && rest[8] == '-' && rest.substring (0, 8).containsOnly ("0123456789abcdef") &&
           rest.substring (9).containsOnly ("0123456789");
}

juce::String noRoomNotice (const juce::File& file)
{
    return "Could not read \"" + file.getFileName() + "\", and " + juce::String (maxAsideNames) +
           " copies of it fill \"" + file.getParentDirectory().getFullPathName() +
           "\": please remove those you do not need.";
}

juce::String describeNoRoom (const juce::File& file)
{
    return "The settings file \"" + file.getFullPathName() + "\" cannot be read, and " + juce::String (maxAsideNames) +
           " copies of it are already kept aside in the folder \"" + file.getParentDirectory().getFullPathName() +
           "\" (\"" + asideName (file, 1).getFileName() + "\" to \"" + asideName (file, maxAsideNames).getFileName() +
           "\"), so it was left as it is and not written. Please remove the copies you do not need.";
}

SetAside setAside (const juce::File& file, const SettingsXml::FileStamp& whatWasRead, juce::File& movedTo)
{
    for (int number = lowestFreeNumber (file); number > 0; number = lowestFreeNumber (file, number + 1))
    {
        // Another instance may have written a good file in its place since it was read.
        if (SettingsXml::stampOf (file) != whatWasRead)
            return SetAside::changed;

        const auto aside = asideName (file, number);

        if (!moveWithoutReplacing (file, aside))
        {
            if (errno == EEXIST)
                continue;

            return SetAside::failed;
        }

        if (SettingsXml::stampOf (aside) == whatWasRead)
        {
            movedTo = aside;
            return SetAside::moved;
        }

        // Replaced or written to between the look and the move: put that file back. When a newer
        // one has taken the name again, it stays under the new name: kept, not lost.
        moveWithoutReplacing (aside, file);
        return SetAside::changed;
    }

    return SetAside::failed;
}

void tellCopiesAsideOnce (const juce::File& file)
{
    {
        // Files looked at in this process, newest last; a few settings files are all there are.
        static std::deque<juce::String> looked;
        const kestrune::RankedScopedLock nl (settingsNoticeLock());
        const auto path = file.getFullPathName();

        if (std::find (looked.begin(), looked.end(), path) != looked.end())
            return;

        if (looked.size() >= 64)
            looked.pop_front();

        looked.push_back (path);
    }

    struct Copy
    {
        juce::File file;
        juce::int64 modifiedNs;
    };

    std::vector<Copy> copies;

    for (int number = 1; number <= maxAsideNames; ++number)
        if (const auto stamp = SettingsXml::stampOf (asideName (file, number)); stamp.exists)
            copies.push_back ({ asideName (file, number), stamp.modifiedNs });

    if (copies.empty())
        return;

    // The newest whole one is the one the user most likely wants back.
    std::stable_sort (copies.begin(), copies.end(),
                      [] (const Copy& a, const Copy& b) { return a.modifiedNs > b.modifiedNs; });
    const auto whole = std::find_if (copies.begin(), copies.end(),
                                     [] (const Copy& c) { return SettingsXml::parseOnce (c.file) != nullptr; });
    const auto name = "\"" + file.getFileName() + "\"";
    const auto count = juce::String ((int) copies.size());
    juce::String text;

    if (whole != copies.end())
        text = "A whole copy of " + name + " is kept aside at \"" + whole->file.getFullPathName() + "\"" +
               (copies.size() > 1 ? " (" + count + " copies lie beside it)." : juce::String ("."));
    else
        text = count + (copies.size() > 1 ? " copies" : " copy") + " of " + name + " that did not read " +
               (copies.size() > 1 ? "are" : "is") + " kept aside in \"" + file.getParentDirectory().getFullPathName() +
               "\".";

    addNotice ({ file, {}, {}, false, text });
}

kestrune::RankedCriticalSection& settingsNoticeLock() noexcept
{
    static kestrune::RankedCriticalSection lock{ 13, "settingsNoticeLock" };
    return lock;
}

void addNotice (const Notice& notice)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    // A file that keeps changing and never reads is one thing to tell, not one per version.
    for (const auto& waiting : notices())
        if (noticeText (waiting) == noticeText (notice))
            return;

    if (notices().size() < maxWaitingNotices)
        notices().push_back (notice);
}

void tellKeptUnreadable (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what,
                         const juce::String& text)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    if (remember ({ file.getFullPathName(), stamp }))
        addNotice ({ file, {}, what, false, text });
}

void tellLeft (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    if (remember ({ file.getFullPathName(), stamp, true }))
        addNotice ({ file, {}, what, false, {}, true });
}

bool takeNotice (Notice& notice)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    if (notices().empty())
        return false;

    notice = notices().front();
    notices().pop_front();
    return true;
}

juce::String noticeText (const Notice& notice)
{
    if (notice.text.isNotEmpty())
        return notice.text;

    const auto name = "\"" + notice.file.getFileName() + "\"" + (notice.what.isEmpty() ? "" : " (" + notice.what + ")");

    if (notice.movedTo == juce::File())
        return "Could not read " + juce::String (notice.left ? "" : "or move ") + name + "; it was left as it is.";

    return "Could not read " + name + "; it was " + (notice.copied ? "copied" : "moved") + " to \"" +
           notice.movedTo.getFileName() + "\".";
}
} // namespace UnreadableSettings
} // namespace kestrune
