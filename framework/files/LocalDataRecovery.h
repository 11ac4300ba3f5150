#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kestrune
{
/**
    Puts right what a process of ours left when it ended in the middle of a change of the local
    data, before anything else reads or changes it. Every such change holds the maker's data lock
    from start to end, so whatever is found while the lock is held was left by a process that
    ended: LocalDataLock runs this each time a thread takes the lock.

    - An import that ended during its swap: its journal ("Kestrune.import-XXXXXX.swap", written
      before the maker folder moves, naming the folder its previous data goes to) says so. With no
      maker folder the import is undone (the previous data is the maker folder again); with one,
      it is finished (the previous data becomes "Kestrune.old", as the import would have done).
      Which folder holds the data, the journal's identity of it says: a package that never got in
      is deleted, the data never; where it cannot be put right, a notice names the folder.
    - Scratch folders of imports ("Kestrune.import-XXXXXX"): deleted by descriptors.
    - Temporary files of settings writes in the maker folder (".<file>.<hex>.tmp").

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

    /** The journal of the import that unpacks into scratch. */
    static juce::File journalOf (const juce::File& scratch);
    /** Writes and syncs the journal: data, the maker folder, is to go to held. False when it
        cannot. */
    static bool writeJournal (const juce::File& journal, const juce::File& held, const juce::File& data);

    /** held, the data an import replaced, becomes "Kestrune.old"; what an earlier import kept
        there moves to the next free "Kestrune.old-<n>" (earlierBackup), and back when held cannot
        follow. Returns where the data is now. */
    static juce::File keepAsBackup (const juce::File& appData, const juce::File& held, juce::File& earlierBackup,
                                    const Rename& rename);

    /** A name the settings writer gives its temporary file. */
    static bool isSettingsTemporary (const juce::String& name);
    /** A name WholeFileOutput gives its temporary file beside destinationName ("" for any). */
    static bool isPartialFile (const juce::String& name, const juce::String& destinationName = {});
    /** Removes what an interrupted write to destination left beside it. Run with the lock held,
        by the only writer of destination. */
    static void removePartialFiles (const juce::File& destination);

private:
    void finishImport (const juce::File& journal) const;
    void removeSettingsTemporaries() const;

    const juce::File appData;
};
} // namespace kestrune
