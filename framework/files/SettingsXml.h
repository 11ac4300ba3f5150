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
    parsed,         // root holds the document
    missing,        // nothing there
    setAside,       // it could not be read; a copy of it was kept, or it was moved aside
                    // (UnreadableSettings): as if missing, and the write that read it may replace it
    keptUnreadable, // it could not be read, and stays where it is: nothing may replace it
    stillChanging   // it could not be read and another program kept changing it: left, for now
};

/** What readFile does with a file that does not read. */
enum class Unreadable
{
    copied,    // for a write that replaces it: once it has stopped changing for a while, a copy of
               // its bytes is kept and the file stays until the write replaces it
    left,      // for a read (a start among them): left where it is, untouched, and told
    movedAside // moved away, for a file that no reader may ever open again as it is
};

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

struct ReadResult
{
    std::unique_ptr<juce::XmlElement> root;
    ReadOutcome outcome = ReadOutcome::missing;
    /** The file that was read, or the one whose copy was kept (setAside); nothing (exists false)
        when none is there now. A write that replaces the file goes on only while it is still
        this one. */
    FileStamp stamp;

    /** False when what is there could not be read and still sits there. */
    bool mayReplace() const noexcept
    {
        return outcome != ReadOutcome::keptUnreadable && outcome != ReadOutcome::stillChanging;
    }
};

/** Reads a settings file: at most maxFileBytes, as UTF-8 (a byte order mark allowed) or UTF-16
    with its byte order mark, through SafeXmlParser, whose nesting limit keeps a hostile file from
    exhausting the stack. What cannot be read (empty, too long, not a document, nested too deep,
    a folder or a pipe in its place) may be another program's write caught halfway, so:
    - Unreadable::left (every read that writes nothing, a start's among them): it is looked at
      again a moment (about 100 ms) later, at most about half a second while it keeps changing,
      then left where it is, told once for each version (keptUnreadable).
    - Unreadable::copied (a write about to replace it, under the lock across processes): it is
      read again once its bytes and stamp have stayed the same for writerSettleMoments (about
      1 s), waiting at most writerMaxMoments (about 3 s, below the 5 s other processes wait for
      the lock); then a copy of those very bytes is kept (UnreadableSettings) and it reads as
      missing (setAside), its stamp in the result for the write to check. Still changing after
      the wait: stillChanging. What has no bytes to copy is moved aside a moment later. A version
      already copied reads as missing at once.
    - Unreadable::movedAside: moved aside once unchanged a moment later.
    Every wait sleeps on the calling thread; never on the audio thread. */
ReadResult readFile (const juce::File& file, Unreadable unreadable = Unreadable::copied);

/** How many moments (of about 100 ms) a writer's read waits for an unreadable file to stay the
    same before it copies and replaces it, and at most in all. */
inline constexpr int writerSettleMoments = 10;
inline constexpr int writerMaxMoments = 30;

/** Tests: wait is called in place of the moment readFile waits before it looks again at a file
    that did not read; empty gives the moment back. */
void setSettleWaitForTests (std::function<void()> wait);

/** readFile and parseFile parse a file once for as long as it holds the same bytes under the
    same stamp, and hand out copies; this drops what they keep, so an idle process holds none. */
void forgetParsedDocuments();

/** Tests: watch is called with the file each time readFile or parseFile parses one; empty:
    nothing. */
void setParseWatchForTests (std::function<void (const juce::File&)> watch);

/** readFile's document for a read (Unreadable::left): null when there is none to read. */
std::unique_ptr<juce::XmlElement> read (const juce::File& file);

/** The document in a file as readFile reads it, but nothing is ever moved: null when there is
    none, or none that reads. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

/** Why a settings file was not written; each says so to the user in its own words. */
enum class WriteProblem
{
    none,
    busy,           // another process held the lock on the maker's data past the wait, or another
                    // program changed the file while it was being written
    keptUnreadable, // the file there does not read and could not be moved aside: never replaced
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
    never written: the file is left as it is. With replacing (the stamp of the read the document
    was made from), the rename replaces only that very file, or with nothing there, nothing that
    appeared meanwhile: else nothing is written (busy). */
WriteProblem write (const juce::XmlElement& root, const juce::File& file, const FileStamp* replacing = nullptr);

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

/** The file's modification time in milliseconds (seconds x 1000 + nanoseconds / 1e6); 0 when unknown. */
juce::int64 modificationMillis (const juce::File& file);

/** The root tag of every settings file and the maker's folder name. */
inline constexpr const char* makerName = DataFolder::makerName;
} // namespace SettingsXml
} // namespace kestrune
