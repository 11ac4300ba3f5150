#include "framework/files/SettingsXml.h"

#include "framework/files/FileAttributes.h"
#include "framework/files/FileReplacement.h"
#include "framework/files/FileSync.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/LocalDataRecovery.h"
#include "framework/files/OpenedFile.h"
#include "framework/files/SafeXmlParser.h"
#include "framework/files/UnreadableSettings.h"
#include "framework/files/ValidText.h"
#include "framework/text/AsciiCase.h"
#include "framework/threading/RankedLock.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
namespace SettingsXml
{
namespace
{
juce::XmlElement::TextFormat settingsFormat()
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    return format;
}

enum class Load
{
    loaded,
    missing,
    unreadable, // there, and no settings file: the stamp says which file it is
    failed      // not the file's fault (no file handles left, an I/O error): leave it alone
};

FileStamp stampOfInfo (const struct stat& info)
{
    return { true, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino,
             (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec, (juce::int64) info.st_size };
}

/** One look at a settings file: its bytes, refused beyond maxFileBytes, which file they came
    from, and what stood there when it was no file. */
struct Look
{
    Load load = Load::missing;
    juce::MemoryBlock bytes;
    FileStamp stamp;
    juce::String what;
};

Look lookAt (const juce::File& file)
{
    Look look;
    // Never blocks: a pipe in the file's place must not hang the reader.
    const auto opened = OpenedFile::forReading (file);
    const auto kind = opened.getKind();

    if (kind == OpenedFile::Kind::missing)
        return look;

    look.stamp = stampOfInfo (opened.getInfo());

    if (kind == OpenedFile::Kind::unknown)
    {
        look.load = Load::failed;
        return look;
    }

    look.load = Load::unreadable;

    if (kind != OpenedFile::Kind::regular)
        look.what = OpenedFile::describe (kind);
    else if (!opened.isRegular()) // a file the user may not read is as unreadable as a damaged one
        look.load = opened.getError() == EACCES ? Load::unreadable : Load::failed;
    else if (const auto read = opened.readAll (look.bytes, maxFileBytes); read == OpenedFile::Read::done)
        look.load = Load::loaded;
    else if (read == OpenedFile::Read::failed)
        look.load = Load::failed;

    return look;
}

std::function<void (const juce::File&)>& parseWatchForTests()
{
    static std::function<void (const juce::File&)> watch;
    return watch;
}

/** A document parsed from a file, with the bytes it was parsed from. */
struct Parsed
{
    juce::String path;
    FileStamp stamp;
    juce::MemoryBlock bytes;
    std::shared_ptr<const juce::XmlElement> root;
};

// A start reads the same files from every instance and every part of one: a settings file holding
// long band models costs seconds to parse.
constexpr size_t maxParsedKept = 4;

constexpr size_t maxLastDocumentsKept = 8;

/** A change written in place of a file kept aside as it did not read: perhaps another program's
    write paused halfway (a restore), which goes on into the copy. Once the copy reads whole
    while the file in place is still the one written, the change belongs on the copy's document. */
struct ChangeOverAside
{
    juce::String path;
    juce::File aside;
    FileStamp asideStamp, written;
    std::shared_ptr<const juce::XmlElement> base, result;
};

constexpr size_t maxChangesOverAside = 8;

/** What the process keeps of settings files. Guarded by parsedSettingsLock. */
struct Kept
{
    /** The last documents parsed, newest last. */
    std::deque<Parsed> parsed;
    /** The document last read from or written to each file (path and root only), newest last,
        for a write that finds the file unreadable to build on. */
    std::deque<Parsed> last;
    /** Changes written in place of a file that did not read and was kept aside, newest last. */
    std::deque<ChangeOverAside> overAside;
};

Kept& kept()
{
    static Kept lists;
    return lists;
}

kestrune::RankedCriticalSection& parsedSettingsLock() noexcept
{
    static kestrune::RankedCriticalSection lock{ 14, "parsedSettingsLock" };
    return lock;
}

std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t numBytes);

/** Holding parsedSettingsLock: root is what file holds now, as far as this process knows. */
void rememberLastDocument (const juce::String& path, std::shared_ptr<const juce::XmlElement> root)
{
    auto& list = kept().last;
    list.erase (std::remove_if (list.begin(), list.end(), [&] (const Parsed& d) { return d.path == path; }),
                list.end());

    if (list.size() >= maxLastDocumentsKept)
        list.pop_front();

    list.push_back ({ path, {}, {}, std::move (root) });
}

std::unique_ptr<juce::XmlElement> lastDocumentOf (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const kestrune::RankedScopedLock pl (parsedSettingsLock());

    for (const auto& d : kept().last)
        if (d.path == path)
            return std::make_unique<juce::XmlElement> (*d.root);

    return nullptr;
}

/** The document in bytes, read from file as stamp says: parsed once for as long as the file
    holds the very same bytes, then copied. */
std::unique_ptr<juce::XmlElement> parse (const juce::File& file, const FileStamp& stamp, const juce::MemoryBlock& bytes)
{
    const auto path = file.getFullPathName();

    {
        const kestrune::RankedScopedLock pl (parsedSettingsLock());

        for (const auto& parsed : kept().parsed)
            if (parsed.path == path && parsed.stamp == stamp && parsed.bytes == bytes)
            {
                rememberLastDocument (path, parsed.root);
                return std::make_unique<juce::XmlElement> (*parsed.root);
            }
    }

    if (const auto& watch = parseWatchForTests())
        watch (file);

    // Parsed outside the lock: a long parse never holds up a reader of another file.
    auto root = parseBytes (bytes.getData(), bytes.getSize());

    if (root == nullptr)
        return nullptr;

    const kestrune::RankedScopedLock pl (parsedSettingsLock());
    auto& list = kept().parsed;
    list.erase (std::remove_if (list.begin(), list.end(), [&] (const Parsed& p) { return p.path == path; }),
                list.end());

    if (list.size() >= maxParsedKept)
        list.pop_front();

    auto kept = std::make_shared<const juce::XmlElement> (*root);
    list.push_back ({ path, stamp, bytes, kept });
    rememberLastDocument (path, std::move (kept));
    return root;
}

std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t numBytes)
{

    if (data == nullptr || numBytes == 0 || numBytes > (size_t) maxFileBytes)
        return nullptr;

    // UTF-16 by its byte order mark, as JUCE's file reader takes it. Else UTF-8, a byte order mark
    // allowed, with U+FFFD for what is not a character: JUCE would read the whole file as
    // Windows-1252 for one such byte, every other name in it changed.
    if (numBytes >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) ||
                          juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
        return SafeXmlParser::parse (juce::String::createStringFromData (data, (int) numBytes));

    const size_t mark = numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;
    return SafeXmlParser::parse (ValidText::fromUtf8 (static_cast<const char*> (data) + mark, numBytes - mark));
}
} // namespace

juce::String getDataFilePath (const juce::String& name)
{
    const auto folder = DataFolder::makerFolder();
    return name.isEmpty() ? folder.getFullPathName() : folder.getFullPathName() + "/" + name;
}

WriteProblem createDataFolder()
{
    const auto error = FileSync::makeFolder (juce::File (getDataFilePath ("")));

    // EEXIST, ENOTDIR: a file in the folder's place, which no permission would change.
    return error == EEXIST || error == ENOTDIR ? WriteProblem::failed : problemOf (error);
}

bool makeDataFolder()
{
    return createDataFolder() == WriteProblem::none;
}

namespace
{
std::function<void()>& beforeLockForTests()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void setBeforeLockForTests (std::function<void()> hook)
{
    beforeLockForTests() = std::move (hook);
}

WriteProblem lockAndMakeDataFolder (std::optional<LocalDataLock>& lock)
{
    if (const auto& hook = beforeLockForTests())
        hook();

    // The folder that holds the lock file and the maker's folder: a deletion leaves it.
    FileSync::makeFolder (DataFolder::lockFile().getParentDirectory());
    lock.emplace (DataFolder::lockFile(), lockWaitInTurnMs);

    if (!lock->isHeld())
        return problemOf (*lock);

    return createDataFolder();
}

void forgetParsedDocuments()
{
    const kestrune::RankedScopedLock pl (parsedSettingsLock());
    kept() = {};
}

void setParseWatchForTests (std::function<void (const juce::File&)> watch)
{
    parseWatchForTests() = std::move (watch);
}

namespace
{
/** Elements are matched by tag (ignoring case) and preset number. */
juce::String keyOf (const juce::XmlElement& element)
{
    return element.getTagName().toLowerCase() + "#" + element.getStringAttribute ("_No_");
}

juce::XmlElement* findKeyed (const juce::XmlElement& parent, const juce::String& key)
{
    for (auto* child : parent.getChildIterator())
        if (!child->isTextElement() && keyOf (*child) == key)
            return child;

    return nullptr;
}

bool hasElements (const juce::XmlElement& element)
{
    for (const auto* child : element.getChildIterator())
        if (!child->isTextElement())
            return true;

    return false;
}

/** Puts on into what the change made of base (into became result): every element the change
    added, altered or removed (the document's and its sections' children), the rest of into as it
    is. Where both changed the same element, the change's stays in place: the copy keeps the
    other. */
void mergeChange (juce::XmlElement& into, const juce::XmlElement* base, const juce::XmlElement& result, int depth)
{
    for (int i = 0; i < result.getNumAttributes(); ++i)
        if (base == nullptr || base->getStringAttribute (result.getAttributeName (i)) != result.getAttributeValue (i) ||
            !base->hasAttribute (result.getAttributeName (i)))
            into.setAttribute (result.getAttributeName (i), result.getAttributeValue (i));

    if (base != nullptr)
        for (int i = 0; i < base->getNumAttributes(); ++i)
            if (!result.hasAttribute (base->getAttributeName (i)))
                into.removeAttribute (base->getAttributeName (i));

    for (const auto* changed : result.getChildIterator())
    {
        if (changed->isTextElement())
            continue;

        const auto key = keyOf (*changed);
        const auto* before = base != nullptr ? findKeyed (*base, key) : nullptr;

        if (before != nullptr && before->isEquivalentTo (changed, false))
            continue;

        auto* there = findKeyed (into, key);

        if (there != nullptr && depth < 1 && hasElements (*changed) && hasElements (*there))
            mergeChange (*there, before, *changed, depth + 1);
        else if (there != nullptr)
            into.replaceChildElement (there, new juce::XmlElement (*changed));
        else
            into.addChildElement (new juce::XmlElement (*changed));
    }

    if (base != nullptr)
        for (const auto* removed : base->getChildIterator())
            if (!removed->isTextElement() && findKeyed (result, keyOf (*removed)) == nullptr)
                if (auto* there = findKeyed (into, keyOf (*removed));
                    there != nullptr && there->isEquivalentTo (removed, false))
                    into.removeChildElement (there, true);
}

/** The document a change over a copy kept aside makes of the copy, once the copy reads whole
    and the file in place is still what the change wrote; else null (a change since, or a copy
    gone, ends the wait). */
std::unique_ptr<juce::XmlElement> mergedOverAside (const juce::File& file, const FileStamp& inPlace)
{
    ChangeOverAside change;
    {
        const kestrune::RankedScopedLock pl (parsedSettingsLock());
        auto& list = kept().overAside;
        const auto found = std::find_if (list.begin(), list.end(),
                                         [&] (const ChangeOverAside& c) { return c.path == file.getFullPathName(); });

        if (found == list.end())
            return nullptr;

        const auto aside = stampOf (found->aside);

        if (inPlace != found->written || !aside.exists || aside.device != found->asideStamp.device ||
            aside.inode != found->asideStamp.inode)
        {
            list.erase (found);
            return nullptr;
        }

        change = *found;
    }

    auto merged = parseOnce (change.aside);

    if (merged == nullptr || !tagIs (*merged, makerName))
        return nullptr;

    mergeChange (*merged, change.base.get(), *change.result, 0);
    return merged;
}

void rememberChangeOverAside (const juce::File& file, const juce::File& aside, const ReadResult& read,
                              const juce::XmlElement& result)
{
    const kestrune::RankedScopedLock pl (parsedSettingsLock());
    auto& list = kept().overAside;
    list.erase (std::remove_if (list.begin(), list.end(),
                                [&] (const ChangeOverAside& c) { return c.path == file.getFullPathName(); }),
                list.end());

    if (list.size() >= maxChangesOverAside)
        list.pop_front();

    list.push_back ({ file.getFullPathName(), aside, stampOf (aside), stampOf (file),
                      read.root != nullptr ? std::make_shared<const juce::XmlElement> (*read.root) : nullptr,
                      std::make_shared<const juce::XmlElement> (result) });
}
} // namespace

bool isMergeDue (const juce::File& file)
{
    {
        const kestrune::RankedScopedLock pl (parsedSettingsLock());

        if (kept().overAside.empty())
            return false;
    }

    return mergedOverAside (file, stampOf (file)) != nullptr;
}

ReadResult readFile (const juce::File& file, Unreadable unreadable)
{
    // A start reads the folders as the last import left them, never half swapped.
    LocalDataRecovery::beforeFirstRead();
    UnreadableSettings::tellCopiesAsideOnce (file);

    auto look = lookAt (file);

    switch (look.load)
    {
        case Load::missing:
            return {};
        case Load::failed:
            return { nullptr, ReadOutcome::keptUnreadable, look.stamp, {}, {} };
        case Load::loaded:
            if (auto root = parse (file, look.stamp, look.bytes))
            {
                // A write builds on the copy a change of ours was written over, once it is whole.
                if (unreadable == Unreadable::replaced)
                    if (auto merged = mergedOverAside (file, look.stamp))
                        return {
                            std::move (merged), ReadOutcome::parsed, look.stamp, std::move (look.bytes), {}, true
                        };

                return { std::move (root), ReadOutcome::parsed, look.stamp, std::move (look.bytes), {} };
            }
            break;
        case Load::unreadable:
            break;
    }

    // Perhaps another program's write, paused for as long as it likes: never waited for here.
    if (unreadable == Unreadable::left)
    {
        UnreadableSettings::tellLeft (file, look.stamp, look.what);
        return { nullptr, ReadOutcome::keptUnreadable, look.stamp, std::move (look.bytes), look.what };
    }

    return { lastDocumentOf (file), ReadOutcome::unreadable, look.stamp, std::move (look.bytes), look.what };
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    return readFile (file, Unreadable::left).root;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    const auto look = lookAt (file);
    return look.load == Load::loaded ? parse (file, look.stamp, look.bytes) : nullptr;
}

std::unique_ptr<juce::XmlElement> parseOnce (const juce::File& file)
{
    const auto look = lookAt (file);
    return look.load == Load::loaded ? parseBytes (look.bytes.getData(), look.bytes.getSize()) : nullptr;
}

WriteProblem whyNotReplaced (const ReadResult& read) noexcept
{
    switch (read.outcome)
    {
        case ReadOutcome::keptUnreadable:
            return WriteProblem::keptUnreadable;
        case ReadOutcome::parsed:
        case ReadOutcome::missing:
        case ReadOutcome::unreadable:
            break;
    }

    return WriteProblem::none;
}

WriteProblem problemOf (int error) noexcept
{
    switch (error)
    {
        case 0:
            return WriteProblem::none;
        case ENOSPC:
        case EDQUOT:
            return WriteProblem::noSpace;
        case EACCES:
        case EPERM:
        case EROFS:
            return WriteProblem::notPermitted;
        default:
            return WriteProblem::failed;
    }
}

WriteProblem problemOf (const LocalDataLock& lock) noexcept
{
    if (lock.isHeld())
        return WriteProblem::none;

    if (lock.isLockFileUnusable())
        return WriteProblem::lockFileUnusable;

    return lock.getError() != 0 ? problemOf (lock.getError()) : WriteProblem::busy;
}

namespace
{
bool mayWriteInto (const juce::File& folder)
{
    return ::faccessat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), W_OK | X_OK, AT_EACCESS) == 0;
}

/** The nearest folder at or above folder that exists. */
juce::File nearestExisting (juce::File folder)
{
    while (!folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    return folder;
}

/** Which of the places a write of file needs refused it, as it stands now: the folder of the
    lock file, the folder that would take the maker's folder, the folder the file (or the file a
    link leads to) lies in, or another user's file there that a sticky folder keeps. */
juce::String describeRefusal (const juce::File& file)
{
    const auto lock = DataFolder::lockFile();
    const auto folderNamed = [] (const juce::File& folder)
    { return "You may not write to the folder \"" + folder.getFullPathName() + "\""; };

    if (!lock.exists() && !mayWriteInto (nearestExisting (lock.getParentDirectory())))
        return folderNamed (nearestExisting (lock.getParentDirectory())) + ", so the lock file \"" +
               lock.getFileName() + "\" that guards the settings cannot be made there.";

    const auto written = writtenFileOf (file);
    const auto folder = written.getParentDirectory();

    if (!folder.isDirectory())
        return folderNamed (nearestExisting (folder)) + ", so \"" + folder.getFullPathName() + "\" cannot be made.";

    if (!mayWriteInto (folder))
        return folderNamed (folder) + ", so \"" + written.getFullPathName() + "\" cannot be written.";

    struct stat inFolder, info;

    if (::stat (folder.getFullPathName().toRawUTF8(), &inFolder) == 0 && (inFolder.st_mode & S_ISVTX) != 0 &&
        ::stat (written.getFullPathName().toRawUTF8(), &info) == 0 && info.st_uid != ::geteuid() &&
        inFolder.st_uid != ::geteuid())
        return "\"" + written.getFullPathName() + "\" belongs to another user, and the folder \"" +
               folder.getFullPathName() + "\" lets only a file's owner replace it, so it was not written.";

    return folderNamed (folder) + ".";
}
} // namespace

juce::String describe (WriteProblem problem, const juce::File& file)
{
    const auto name = "\"" + file.getFullPathName() + "\"";

    switch (problem)
    {
        case WriteProblem::none:
            return {};
        case WriteProblem::busy:
            return "Another program was changing the settings; " + name + " was not written. Please try again.";
        case WriteProblem::keptUnreadable:
            return "The settings file " + name + " cannot be read and was left as it is, so it was not written.";
        case WriteProblem::tooManyCopies:
            return UnreadableSettings::describeNoRoom (writtenFileOf (file));
        case WriteProblem::readOnly:
            return "The settings file " + name +
                   " is read-only, so it was not written. Make it writable to save "
                   "changes to it.";
        case WriteProblem::noSpace:
            return "There is not enough space on the disk to write " + name + ".";
        case WriteProblem::notPermitted:
            return describeRefusal (file);
        case WriteProblem::lockFileUnusable:
            return LocalDataLock::describeUnusable (DataFolder::lockFile());
        case WriteProblem::tooLarge:
            return "The settings file " + name + " would be larger than " +
                   juce::String (maxFileBytes / (1024 * 1024)) +
                   " MiB, more than can be read back, so it was not written.";
        case WriteProblem::wouldNotReadBack:
            return "The settings file " + name + " would not read back, so it was not written.";
        case WriteProblem::failed:
            break;
    }

    return "The settings file " + name + " could not be written.";
}

namespace
{
/** Where a write goes: the file a link points to when it exists, else the path itself (a link
    whose target is missing is replaced, as a missing file is made). */
std::string writeTarget (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat info;

    if (::lstat (path.c_str(), &info) != 0 || !S_ISLNK (info.st_mode))
        return path;

    char resolved[PATH_MAX];
    return ::realpath (path.c_str(), resolved) != nullptr ? std::string (resolved) : path;
}

int writeAll (int fd, const char* data, size_t size)
{
    for (size_t done = 0; done < size;)
    {
        const auto n = ::write (fd, data + done, size - done);

        if (n > 0)
            done += (size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n < 0 ? errno : ENOSPC;
    }

    return 0;
}

/** A new file beside target, private until it is given target's own owner, attributes and mode
    (FileAttributes), or, where nothing was, the permissions a new file gets (the umask's). */
int createTemporary (const std::string& target, std::string& temporary)
{
    const auto slash = target.rfind ('/');
    const auto folder = slash == std::string::npos ? std::string (".") : target.substr (0, slash);
    const auto name = slash == std::string::npos ? target : target.substr (slash + 1);
    struct stat existing;
    const bool keep = ::stat (target.c_str(), &existing) == 0 && S_ISREG (existing.st_mode);
    juce::Random random;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = folder + "/." + name + "." + juce::String::toHexString (random.nextInt()).toStdString() + ".tmp";
        const int fd =
            ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keep ? 0600 : 0666);

        if (fd >= 0)
        {
            if (keep)
                FileAttributes::copyTo (fd, target.c_str(), existing);

            return fd;
        }

        if (errno != EEXIST)
            return -errno;
    }

    return -EEXIST;
}

/** Whether the file a write replaces was made read-only by the user. */
bool isReadOnly (const std::string& target)
{
    struct stat info;
    return ::stat (target.c_str(), &info) == 0 && S_ISREG (info.st_mode) &&
           FileAttributes::isReadOnly (target.c_str(), info);
}
} // namespace

juce::File writtenFileOf (const juce::File& file)
{
    return juce::File (juce::String::fromUTF8 (writeTarget (file).c_str()));
}

namespace
{
/** Puts temporary in target's place where nothing is there (what appeared meanwhile is never
    replaced): errno's value or 0, EBUSY when something appeared. */
int placeWhereNothingWas (const std::string& temporary, const std::string& target)
{
    const juce::File targetFile (target);

    // A link whose target is missing is replaced, as a missing file is made.
    struct stat info;

    if (::lstat (target.c_str(), &info) == 0 && S_ISLNK (info.st_mode) && !stampOf (targetFile).exists)
        return std::rename (temporary.c_str(), target.c_str()) == 0 ? 0 : errno;

    if (UnreadableSettings::moveWithoutReplacing (juce::File (temporary), targetFile))
        return 0;

    return errno == EEXIST ? EBUSY : errno;
}

/** What becomes of what stood where a write made from read puts its file: what the read found
    goes (its bytes are in the new file, or it did not read and stays aside whole); anything else
    is another program's, written since, and goes back. */
FileReplacement::Judge judgeFor (const ReadResult& read)
{
    using FileReplacement::Verdict;

    if (read.outcome == ReadOutcome::unreadable)
        return [] (const juce::File& standing)
        {
            const auto now = lookAt (standing);

            if (now.load == Load::missing)
                return Verdict::remove;

            // Written whole meanwhile: another program's, which the change never read.
            if (now.load == Load::loaded && parseBytes (now.bytes.getData(), now.bytes.getSize()) != nullptr)
                return Verdict::putBack;

            return Verdict::keepAside;
        };

    return [&bytes = read.bytes] (const juce::File& standing)
    {
        // The bytes, not the stamp: within one tick of a coarse clock an edit moves neither time
        // nor size.
        const auto now = lookAt (standing);
        return now.load == Load::loaded && now.bytes == bytes ? Verdict::remove : Verdict::putBack;
    };
}

WriteProblem problemOfReplacement (const FileReplacement::Outcome& outcome, const juce::File& file,
                                   const ReadResult& read)
{
    if (outcome.notKeptAside)
    {
        // Once for each version, however often it is read or written.
        UnreadableSettings::tellKeptUnreadable (file, read.stamp, read.what,
                                                UnreadableSettings::noRoomNotice (writtenFileOf (file)));
        return WriteProblem::tooManyCopies;
    }

    if (outcome.keptAside != juce::File())
    {
        if (read.outcome == ReadOutcome::unreadable && outcome.error == 0)
            UnreadableSettings::addNotice ({ file, outcome.keptAside, read.what });
        else
            UnreadableSettings::addNotice ({ file, outcome.keptAside, read.what, false,
                                             "Another program wrote into \"" + file.getFileName() +
                                                 "\" while it was being written; what it wrote is kept as \"" +
                                                 outcome.keptAside.getFileName() + "\"." });
    }

    return outcome.error == EBUSY ? WriteProblem::busy : problemOf (outcome.error);
}
} // namespace

WriteProblem write (const juce::XmlElement& root, const juce::File& file, const ReadResult* replacing)
{
    if (file.getFullPathName().isEmpty())
        return WriteProblem::failed;

    if (replacing != nullptr && !replacing->mayReplace())
        return WriteProblem::keptUnreadable;

    const auto text = toText (root);

    // What we write, our readers read back.
    if ((juce::int64) text.getNumBytesAsUTF8() > maxFileBytes)
        return WriteProblem::tooLarge;

    if (!SafeXmlParser::isSafe (text))
        return WriteProblem::wouldNotReadBack;

    const auto target = writeTarget (file);

    if (isReadOnly (target))
        return WriteProblem::readOnly;

    std::string temporary;
    const int fd = createTemporary (target, temporary);

    if (fd < 0)
        return problemOf (-fd);

    int error = writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8());

    // The bytes reach the disk before the rename does: a crash must leave the old file or the
    // new one, never an empty one. Some file systems report a full disk only here, or at close.
    if (error == 0)
        error = FileSync::file (fd, temporary);

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error != 0)
    {
        ::unlink (temporary.c_str());
        return problemOf (error);
    }

    if (replacing != nullptr && replacing->outcome != ReadOutcome::missing)
    {
        // From here on the temporary's name may hold what stood in the file's place: the
        // replacement alone removes it.
        const auto outcome =
            FileReplacement::replace (juce::File (temporary), juce::File (target), judgeFor (*replacing));

        if (const auto problem = problemOfReplacement (outcome, file, *replacing); problem != WriteProblem::none)
            return problem;

        if (replacing->outcome == ReadOutcome::unreadable && outcome.keptAside != juce::File())
            rememberChangeOverAside (file, outcome.keptAside, *replacing, root);
    }
    else
    {
        const int placed = replacing == nullptr ? (std::rename (temporary.c_str(), target.c_str()) == 0 ? 0 : errno)
                                                : placeWhereNothingWas (temporary, target);

        if (placed != 0)
        {
            ::unlink (temporary.c_str());
            return placed == EBUSY ? WriteProblem::busy : problemOf (placed);
        }
    }

    {
        const kestrune::RankedScopedLock pl (parsedSettingsLock());
        rememberLastDocument (file.getFullPathName(), std::make_shared<const juce::XmlElement> (root));
    }

    // The rename itself lasts only once the folder is synced.
    return problemOf (FileSync::folderOf (target));
}

juce::String toText (const juce::XmlElement& root)
{
    return root.toString (settingsFormat());
}

bool tagIs (const juce::XmlElement& element, juce::StringRef tag)
{
    // Not hasTagName: it asserts when only the case differs, which settings files may do.
    return ascii::equalIgnoringCase (element.getTagName(), tag);
}

juce::XmlElement* findChild (const juce::XmlElement& parent, juce::StringRef tag)
{
    for (auto* child : parent.getChildIterator())
        if (tagIs (*child, tag))
            return child;

    return nullptr;
}

bool readFiniteNumber (const juce::String& text, double& out)
{
    const auto trimmed = text.trim();
    const char* begin = trimmed.toRawUTF8();
    const char* end = begin + trimmed.getNumBytesAsUTF8();
    double number = 0.0;
    const auto result = std::from_chars (begin, end, number, std::chars_format::general);

    if (result.ec != std::errc() || result.ptr != end || !std::isfinite (number))
        return false;

    out = number;
    return true;
}

double getFiniteAttribute (const juce::XmlElement& element, const juce::String& name, double fallback)
{
    double v = fallback;
    readFiniteNumber (element.getStringAttribute (name), v);
    return v;
}

FileStamp stampOf (const juce::File& file)
{
    struct stat info;

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    return stampOfInfo (info);
}

bool isSettled (const FileStamp& stamp, juce::int64 lookedAtMillis) noexcept
{
    return !stamp.exists || lookedAtMillis - stamp.modifiedNs / 1000000 >= coarsestFileClockTickMs;
}

bool isUnchanged (const juce::File& file, const FileStamp& stamp, juce::int64 lookedAtMillis,
                  const juce::MemoryBlock& bytes)
{
    if (stampOf (file) != stamp)
        return false;

    if (isSettled (stamp, lookedAtMillis))
        return true;

    const auto now = lookAt (file);
    return now.stamp == stamp && now.bytes == bytes;
}

juce::int64 modificationMillis (const juce::File& file)
{
    // JUCE rounds modification times to whole seconds on Linux.
    struct stat info;

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
}
} // namespace SettingsXml
} // namespace kestrune
