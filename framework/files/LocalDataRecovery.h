#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace kestrune
{
namespace UnreadableSettings
{
struct Notice;
}

/**
    Puts right what a process of ours left when it ended in the middle of a change of the local
    data, before anything else reads or changes it. Every such change holds the maker's data lock
    from start to end, so whatever is found while the lock is held was left by a process that
    ended: LocalDataLock runs this each time a thread takes the lock. Every step of its own may
    be cut short too: each leaves a state the next holder of the lock brings to the same end.

    - An import that ended during its swap: its journal ("Kestrune.import-XXXXXX.swap", written
      before the maker folder moves, naming the folder its previous data goes to) says so. With no
      maker folder the import is undone (the previous data is the maker folder again); with the
      package in it, it is finished (the previous data becomes "Kestrune.old", as the import
      would have done); with the data still in it, the package goes back under its scratch name,
      and with it.
      The package is told from the data by a mark in it (".Kestrune.import-mark", holding a random
      token the journal names), which travels with the folder through renames, copies and
      restores; device and inode numbers, which a restore gives to other folders, tell nothing.
      A link in the maker folder's place is the user's data as a folder is. A package that never
      got in is deleted, the data never; where the two cannot be told apart, or the data cannot
      be put right, nothing is deleted and a notice names the folders, once every journal has
      settled what it can (two journals may name the same folder). A journal that does not read
      (or is no file) leaves every "Kestrune.previous…" folder where it is, named on the banner.
    - Scratch folders of imports ("Kestrune.import-XXXXXX"): deleted by descriptors, but only
      those an import of ours claimed before it made them ("<scratch>.scratch" beside the folder,
      which goes only once the folder has): a folder of the user's that merely looks like one
      stays, and a deletion cut short is taken up again.
    - Temporary files of settings writes (".<file>.<hex>.tmp"): in the maker folder, and beside
      the file a settings file that is a link leads to.

    A folder "Kestrune.previous…" without a journal is one an import's message named: it stays.
*/
class LocalDataRecovery
{
public:
    using Rename = std::function<bool (const juce::File& from, const juce::File& to)>;

    /** appData: the folder that holds the maker folder and the lock file. */
    explicit LocalDataRecovery (juce::File appData);

    /** Run with the lock held. */
    void run() const;

    /** Once per process, before the first read of the settings files: takes the lock (and so
        recovers) only when an import was left unfinished, so a start reads what it promised. */
    static void beforeFirstRead();

    /** A new scratch folder for an import in appData, claimed (the claim written and synced)
        before it is made; empty, with errno's value in error, when none can be made. */
    static juce::File makeScratch (const juce::File& appData, int& error);
    /** What claims scratch as an import's own, beside it. */
    static juce::File claimOf (const juce::File& scratch);

    /** The journal of the import that unpacks into scratch. */
    static juce::File journalOf (const juce::File& scratch);
    /** Marks package, the unpacked folder about to be swapped in, with a new random token (a
        file in it, synced), then writes and syncs the journal: the maker folder's data is to go
        to held, and the package is what holds the token. False when either cannot be written. */
    static bool writeJournal (const juce::File& journal, const juce::File& held, const juce::File& package);
    /** Ends an import under the lock once its swap is over, whatever its outcome: its journal is
        settled as the next holder of the lock would settle it (the new maker folder's mark goes,
        a package left under the held name goes), then the scratch folder and its claim. With
        heldIsNamed (the import's message says the previous data is in the held folder) the data
        stays there, and the journal just goes. */
    void endImport (const juce::File& scratch, bool heldIsNamed) const;
    /** The name of the mark, which no package of ours carries. */
    static bool isMarkName (const juce::String& name);

    /** held, the data an import replaced, becomes "Kestrune.old"; what an earlier import kept
        there moves to the next free "Kestrune.old-<n>" (earlierBackup), and back when held cannot
        follow. Returns where the data is now. */
    static juce::File keepAsBackup (const juce::File& appData, const juce::File& held, juce::File& earlierBackup,
                                    const Rename& rename);

    /** A name the settings writer gives its temporary file beside destinationName ("" for any). */
    static bool isSettingsTemporary (const juce::String& name, const juce::String& destinationName = {});
    /** A name WholeFileOutput gives its temporary file beside destinationName ("" for any). */
    static bool isPartialFile (const juce::String& name, const juce::String& destinationName = {});
    /** Removes what an interrupted write to destination left beside it. Run with the lock held,
        by the only writer of destination. */
    static void removePartialFiles (const juce::File& destination);

private:
    /** What a journal's import came to: settled (the journal went), or not yet, with what the
        banner is to say of it. */
    struct Outcome
    {
        bool settled = true;
        std::vector<UnreadableSettings::Notice> notices;
    };

    /** Settles the journals among names (what appData holds); whether there was any. */
    bool settleJournals (const juce::StringArray& names) const;
    Outcome finishImport (const juce::File& journal) const;
    Outcome settleUnreadableJournal (const juce::File& journal, bool isFile) const;
    void removeScratchFolders (const juce::StringArray& names) const;
    void removeSettingsTemporaries() const;
    static void tell (const Outcome& outcome);
    /** Deletes scratch, then its claim once the folder's absence is on the disk; false when
        something of it stays (its claim then stays too). */
    static bool removeScratch (const juce::File& scratch);

    const juce::File appData;
};
} // namespace kestrune
