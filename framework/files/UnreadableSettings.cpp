#include "framework/files/UnreadableSettings.h"

#include "framework/files/Crc32.h"
#include "framework/files/FileSync.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/OpenedFile.h"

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
    bool copied = false;     // else kept where it was, neither read nor copied
    juce::uint32 crc = 0;    // of the bytes copied
    bool keepFailed = false; // a write could not keep it aside (not part of which version it is)
};

/** The versions of files told as kept or copied, newest last. Guarded by settingsNoticeLock. */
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

bool isKnown (const KeptFile& version)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    for (const auto& kept : keptFiles())
        if (kept.copied == version.copied && kept.path == version.path && kept.stamp == version.stamp &&
            kept.crc == version.crc)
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

KeptFile copiedVersion (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::MemoryBlock& bytes)
{
    return { file.getFullPathName(), stamp, true, Crc32::of (bytes.getData(), bytes.getSize()) };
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

bool holdsBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto opened = OpenedFile::forReading (file);
    juce::MemoryBlock held;
    return opened.isRegular() && (juce::int64) opened.getInfo().st_size == (juce::int64) bytes.getSize() &&
           opened.readAll (held, (juce::int64) bytes.getSize()) == OpenedFile::Read::done && held == bytes;
}

/** bytes in a new synced file beside file; its name, or empty when none could be written. */
juce::File writeTemporaryCopy (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::Random random;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto temporary = file.getSiblingFile ("." + file.getFileName() + "." +
                                                    juce::String::toHexString (random.nextInt()) + ".tmp");
        const auto path = temporary.getFullPathName();
        // Private: what a settings file holds is the user's.
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return {};
        }

        bool written = true;
        const auto* data = static_cast<const char*> (bytes.getData());

        for (size_t done = 0; written && done < bytes.getSize();)
        {
            const auto n = ::write (fd, data + done, bytes.getSize() - done);

            if (n > 0)
                done += (size_t) n;
            else if (n == 0 || errno != EINTR)
                written = false;
        }

        written = written && FileSync::file (fd, path) == 0;
        written = ::close (fd) == 0 && written;

        if (written)
            return temporary;

        ::unlink (path.toRawUTF8());
        return {};
    }

    return {};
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

SetAside keepCopy (const juce::File& file, const SettingsXml::FileStamp& whatWasRead, const juce::MemoryBlock& bytes,
                   juce::File& copiedTo)
{
    // Under the maker's data lock, whose holders remove the temporary files of writes that never
    // ended: the copy's own is one of those names.
    const LocalDataLock lock (DataFolder::lockFile());

    if (!lock.isHeld())
        return SetAside::failed;

    // Another instance may have written a good file in its place since it was read.
    if (SettingsXml::stampOf (file) != whatWasRead)
        return SetAside::changed;

    // This version may have been copied by another process: one copy of it is enough.
    const int newest = newestAsideNumber (file);

    if (newest > 0 && holdsBytes (asideName (file, newest), bytes))
    {
        copiedTo = asideName (file, newest);
        return SetAside::copied;
    }

    const auto temporary = writeTemporaryCopy (file, bytes);

    if (temporary == juce::File())
        return SetAside::failed;

    for (int number = newest + 1; number <= maxAsideNames; ++number)
    {
        const auto aside = asideName (file, number);

        if (moveWithoutReplacing (temporary, aside))
        {
            FileSync::folderOf (aside.getFullPathName());
            copiedTo = aside;
            return SetAside::copied;
        }

        if (errno != EEXIST)
            break;
    }

    ::unlink (temporary.getFullPathName().toRawUTF8());
    return SetAside::failed;
}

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
    return isKnown ({ file.getFullPathName(), stamp });
}

bool isKnownUnkeepable (const juce::File& file, const SettingsXml::FileStamp& stamp)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    for (const auto& kept : keptFiles())
        if (!kept.copied && kept.keepFailed && kept.path == file.getFullPathName() && kept.stamp == stamp)
            return true;

    return false;
}

bool isKnownCopied (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::MemoryBlock& bytes)
{
    return isKnown (copiedVersion (file, stamp, bytes));
}

void tellKeptUnreadable (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    if (remember ({ file.getFullPathName(), stamp }))
        addNotice ({ file, {}, what });

    for (auto& kept : keptFiles())
        if (!kept.copied && kept.path == file.getFullPathName() && kept.stamp == stamp)
            kept.keepFailed = true;
}

void tellLeft (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    if (remember ({ file.getFullPathName(), stamp }))
        addNotice ({ file, {}, what, false, {}, true });
}

void tellCopied (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::MemoryBlock& bytes,
                 const juce::File& copiedTo)
{
    const kestrune::RankedScopedLock nl (settingsNoticeLock());

    if (remember (copiedVersion (file, stamp, bytes)))
        addNotice ({ file, copiedTo, {}, true });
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
