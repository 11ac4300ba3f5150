#pragma once

#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace kestrune
{
/**
    Settings files that could not be read. Such a file is kept for the user, never deleted and
    never overwritten: it is moved aside in its folder to "<name>.unreadable" ("-2", "-3" and so
    on added when the name is taken), and the product goes on from its defaults. Every move leaves
    a notice, which the first editor that can show it takes.

    Several instances and processes read and write the same files, some of them older versions or
    other products that know nothing of this. A file is moved aside only while it is still the
    very file that was read: one that another instance has replaced meanwhile stays where it is.

    Threads and locks: framework/THREADING.md. settingsNoticeLock guards the notices and takes
    nothing further.
*/
namespace UnreadableSettings
{
/** Which file a path names (device and inode), links followed. */
struct FileIdentity
{
    juce::uint64 device = 0, inode = 0;

    bool operator== (const FileIdentity& other) const noexcept
    {
        return device == other.device && inode == other.inode;
    }
    bool operator!= (const FileIdentity& other) const noexcept { return !(*this == other); }
};

/** What is at the path now; nothing when nothing can be examined there. */
std::optional<FileIdentity> identityOf (const juce::File& file);

enum class SetAside
{
    moved,   // movedTo holds it now
    changed, // the path no longer names what was read: nothing was moved
    failed   // it could not be moved (a read-only folder): it stays
};

/** Moves what is at file aside, provided it is still the file identified by whatWasRead. */
SetAside setAside (const juce::File& file, const FileIdentity& whatWasRead, juce::File& movedTo);

/** One settings file moved aside, or (movedTo empty) one that could be neither read nor moved. */
struct Notice
{
    juce::File file, movedTo;
};

/** Records a move for the editor; at most a few wait at a time. */
void addNotice (const Notice& notice);
/** The oldest notice not yet shown, taken out of the list; false when there is none. */
bool takeNotice (Notice& notice);
/** What the editor shows for it, short enough for one banner line. */
juce::String noticeText (const Notice& notice);

kestrune::RankedCriticalSection& settingsNoticeLock() noexcept;
} // namespace UnreadableSettings
} // namespace kestrune
