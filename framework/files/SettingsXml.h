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
    setAside,      // it could not be read; a copy of it was kept, or it was moved aside
                   // (UnreadableSettings): as if missing, and the next save may replace it
    keptUnreadable // it could not be read, nor kept: it stays, and must not be replaced
};

/** What readFile does with a file that does not read. */
enum class Unreadable
{
    copied,    // a copy is kept and the file stays, for a writer still at work in it
    movedAside // moved away, for a file that no reader may ever open again as it is
};

struct ReadResult
{
    std::unique_ptr<juce::XmlElement> root;
    ReadOutcome outcome = ReadOutcome::missing;

    /** False when what is there could not be read and still sits there. */
    bool mayReplace() const noexcept { return outcome != ReadOutcome::keptUnreadable; }
};

/** Reads a settings file: at most maxFileBytes, as UTF-8 (a byte order mark allowed) or UTF-16
    with its byte order mark, through SafeXmlParser, whose nesting limit keeps a hostile file from
    exhausting the stack. What cannot be read (empty, too long, not a document, nested too deep,
    a folder or a pipe in its place) is kept aside (UnreadableSettings: copied, or with
    Unreadable::movedAside or nothing to copy, moved) and reads as missing, but only when it still
    does not read, unchanged, a moment (about 100 ms) later: another program may be writing it in
    place. While it keeps changing (at most about half a second) it is left where it is
    (keptUnreadable). A version already copied reads as missing at once. Never on the audio
    thread. */
ReadResult readFile (const juce::File& file, Unreadable unreadable = Unreadable::copied);

/** Tests: wait is called in place of the moment readFile waits before it looks again at a file
    that did not read; empty gives the moment back. */
void setSettleWaitForTests (std::function<void()> wait);

/** readFile and parseFile parse a file once for as long as it holds the same bytes under the
    same stamp, and hand out copies; this drops what they keep, so an idle process holds none. */
void forgetParsedDocuments();

/** Tests: watch is called with the file each time readFile or parseFile parses one; empty:
    nothing. */
void setParseWatchForTests (std::function<void (const juce::File&)> watch);

/** readFile's document: null when there is none to read. */
std::unique_ptr<juce::XmlElement> read (const juce::File& file);

/** The document in a file as readFile reads it, but nothing is ever moved: null when there is
    none, or none that reads. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

/** Why a settings file was not written; each says so to the user in its own words. */
enum class WriteProblem
{
    none,
    busy,           // another process held the lock on the maker's data past the wait
    keptUnreadable, // the file there does not read and could not be moved aside: never replaced
    noSpace,
    notPermitted,
    failed,
    lockFileUnusable, // the lock file is no regular file, or another user's (LocalDataLock)
    tooLarge,         // the document would be longer than the readers take (maxFileBytes)
    wouldNotReadBack  // the document's text would not read back (nested deeper than the reader takes)
};

WriteProblem problemOf (int error) noexcept;
/** Why a change that needed the lock may not go on, or none when it holds it. */
WriteProblem problemOf (const LocalDataLock& lock) noexcept;
/** One sentence for the user: why file was not written. */
juce::String describe (WriteProblem problem, const juce::File& file);

/** makeDataFolder, saying why it could not be made. */
WriteProblem createDataFolder();

/** Takes the lock on the maker's data into lock, then makes the maker's folder under it: a
    deletion of the folder, which holds the same lock, cannot come between the two and leave the
    write nowhere to go. The lock file lies beside the folder, so the lock needs no folder. */
WriteProblem lockAndMakeDataFolder (std::optional<LocalDataLock>& lock);

/** Tests: called where a change is about to take the lock on the maker's data (another process
    may delete the folder there); empty: nothing. */
void setBeforeLockForTests (std::function<void()> hook);

/** Writes a document whole, through a temporary file beside the file, synced, and a rename, the
    folder synced after it (FileSync); a sync that fails fails the write. A symbolic
    link to an existing file has its target written (the link stays a link); a replaced file keeps
    its permissions. What readFile would refuse (longer than maxFileBytes, nested too deep) is
    never written: the file is left as it is. */
WriteProblem write (const juce::XmlElement& root, const juce::File& file);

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

/** Which file is there: device, inode (a write through a rename makes a new one), modification
    time and size; what a reader compares to know whether the file changed since it read it,
    also within one tick of the clock. */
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

FileStamp stampOf (const juce::File& file);

/** The file's modification time in milliseconds (seconds x 1000 + nanoseconds / 1e6); 0 when unknown. */
juce::int64 modificationMillis (const juce::File& file);

/** The root tag of every settings file and the maker's folder name. */
inline constexpr const char* makerName = DataFolder::makerName;
} // namespace SettingsXml
} // namespace kestrune
