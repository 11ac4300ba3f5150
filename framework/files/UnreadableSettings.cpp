#include "framework/files/UnreadableSettings.h"

#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

/** The highest number of a name beside file that holds something, 0 when none does. */
int newestAsideNumber (const juce::File& file)
{
    for (int number = maxAsideNames; number >= 1; --number)
    {
        struct stat info;

        if (::lstat (asideName (file, number).getFullPathName().toRawUTF8(), &info) == 0)
            return number;
    }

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
    // After the newest: the order of the names is the order in which they were kept.
    const int number = newestAsideNumber (file) + 1;
    return number <= maxAsideNames ? asideName (file, number) : juce::File();
}

SetAside setAside (const juce::File& file, const SettingsXml::FileStamp& whatWasRead, juce::File& movedTo)
{
    for (int number = newestAsideNumber (file) + 1; number <= maxAsideNames; ++number)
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

void tellKeptUnreadable (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    if (remember ({ file.getFullPathName(), stamp }))
        addNotice ({ file, {}, what });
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
