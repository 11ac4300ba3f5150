#pragma once

#include "framework/files/LocalDataStore.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace kestrune
{
/**
    Deletes a folder of ours with everything in it (the maker folder, an import's scratch folder),
    named in its parent folder, by file descriptors (openat, unlinkat): it
    never follows a link (a link is removed, its target stays), never leaves the file system and
    mount of the folder it began in (nothing mounted inside, nor a maker folder that is itself a
    mount point, is entered), and reaches any depth, PATH_MAX's included, with three descriptors
    open. It climbs back by "..", checked against the folder it came from, so a folder moved
    meanwhile ends the deletion rather than leading it elsewhere.

    What it cannot delete stays, and is reported with why; everything else goes. Run under the
    maker's data lock. The report speaks of the maker folder; for any other folder it says the
    same of that one.
*/
class LocalDataDeletion
{
public:
    /** parent: followed when it is a link (~/.config may be one); name: never followed. */
    LocalDataDeletion (const juce::File& parent, const juce::String& name);

    /** Deletes what it can; the report's kept lists the rest. */
    LocalDataStore::DeletionReport run();
    /** run(), true when nothing of it stays. */
    static bool remove (const juce::File& folder);

private:
    struct Identity
    {
        juce::uint64 device = 0, inode = 0, mount = 0;
        bool hasMount = false;

        bool sameMount (const Identity& other) const noexcept
        {
            return device == other.device && (!hasMount || !other.hasMount || mount == other.mount);
        }
        bool sameFile (const Identity& other) const noexcept { return device == other.device && inode == other.inode; }
    };

    /** A folder entered, with the names in it that stay. */
    struct Level
    {
        std::string name;
        Identity identity;
        std::vector<std::string> kept;
        bool anyKept = false; // something in it, at any depth, stays
    };

    static bool identify (int folder, const char* name, Identity& identity, bool& isFolder);
    void deleteTree (int makerFd);
    /** Enters the folder name of the current one; false when it stays (kept says why). */
    bool enter (int& current, const std::string& name, const Identity& seen);
    /** Leaves the current folder for its parent and removes it when it is empty. */
    bool leave (int& current);
    /** name, in the current folder, stays: reported with why, and never tried again. */
    void keep (const std::string& name, const juce::String& why);
    /** The current folder stays, as a whole. */
    void keepCurrent (const juce::String& why);
    /** The maker folder stays, and nothing of it was deleted. */
    LocalDataStore::DeletionReport keepAll (const juce::String& why);
    static juce::String describeError (int error);

    const juce::File appData;
    const std::string makerName;
    bool anyDeleted = false;
    Identity makerIdentity;
    std::vector<Level> levels;
    LocalDataStore::DeletionReport report;
};
} // namespace kestrune
