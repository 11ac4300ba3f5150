#pragma once

#include "framework/files/SettingsXml.h"
#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kestrune
{
/**
    Settings files that could not be read. A read (a start among them) leaves such a file where it
    is, untouched, and goes on with what it read last, or the defaults: another program may still
    be writing it in place, whatever its pauses, and a file that becomes readable is simply read
    again at a later look. Only a write replaces it (SettingsXml::write), and what it then holds
    is kept for the user, never deleted: the write moves it, by a rename that another program's
    writes into it follow, to "<name>.unreadable" beside it (or "-2", "-3" and so on: the lowest
    free number, so that a copy the user removes frees its name) as it puts its own file in the
    place. At most maxAsideNames copies are kept beside one file: beyond, a write that would keep
    one more leaves the file as it is and says which copies stand in the way and where. Every move or file left leaves a
    notice, which the first editor that can show it takes; so does a file that could be neither
    read nor kept, once for each version of it.

    Several instances and processes read and write the same files, some of them older versions or
    other products that know nothing of this. A file is moved aside only while it is still the
    very file that did not read: one that another program has since made readable stays where it
    is.

    Threads and locks: framework/THREADING.md. settingsNoticeLock guards the notices and takes
    nothing further.
*/
namespace UnreadableSettings
{
enum class SetAside
{
    moved,   // movedTo holds it now
    changed, // the path no longer names what was read, as it was: nothing was moved
    failed   // it could not be moved (a read-only folder, every name taken): it stays
};

/** At most this many aside names beside one file: beyond, what does not read stays in place,
    and the write says so (describeNoRoom). */
inline constexpr int maxAsideNames = 100;

/** Whether name is one a settings file is moved aside or copied to beside it ("<name>.unreadable",
    "-2" and so on added): what stays on this machine for its user. */
bool isAsideName (const juce::String& name);

/** Renames without ever replacing what is at to (false, errno EEXIST then). */
bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

/** Moves what is at file aside, provided it is still the file as whatWasRead stamps it (device,
    inode, size and modification time). */
SetAside setAside (const juce::File& file, const SettingsXml::FileStamp& whatWasRead, juce::File& movedTo);

/** The name under which what stands at file is kept aside: the lowest free one, or none when
    every name is taken. */
juce::File nextAsideName (const juce::File& file);

/** Moves what is at from, without ever replacing anything, to the lowest free aside name of
    file's; that name, or none (errno says why: ENOSPC when every name is taken). */
juce::File moveAside (const juce::File& from, const juce::File& file);

/** The hidden name beside file under which a replacement holds what stood in file's place
    until it has looked at it again (FileReplacement): never a temporary's name, which the next
    holder of the lock across processes removes. */
juce::File holdName (const juce::File& file);

/** The hidden name beside file under which a replacement leaves what it replaced, holding
    bytes of that checksum and size, until the next replacement of file removes it: a program
    that opened it just before it left the place may still write into it, and then it is kept
    aside instead. */
juce::File retiredName (const juce::File& file, juce::uint32 checksum, juce::int64 size);

/** The retired files beside file, and the checksum and size each name says it holds. */
struct Retired
{
    juce::File file;
    juce::uint32 checksum = 0;
    juce::int64 size = -1;
};
std::vector<Retired> findRetired (const juce::File& file);

/** Whether name is a hold or retired name (hidden, left by a replacement). */
bool isReplacementName (const juce::String& name);

/** Why a write that had to keep file aside could not: every aside name is taken. Names the
    folder and the copies, and says what to remove. */
juce::String describeNoRoom (const juce::File& file);

/** describeNoRoom, short enough for one banner line. */
juce::String noRoomNotice (const juce::File& file);

/** Once per process for each file, at its first read: a notice for the banner when copies of
    it lie aside beside it, saying where the newest whole one is (whole: it reads as settings). */
void tellCopiesAsideOnce (const juce::File& file);

/** One settings file moved aside or copied, or (movedTo empty) one that could be neither read
    nor kept. */
struct Notice
{
    juce::File file, movedTo;
    /** What stood there when it was no file ("a named pipe", "a folder"), else empty. */
    juce::String what;
    /** movedTo holds a copy; the file stays where it was. */
    bool copied = false;
    /** What to show instead, for a notice of other local data than a settings file. */
    juce::String text = {};
    /** Only read: nothing tried to move or copy it (movedTo empty). */
    bool left = false;
};

/** Records a move for the editor; at most a few wait at a time, and one that would say what a
    waiting one says is not added. */
void addNotice (const Notice& notice);
/** Records that file, as stamped, could be neither read nor moved: once per process for each
    version of the file, however often it is read; in text's words when it is not empty. */
void tellKeptUnreadable (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what = {},
                         const juce::String& text = {});
/** Records that file, as stamped, did not read and was left where it is by a read that writes
    nothing: once per process for each version. */
void tellLeft (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what);
/** The oldest notice not yet shown, taken out of the list; false when there is none. */
bool takeNotice (Notice& notice);
/** What the editor shows for it, short enough for one banner line. */
juce::String noticeText (const Notice& notice);

kestrune::RankedCriticalSection& settingsNoticeLock() noexcept;
} // namespace UnreadableSettings
} // namespace kestrune
