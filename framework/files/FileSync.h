#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kestrune
{
/**
    Syncs what a whole-file write made: the new file's bytes before the rename that puts it in
    place, and the folder after, so that a crash of the machine leaves the old file or the new
    one, never an empty one (a rename reaches the disk before the data on common file systems).
    Every writer of a shared file goes through here.

        if (FileSync::file (fd, temporary) == 0 && rename (temporary, target) == 0
            && FileSync::folderOf (target) == 0) ...
*/
namespace FileSync
{
/** What syncs a descriptor, as ::fsync does but returning errno's value or 0; path names the
    file or folder it is open on. Tests see the calls, or play a disk that fails. */
using SyncFunction = std::function<int (int fd, const juce::String& path)>;

/** Syncs the open file at path; errno's value when it failed, else 0. */
int file (int fd, const juce::String& path);

/** Syncs the folder that holds path, so that a rename or a new name in it lasts; errno's value
    when it failed, else 0. A file system that cannot sync a folder counts as done. */
int folderOf (const juce::String& path);

/** Makes folder and whatever is missing above it (links on the way followed), each new folder
    followed by a sync of the folder that holds it, so that its name lasts as a renamed file's
    does; errno's value when one could not be made (EEXIST or ENOTDIR: something else is in the
    way), else 0. */
int makeFolder (const juce::File& folder);

/** Tests: sync in place of ::fsync; empty gives it back. */
void setSyncFunctionForTests (SyncFunction sync);
} // namespace FileSync
} // namespace kestrune
