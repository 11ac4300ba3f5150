#pragma once

#include "framework/files/DataFolder.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrune
{
class LocalDataLock;

/** The maker's data folder and the one XML text format of every settings file.

    Settings files are UTF-8 with the standard XML declaration, CR LF line ends and attribute
    lists wrapped at column 255. Element tags are compared ignoring case, attribute names exactly.
*/
namespace SettingsXml
{
/** The maker's folder in the user's application-data folder, or a file in it when name is not empty. */
juce::String getDataFilePath (const juce::String& name);

/** Creates the maker's folder when it is missing; false when it cannot be made. */
bool makeDataFolder();

/** Settings files longer than this are not read: far above any real one, presets with long
    custom band models included. */
inline constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

enum class ReadOutcome
{
    parsed,        // root holds the document
    missing,       // nothing there
    unreadable,    // it could not be read, and a write may replace it: the write keeps it aside whole
    keptUnreadable // it could not be read, and stays where it is: nothing may replace it
};

/** What readFile does with a file that does not read. Either way it is looked at once, never
    waited for: a write that meets it moves it aside as it replaces it (write), and a read looks
    at it again at its next turn. */
enum class Unreadable
{
    replaced, // for a write that replaces it: told as unreadable, with the document last read here
    left      // for a read (a start among them): left where it is, untouched, and told
};

/** Which file is there: device, inode (a write through a rename makes a new one), modification
    time and size. A file can change without any of them moving (a write in place within one
    tick of a coarse clock), so what replaces a file checks the bytes it read as well. */
struct FileStamp
{
    bool exists = false;
    juce::uint64 device = 0, inode = 0;
    juce::int64 modifiedNs = 0, size = 0;

    bool operator== (const FileStamp& o) const noexcept
    {
        return exists == o.exists && device == o.device && inode == o.inode && modifiedNs == o.modifiedNs &&
               size == o.size;
    }
    bool operator!= (const FileStamp& o) const noexcept { return !(*this == o); }
};

struct ReadResult
{
    /** The document (parsed); for a write's read of a file that does not read (unreadable), the
        document this process last read from that file or wrote to it, if it still holds one, for
        the write to build on; else null. */
    std::unique_ptr<juce::XmlElement> root;
    ReadOutcome outcome = ReadOutcome::missing;
    /** The file that was read; nothing (exists false) when none is there. */
    FileStamp stamp;
    /** The bytes that were read (parsed or unreadable): a write replaces only a file that still
        holds them. */
    juce::MemoryBlock bytes;
    /** What stood there when it was no file ("a folder"), else empty. */
    juce::String what;

    /** For a write's read: the document is the copy of the file kept aside by an earlier change
        of this process (another program's write that went on there, a restore), now whole, with
        that change put on it (isMergeDue). */
    bool merged = false;

    /** False when what is there could not be read and must stay there. */
    bool mayReplace() const noexcept { return outcome != ReadOutcome::keptUnreadable; }
};

/** Reads a settings file: at most maxFileBytes, as UTF-8 (a byte order mark allowed) or UTF-16
    with its byte order mark, through SafeXmlParser, whose nesting limit keeps a hostile file from
    exhausting the stack. One look, never a wait: what cannot be read (empty, too long, not a
    document, nested too deep, a folder or a pipe in its place) may be another program's write
    caught halfway, however long it pauses, so:
    - Unreadable::left (every read that writes nothing, a start's among them): it is left where
      it is, told once for each version (keptUnreadable); the next look reads it once it reads.
    - Unreadable::replaced (a write about to replace it, under the lock across processes): it is
      told as unreadable, with its bytes, for write to keep it aside whole as it replaces it.
    What could not even be looked at (no file handles left, an I/O error) is keptUnreadable. */
ReadResult readFile (const juce::File& file, Unreadable unreadable = Unreadable::replaced);

/** readFile and parseFile parse a file once for as long as it holds the same bytes under the
    same stamp, and hand out copies; this drops what they keep, so an idle process holds none. */
void forgetParsedDocuments();

/** Tests: watch is called with the file each time readFile or parseFile parses one; empty:
    nothing. */
void setParseWatchForTests (std::function<void (const juce::File&)> watch);

/** Whether a change this process wrote in place of file, as it kept what did not read aside,
    is due to go onto that copy: the copy now reads whole, and the file in place is still the
    one written. The next write's read (Unreadable::replaced) then hands out the copy's document
    with the change put on it, and the copy stays where it is. */
bool isMergeDue (const juce::File& file);

/** readFile's document for a read (Unreadable::left): null when there is none to read. */
std::unique_ptr<juce::XmlElement> read (const juce::File& file);

/** The document in a file as readFile reads it, but nothing is ever moved: null when there is
    none, or none that reads. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

/** parseFile for a file looked at once only (what a replacement put aside for a moment): its
    document is not kept for a later read. */
std::unique_ptr<juce::XmlElement> parseOnce (const juce::File& file);

/** Why a settings file was not written; each says so to the user in its own words. */
enum class WriteProblem
{
    none,
    busy,           // another process held the lock on the maker's data past the wait, or another
                    // program changed the file while it was being written
    keptUnreadable, // the file there does not read and could not be kept aside: never replaced
    tooManyCopies,  // the file there does not read, and every name to keep it aside under is taken
    readOnly,       // the user made the file read-only (or may not write it): never replaced
    noSpace,
    notPermitted,
    failed,
    lockFileUnusable, // the lock file is no regular file, or another user's (LocalDataLock)
    tooLarge,         // the document would be longer than the readers take (maxFileBytes)
    wouldNotReadBack  // the document's text would not read back (nested deeper than the reader takes)
};

/** Why a write that made read may not replace the file, or none. */
WriteProblem whyNotReplaced (const ReadResult& read) noexcept;

WriteProblem problemOf (int error) noexcept;
/** Why a change that needed the lock may not go on, or none when it holds it. */
WriteProblem problemOf (const LocalDataLock& lock) noexcept;
/** One sentence for the user: why file was not written, naming the file or folder that refused
    (a folder a link leads into, another user's file in a sticky folder, the folder of the lock
    file). */
juce::String describe (WriteProblem problem, const juce::File& file);

/** makeDataFolder, saying why it could not be made. */
WriteProblem createDataFolder();

/** How long a change of a settings file waits for another process's change to end. The window's
    thread may wait for it, on that thread (a change made from the editor, an instance made there)
    or for a lock the change holds meanwhile (the controller's, the shared settings', the preset
    file's): a turn of that thread at most. A change that does not get the lock so soon writes
    nothing and says so (busy); another process holds it only for one read and one write. */
inline constexpr int lockWaitInTurnMs = 50;

/** Takes the lock on the maker's data into lock, waiting at most lockWaitInTurnMs, then makes the
    maker's folder under it: a deletion of the folder, which holds the same lock, cannot come
    between the two and leave the write nowhere to go. The lock file lies beside the folder, so
    the lock needs no folder. */
WriteProblem lockAndMakeDataFolder (std::optional<LocalDataLock>& lock);

/** Tests: called where a change is about to take the lock on the maker's data (another process
    may delete the folder there); empty: nothing. */
void setBeforeLockForTests (std::function<void()> hook);

/** Writes a document whole, through a temporary file beside the file, synced, which then takes
    the file's place (FileReplacement), the folder synced after it (FileSync); a sync that fails
    fails the write. A symbolic link to an existing file has its target written (the link stays
    a link); a replaced file keeps its mode, owner and group (where the user may give them), ACL
    and extended attributes (FileAttributes), and one the user made read-only is not replaced
    (readOnly). What readFile would refuse (longer than
    maxFileBytes, nested too deep) is never written: the file is left as it is.
    With replacing (the read the document was made from), the write replaces only what that read
    found: a file holding the very bytes it read (not only the same stamp: a clock may tick in
    whole seconds), or, where nothing was, nothing that appeared meanwhile; else nothing is
    written (busy). A file that did not read (unreadable) is moved aside whole, by a rename, to
    "<name>.unreadable" (UnreadableSettings, told on the banner): another program still writing
    into it goes on writing there. Either way what stands there is judged before the new file is
    seen in its place, and nothing another program wrote is ever deleted (FileReplacement).
    Without replacing, whatever is there is replaced. */
WriteProblem write (const juce::XmlElement& root, const juce::File& file, const ReadResult* replacing = nullptr);

/** The file a write to file replaces, beside which its temporary file lies: where a link to an
    existing file leads, else file itself. */
juce::File writtenFileOf (const juce::File& file);

/** The document as settings-format text. */
juce::String toText (const juce::XmlElement& root);

bool tagIs (const juce::XmlElement& element, juce::StringRef tag);

/** The first child whose tag equals tag ignoring case, or null. */
juce::XmlElement* findChild (const juce::XmlElement& parent, juce::StringRef tag);

/** Reads a text that is one finite number as a whole (white space around it allowed). Anything
    else, "nan" and "inf" included, leaves out alone and returns false. */
bool readFiniteNumber (const juce::String& text, double& out);

/** The attribute as a finite number, or fallback when it is missing or is not one. */
double getFiniteAttribute (const juce::XmlElement& element, const juce::String& name, double fallback);

FileStamp stampOf (const juce::File& file);

/** The coarsest tick of the clock that stamps files on a file system Linux mounts for a home
    (FAT's two seconds; ext4 with small inodes ticks in whole seconds): within a tick of its last
    change a file may change again under the same stamp. */
inline constexpr juce::int64 coarsestFileClockTickMs = 2000;

/** Whether a later change of the file must move its stamp, as it was when looked at, at
    lookedAtMillis (juce::Time::currentTimeMillis, taken before the look): its modification lay a
    tick of the coarsest clock before. A reader that keeps what it read while the stamp stays
    the same looks again, under the same stamp, while it is not settled. */
bool isSettled (const FileStamp& stamp, juce::int64 lookedAtMillis) noexcept;

/** Whether file still is what a look at lookedAtMillis found: the same stamp and, while that is
    not settled, the same bytes. Looks once; never waits. */
bool isUnchanged (const juce::File& file, const FileStamp& stamp, juce::int64 lookedAtMillis,
                  const juce::MemoryBlock& bytes);

/** The file's modification time in milliseconds (seconds x 1000 + nanoseconds / 1e6); 0 when unknown. */
juce::int64 modificationMillis (const juce::File& file);

/** The root tag of every settings file and the maker's folder name. */
inline constexpr const char* makerName = DataFolder::makerName;
} // namespace SettingsXml
} // namespace kestrune
