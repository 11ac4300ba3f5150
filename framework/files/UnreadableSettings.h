#pragma once

#include "framework/files/SettingsXml.h"
#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

namespace kestrune
{
/**
    Settings files that could not be read. A read (a start among them) leaves such a file where it
    is, untouched, and goes on from the defaults: another program may still be writing it in
    place, and a file that becomes readable is simply read again. Only a save replaces it, once it
    has stopped changing for a while (SettingsXml::readFile), and what it then holds is kept for
    the user, never deleted: a copy of those bytes is written beside it as "<name>.unreadable"
    ("-2", "-3" and so on added when the name is taken) just before the save replaces it. What
    has no bytes to copy (a folder or a pipe in its place, a file too long or one the user may
    not read) is moved aside under that name instead. Every copy, move or file left leaves a notice, which
    the first editor that can show it takes; so does a file that could be neither read nor kept,
    once for each version of it. A version is copied once: again in the same process it is known
    by its stamp, in another by the newest copy holding the same bytes.

    Several instances and processes read and write the same files, some of them older versions or
    other products that know nothing of this. A file is moved aside only while it is still the
    very file that was read, unchanged: one that another instance has replaced, or another program
    has written to, meanwhile stays where it is.

    Threads and locks: framework/THREADING.md. settingsNoticeLock guards the notices and takes
    nothing further.
*/
namespace UnreadableSettings
{
enum class SetAside
{
    moved,   // movedTo holds it now
    copied,  // movedTo holds a copy of its bytes; it stays
    changed, // the path no longer names what was read, as it was: nothing was moved
    failed   // it could not be moved (a read-only folder, every name taken): it stays
};

/** Whether name is one a settings file is moved aside or copied to beside it ("<name>.unreadable",
    "-2" and so on added): what stays on this machine for its user. */
bool isAsideName (const juce::String& name);

/** Renames without ever replacing what is at to (false, errno EEXIST then). */
bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

/** Moves what is at file aside, provided it is still the file as whatWasRead stamps it (device,
    inode, size and modification time). */
SetAside setAside (const juce::File& file, const SettingsXml::FileStamp& whatWasRead, juce::File& movedTo);

/** Keeps bytes, what file held as whatWasRead stamps it, in a copy under the first free name
    after the newest copy beside it, written whole and synced; the file stays where it is. When
    the newest copy already holds the same bytes (another process copied this version), no copy
    is made and copiedTo names that one. */
SetAside keepCopy (const juce::File& file, const SettingsXml::FileStamp& whatWasRead, const juce::MemoryBlock& bytes,
                   juce::File& copiedTo);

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

/** Records a move for the editor; at most a few wait at a time. */
void addNotice (const Notice& notice);
/** Records that file, as stamped, could be neither read nor moved: once per process for each
    version of the file, however often it is read. */
void tellKeptUnreadable (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what = {});
/** Whether a write found that version of file unreadable and could not keep it aside
    (tellKeptUnreadable): it has waited for it to settle before. */
bool isKnownUnkeepable (const juce::File& file, const SettingsXml::FileStamp& stamp);
/** Records that file, as stamped, did not read and was left where it is by a read that writes
    nothing: once per process for each version. */
void tellLeft (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what);
/** Whether that version of file was found unreadable and kept before (tellKeptUnreadable,
    tellLeft). */
bool isKnownKept (const juce::File& file, const SettingsXml::FileStamp& stamp);
/** Records the copy of bytes, what file held as stamped, with its notice: once per process for
    each version. */
void tellCopied (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::MemoryBlock& bytes,
                 const juce::File& copiedTo);
/** Whether that version of file, stamp and bytes, was copied and told (tellCopied). */
bool isKnownCopied (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::MemoryBlock& bytes);
/** The oldest notice not yet shown, taken out of the list; false when there is none. */
bool takeNotice (Notice& notice);
/** What the editor shows for it, short enough for one banner line. */
juce::String noticeText (const Notice& notice);

kestrune::RankedCriticalSection& settingsNoticeLock() noexcept;
} // namespace UnreadableSettings
} // namespace kestrune
