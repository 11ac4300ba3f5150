#pragma once

#include "framework/files/SettingsXml.h"
#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

namespace kestrune
{
/**
    Settings files that could not be read. What such a file holds is kept for the user, never
    deleted: a copy of its bytes is written beside it as "<name>.unreadable" ("-2", "-3" and so on
    added when the name is taken), and the product goes on from its defaults; the file itself
    stays where it is, so that another program still writing it in place writes into it, and a
    file that becomes readable is simply read again. It is replaced only by the next save. What
    has no bytes to copy (a folder or a pipe in its place, a file too long or one the user may
    not read) is moved aside under that name instead. Every copy or move leaves a notice, which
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
};

/** Records a move for the editor; at most a few wait at a time. */
void addNotice (const Notice& notice);
/** Records that file, as stamped, could be neither read nor moved: once per process for each
    version of the file, however often it is read. */
void tellKeptUnreadable (const juce::File& file, const SettingsXml::FileStamp& stamp, const juce::String& what = {});
/** Whether that version of file was found unreadable and kept before (tellKeptUnreadable). */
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
