#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kestrune
{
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
    setAside,      // it could not be read and was moved aside (UnreadableSettings): as if missing
    keptUnreadable // it could not be read, nor moved: it stays, and must not be replaced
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
    a folder in its place) is moved aside (UnreadableSettings) and reads as missing. */
ReadResult readFile (const juce::File& file);

/** readFile's document: null when there is none to read. */
std::unique_ptr<juce::XmlElement> read (const juce::File& file);

/** The document in a file as readFile reads it, but nothing is ever moved: null when there is
    none, or none that reads. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

/** Writes a document whole, through a temporary file and a rename; true when written. */
bool write (const juce::XmlElement& root, const juce::File& file);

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

/** The file's modification time in milliseconds (seconds x 1000 + nanoseconds / 1e6); 0 when unknown. */
juce::int64 modificationMillis (const juce::File& file);

/** The root tag of every settings file and the maker's folder name. */
inline constexpr const char* makerName = "Kestrune";
} // namespace SettingsXml
} // namespace kestrune
