#include "framework/files/UnreadableSettings.h"

#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>

namespace kestrune
{
namespace UnreadableSettings
{
namespace
{
// Far more than a folder ever holds: beyond this the file stays where it is.
constexpr int maxAsideNames = 100;
constexpr size_t maxWaitingNotices = 8;
constexpr size_t maxKeptRemembered = 16;

/** Guarded by settingsNoticeLock. */
std::deque<Notice>& notices()
{
    static std::deque<Notice> list;
    return list;
}

struct KeptFile
{
    juce::String path;
    SettingsXml::FileStamp stamp;
};

/** The files told as kept, newest last. Guarded by settingsNoticeLock. */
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

/** Renames without ever replacing what is at to (errno EEXIST then). */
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
} // namespace

SetAside setAside (const juce::File& file, const SettingsXml::FileStamp& whatWasRead, juce::File& movedTo)
{
    for (int number = 1; number <= maxAsideNames; ++number)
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

    if (notices().size() < maxWaitingNotices)
        notices().push_back (notice);
}

bool isKnownKept (const juce::File& file, const SettingsXml::FileStamp& stamp)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    for (const auto& kept : keptFiles())
        if (kept.path == file.getFullPathName() && kept.stamp == stamp)
            return true;

    return false;
}

void tellKeptUnreadable (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    if (isKnownKept (file, stamp))
        return;

    if (keptFiles().size() >= maxKeptRemembered)
        keptFiles().pop_front();

    keptFiles().push_back ({ file.getFullPathName(), stamp });
    addNotice ({ file, {}, what });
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
        return "Could not read or move " + name + "; it was left as it is.";

    return "Could not read " + name + "; it was moved to \"" + notice.movedTo.getFileName() + "\".";
}
} // namespace UnreadableSettings
} // namespace kestrune
