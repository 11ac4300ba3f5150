#pragma once

#include "framework/files/SettingsXml.h"
#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

namespace kestrune
{
/**
    Settings files that could not be read. Such a file is kept for the user, never deleted and
    never overwritten: it is moved aside in its folder to "<name>.unreadable" ("-2", "-3" and so
    on added when the name is taken), and the product goes on from its defaults. Every move leaves
    a notice, which the first editor that can show it takes; so does a file that could be neither
    read nor moved, once for each version of it.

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
    changed, // the path no longer names what was read, as it was: nothing was moved
    failed   // it could not be moved (a read-only folder, every name taken): it stays
};

/** Moves what is at file aside, provided it is still the file as whatWasRead stamps it (device,
    inode, size and modification time). */
SetAside setAside (const juce::File& file, const SettingsXml::FileStamp& whatWasRead, juce::File& movedTo);

/** One settings file moved aside, or (movedTo empty) one that could be neither read nor moved. */
struct Notice
{
    juce::File file, movedTo;
    /** What stood there when it was no file ("a named pipe", "a folder"), else empty. */
    juce::String what;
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
/** The oldest notice not yet shown, taken out of the list; false when there is none. */
bool takeNotice (Notice& notice);
/** What the editor shows for it, short enough for one banner line. */
juce::String noticeText (const Notice& notice);

kestrune::RankedCriticalSection& settingsNoticeLock() noexcept;
} // namespace UnreadableSettings
} // namespace kestrune
